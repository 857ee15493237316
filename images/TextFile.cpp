#include "images/TextFile.h"

#include <wx/file.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char kNonAscii = '\x80';

bool Starts(const uint8_t* p, size_t size, std::initializer_list<uint8_t> mark)
{
    if (size < mark.size())
        return false;
    for (uint8_t b : mark)
        if (*p++ != b)
            return false;
    return true;
}

// UTF-16 or UTF-32 code units: ASCII stays, everything else is one kNonAscii.
bool DecodeUnits(const uint8_t* p, size_t size, size_t unit, bool bigEndian, std::string& out)
{
    if (size % unit != 0)
        return false;
    out.reserve(size / unit);
    for (size_t i = 0; i < size; i += unit)
    {
        uint32_t value = 0;
        for (size_t k = 0; k < unit; ++k)
        {
            const uint32_t b = p[i + (bigEndian ? k : unit - 1 - k)];
            value = value << 8 | b;
        }
        out.push_back(value < 0x80 ? static_cast<char>(value) : kNonAscii);
    }
    return true;
}

// UTF-8: each multi-byte sequence, valid or not, becomes one kNonAscii, so
// that "the first character" of a line is one character as in other encodings.
void DecodeUtf8(const uint8_t* p, size_t size, std::string& out)
{
    out.reserve(size);
    for (size_t i = 0; i < size;)
    {
        const uint8_t b = p[i++];
        if (b < 0x80)
        {
            out.push_back(static_cast<char>(b));
            continue;
        }
        const size_t more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        for (size_t k = 0; k < more && i < size && (p[i] & 0xC0) == 0x80; ++k)
            ++i;
        out.push_back(kNonAscii);
    }
}

// Reads to the end, so pipes work as well as files. A file that cannot be
// opened is reported at error level with the system's reason, as wxFile
// would; the errno is taken before logging can change it.
template <typename Buffer>
bool ReadWholeFile(const wxString& fileName, Buffer& data, wxString* error)
{
    data.clear();
    const int fd = ::open(fileName.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        const int code = errno;
        wxLogSysError(code, _("can't open file '%s'"), fileName);
        if (error)
            *error = wxString::Format(_("can't open file '%s' (%s)"), fileName, wxSysErrorMsgStr(code));
        return false;
    }
    wxFile file(fd); // closes it
    // Image lengths travel as 32-bit numbers; nothing larger is an image.
    constexpr size_t kLimit = 0xFFFFFFFF;
    struct stat info;
    try
    {
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= kLimit)
            data.reserve(size_t(info.st_size));
        for (;;)
        {
            const size_t used = data.size();
            data.resize(used + std::max<size_t>(65536, data.capacity() - used));
            const ssize_t got = ::read(fd, &data[used], data.size() - used);
            if (got < 0 && errno == EINTR)
            {
                data.resize(used);
                continue;
            }
            if (got < 0)
            {
                const int code = errno;
                data.clear();
                if (error)
                    *error = wxString::Format(_("can't read file '%s' (%s)"), fileName, wxSysErrorMsgStr(code));
                return false;
            }
            data.resize(used + size_t(got));
            if (got == 0)
                return true;
            if (data.size() > kLimit)
                break;
        }
    }
    catch (const std::bad_alloc&)
    {
    }
    data.clear();
    if (error)
        *error = wxString::Format(_("%s: the file is too large"), fileName);
    return false;
}

} // namespace

bool CTextFile::SetContent(const void* data, size_t size, wxString* error)
{
    return Decode(std::string(static_cast<const char*>(data), size), error);
}

bool CTextFile::Decode(std::string&& bytes, wxString* error)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    text.clear();
    lines.clear();
    bool ok = true;
    if (Starts(p, size, {0xFF, 0xFE, 0x00, 0x00}))
        ok = DecodeUnits(p + 4, size - 4, 4, false, text);
    else if (Starts(p, size, {0x00, 0x00, 0xFE, 0xFF}))
        ok = DecodeUnits(p + 4, size - 4, 4, true, text);
    else if (Starts(p, size, {0xEF, 0xBB, 0xBF}))
        DecodeUtf8(p + 3, size - 3, text);
    else if (Starts(p, size, {0xFF, 0xFE}))
        ok = DecodeUnits(p + 2, size - 2, 2, false, text);
    else if (Starts(p, size, {0xFE, 0xFF}))
        ok = DecodeUnits(p + 2, size - 2, 2, true, text);
    else
        text.swap(bytes); // 8-bit text is taken as it is, without a copy
    if (!ok)
    {
        if (error)
            *error = wxString::Format(_("%s: the text ends in the middle of a character"), name);
        text.clear();
        return false;
    }

    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(start, i - start);
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(start, text.size() - start);
    return true;
}

bool CTextFile::Open(const wxString& fileName, wxString* error)
{
    name = fileName;
    std::string bytes;
    return ReadWholeFile(fileName, bytes, error) && Decode(std::move(bytes), error);
}

bool ReadRawFile(const wxString& fileName, std::vector<uint8_t>& data, wxString* error)
{
    return ReadWholeFile(fileName, data, error);
}
