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

namespace {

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

// What a file that is not a regular one is, for the message that refuses it.
wxString FileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return _("a folder");
    if (S_ISFIFO(mode))
        return _("a named pipe");
    if (S_ISSOCK(mode))
        return _("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return _("a device");
    return _("a special file");
}

wxString TooLargeText(const wxString& fileName, uint64_t size, uint64_t maxBytes)
{
    return wxString::Format(_("%s is %llu bytes long, more than the %llu bytes an image file for this module can "
                              "have"),
                            fileName, static_cast<unsigned long long>(size), static_cast<unsigned long long>(maxBytes));
}

// Opens fileName for reading, but only a regular file of at most maxBytes:
// a named pipe would block the program before its window appears, a device
// may never end, and a huge file would fill the memory before it is refused.
// -1 on refusal, with the reason in refused. A file that cannot be opened is
// reported at error level with the system's reason, as wxFile would; the
// errno is taken before logging can change it.
int OpenImageFile(const wxString& fileName, uint64_t maxBytes, qwj::Outcome& refused)
{
    struct stat info;
    int fd = -1;
    if (stat(fileName.fn_str(), &info) == 0)
    {
        if (!S_ISREG(info.st_mode))
        {
            refused = qwj::Outcome::Failed(
                wxString::Format(_("%s is %s; a firmware image must be a file"), fileName, FileKind(info.st_mode)));
            return -1;
        }
        // Non-blocking, so that not even a pipe swapped in meanwhile can hold us.
        fd = ::open(fileName.fn_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0)
    {
        const int code = errno;
        wxLogSysError(code, _("can't open file '%s'"), fileName);
        refused =
            qwj::Outcome::Failed(wxString::Format(_("can't open file '%s' (%s)"), fileName, wxSysErrorMsgStr(code)));
        return -1;
    }
    // Again on what was opened: the name may have changed meanwhile.
    wxString reason;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        reason = wxString::Format(_("%s is %s; a firmware image must be a file"), fileName, FileKind(info.st_mode));
    else if (uint64_t(info.st_size) > maxBytes)
        reason = TooLargeText(fileName, uint64_t(info.st_size), maxBytes);
    if (reason.empty())
        return fd;
    ::close(fd);
    refused = qwj::Outcome::Failed(reason);
    return -1;
}

// Reads the file whole; never more than maxBytes, even from a file that
// grows while it is read.
template <typename Buffer>
qwj::Outcome ReadWholeFile(const wxString& fileName, Buffer& data, uint64_t maxBytes)
{
    data.clear();
    qwj::Outcome refused;
    const int fd = OpenImageFile(fileName, maxBytes, refused);
    if (fd < 0)
        return refused;
    wxFile file(fd); // closes it
    struct stat info;
    // A regular file never makes a read wait: back to plain reads.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    try
    {
        if (fstat(fd, &info) == 0)
            data.reserve(size_t(info.st_size));
        for (;;)
        {
            const size_t used = data.size();
            const size_t room =
                size_t(std::min<uint64_t>(std::max<size_t>(65536, data.capacity() - used), maxBytes + 1 - used));
            data.resize(used + room);
            const ssize_t got = ::read(fd, &data[used], room);
            if (got < 0 && errno == EINTR)
            {
                data.resize(used);
                continue;
            }
            if (got < 0)
            {
                const int code = errno;
                data.clear();
                return qwj::Outcome::Failed(
                    wxString::Format(_("can't read file '%s' (%s)"), fileName, wxSysErrorMsgStr(code)));
            }
            data.resize(used + size_t(got));
            if (got == 0)
                return qwj::Outcome::Ok();
            if (data.size() > maxBytes)
                break;
        }
    }
    catch (const std::bad_alloc&)
    {}
    const uint64_t size = data.size();
    data.clear();
    return qwj::Outcome::Failed(TooLargeText(fileName, size, maxBytes));
}

} // namespace

qwj::Outcome CTextFile::SetContent(const void* data, size_t size)
{
    return Decode(std::string(static_cast<const char*>(data), size));
}

qwj::Outcome CTextFile::Decode(std::string&& bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    text.clear();
    lines.clear();
    if (size > UINT32_MAX)
        return qwj::Outcome::Failed(wxString::Format(_("%s: the text is too long"), name));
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
        text.clear();
        return qwj::Outcome::Failed(wxString::Format(_("%s: the text ends in the middle of a character"), name));
    }

    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(uint32_t(start), uint32_t(i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(uint32_t(start), uint32_t(text.size() - start));
    return qwj::Outcome::Ok();
}

qwj::Outcome CTextFile::Open(const wxString& fileName, uint64_t maxBytes)
{
    name = fileName;
    std::string bytes;
    if (qwj::Outcome read = ReadWholeFile(fileName, bytes, maxBytes); !read)
        return read;
    return Decode(std::move(bytes));
}

qwj::Outcome ReadRawFile(const wxString& fileName, std::vector<uint8_t>& data, uint64_t maxBytes)
{
    if (qwj::Outcome read = ReadWholeFile(fileName, data, maxBytes); !read || !data.empty())
        return read;
    // Taken as an image, it would erase the module and program nothing.
    return qwj::Outcome::Failed(wxString::Format(_("%s is empty"), fileName));
}
