#include "images/Readers.h"

#include <wx/intl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr size_t kRecordBytes = 64;

int HexValue(uint32_t c, bool foldCase)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    if (foldCase && c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    return -1;
}

// The readers upper-case each line before decoding; folding the case here
// does the same without a copy of the line.
template <typename Char>
size_t DecodePairs(const Char* text, size_t n, uint8_t* out, size_t capacity, bool foldCase)
{
    if (n % 2 != 0 || n / 2 > capacity)
        return 0;
    for (size_t i = 0; i < n; i += 2)
    {
        const int high = HexValue(uint32_t(text[i]), foldCase);
        const int low = HexValue(uint32_t(text[i + 1]), foldCase);
        if (high < 0 || low < 0)
            return 0;
        out[i / 2] = uint8_t(high << 4 | low);
    }
    return n / 2;
}

size_t DecodeRecord(std::string_view text, uint8_t* record)
{
    // Unsigned char, so that non-ASCII bytes never look like digits.
    return DecodePairs(reinterpret_cast<const unsigned char*>(text.data()), text.size(), record, kRecordBytes,
                       true);
}

unsigned Sum(const uint8_t* bytes, size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i];
    return sum & 0xFF;
}

// Copies a record into the buffer through the first range that holds all of
// it. 64-bit sums, so no address wraps; a record passing 4 GiB is refused.
bool Place(uint8_t* image, const MemoryRange* ranges, size_t rangeCount, uint64_t address, const uint8_t* data,
           size_t n)
{
    const uint64_t end = address + n;
    if (end > (uint64_t(1) << 32))
        return false;
    uint64_t offset = 0;
    for (size_t k = 0; k < rangeCount; ++k)
    {
        const uint64_t start = ranges[k].start;
        if (start <= address && end <= start + ranges[k].length)
        {
            if (n > 0)
                std::memcpy(image + offset + (address - start), data, n);
            return true;
        }
        offset += ranges[k].length;
    }
    return false;
}

bool LineError(wxString* error, const CTextFile& text, size_t line, const wxString& what)
{
    if (error)
        *error = wxString::Format(_("%s, line %zu: %s"), text.GetName(), line + 1, what);
    return false;
}

// A file that placed no byte is no image: taken as one, it would erase the
// module and program nothing.
bool NoDataError(wxString* error, const CTextFile& text, const wxString& format)
{
    if (error)
        *error = wxString::Format(format, text.GetName());
    return false;
}

// Decodes one record and tests its checksum byte: the reason it is refused,
// or an empty text.
wxString DecodeChecked(std::string_view text, uint8_t* record, size_t& n, unsigned expectedSum)
{
    n = DecodeRecord(text, record);
    if (n == 0)
        return _("not a record of hexadecimal digit pairs (at most 64 bytes)");
    if (Sum(record, n) != expectedSum)
        return _("checksum error");
    return wxString();
}

} // namespace

size_t DecodeHexPairs(const wxString& text, uint8_t* out, size_t capacity)
{
    const std::wstring wide = text.ToStdWstring();
    return DecodePairs(wide.data(), wide.size(), out, capacity, false);
}

bool ParseIntelHex(const CTextFile& text, uint8_t* image, const MemoryRange* ranges, size_t rangeCount,
                   wxString* error)
{
    uint64_t base = 0;
    uint8_t record[kRecordBytes];
    bool placed = false;
    for (size_t i = 0; i < text.GetLineCount(); ++i)
    {
        std::string_view line = text.GetLine(i);
        // The record mark is not tested: whatever the first character is, it goes.
        if (!line.empty())
            line.remove_prefix(1);
        size_t n = 0;
        if (const wxString refused = DecodeChecked(line, record, n, 0x00); !refused.empty())
            return LineError(error, text, i, refused);
        const size_t length = record[0];
        if (n != length + 5)
            return LineError(error, text, i, _("the record length does not match the line"));
        switch (record[3])
        {
        case 0:
            if (!Place(image, ranges, rangeCount, base + record[1] * 256u + record[2], record + 4, length))
                return LineError(error, text, i, _("the record lies outside the image's address ranges"));
            placed = placed || length > 0;
            break;
        case 4:
            if (length < 2)
                return LineError(error, text, i, _("extended linear address record without its two address bytes"));
            base = uint64_t(record[4] * 256u + record[5]) << 16;
            break;
        default:
            break; // end of file, segment and start addresses: nothing to place
        }
    }
    return placed || NoDataError(error, text, _("%s holds no data record"));
}

bool ParseSRecords(const CTextFile& text, uint8_t* image, const MemoryRange* ranges, size_t rangeCount,
                   wxString* error)
{
    uint8_t record[kRecordBytes];
    bool placed = false;
    for (size_t i = 0; i < text.GetLineCount(); ++i)
    {
        std::string_view line = text.GetLine(i);
        // Only S2 records carry data here; every other line is passed over untested.
        if (line.size() < 2 || (line[0] != 'S' && line[0] != 's') || line[1] != '2')
            continue;
        line.remove_prefix(2);
        size_t n = 0;
        if (const wxString refused = DecodeChecked(line, record, n, 0xFF); !refused.empty())
            return LineError(error, text, i, refused);
        if (n != record[0] + 1u)
            return LineError(error, text, i, _("the record length does not match the line"));
        // Count, three address bytes and the checksum at the least.
        if (n < 5)
            return LineError(error, text, i, _("the record is too short for an address"));
        const uint32_t address = uint32_t(record[1]) << 16 | uint32_t(record[2]) << 8 | record[3];
        if (!Place(image, ranges, rangeCount, address, record + 4, n - 5))
            return LineError(error, text, i, _("the record lies outside the image's address ranges"));
        placed = placed || n > 5;
    }
    return placed || NoDataError(error, text, _("%s holds no S2 data record"));
}

namespace
{

// The C library's unsigned conversion with automatic base, and nothing may
// follow the number. A minus sign is taken for magnitudes up to 2^31 and
// gives the 32-bit two's complement: coefficient lists hold negative values.
wxString DspWord(std::string_view text, uint32_t& word)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::string number(text.substr(negative ? 1 : 0));
    // After the minus only the number itself: no second sign, no space.
    if (negative && (number.empty() || number[0] < '0' || number[0] > '9'))
        return _("the text before the first comma is not a 32-bit number");
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(number.c_str(), &end, 0);
    if (end == number.c_str() || end != number.c_str() + number.size() || errno == ERANGE)
        return _("the text before the first comma is not a 32-bit number");
    if (negative)
    {
        if (value > 0x80000000ull)
            return _("the number before the first comma is below -2147483648");
        word = uint32_t(0u - uint32_t(value));
        return wxString();
    }
    if (value > 0xFFFFFFFFull)
        return _("the number before the first comma is above 4294967295");
    word = uint32_t(value);
    return wxString();
}

} // namespace

bool ParseDspWordList(const CTextFile& text, std::vector<uint32_t>& words, wxString* error)
{
    static const char kSpace[] = " \t\r\n\v\f";
    words.clear();
    words.reserve(text.GetLineCount());
    bool headerSeen = false;
    for (size_t i = 0; i < text.GetLineCount(); ++i)
    {
        std::string_view line = text.GetLine(i);
        const size_t first = line.find_first_not_of(kSpace);
        if (first == std::string_view::npos)
            continue; // nothing but white space: no comma either
        line = line.substr(first, line.find_last_not_of(kSpace) - first + 1);
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos || line.substr(0, 2) == "//")
            continue;
        if (!headerSeen)
        {
            headerSeen = true;
            continue;
        }
        uint32_t word = 0;
        if (const wxString refused = DspWord(line.substr(0, comma), word); !refused.empty())
            return LineError(error, text, i, refused);
        words.push_back(word);
    }
    return !words.empty() || NoDataError(error, text, _("%s holds no data line after its header"));
}

bool ReadIntelHex(const wxString& fileName, uint8_t* image, const MemoryRange* ranges, size_t rangeCount,
                  wxString* error)
{
    CTextFile text;
    return text.Open(fileName, error) && ParseIntelHex(text, image, ranges, rangeCount, error);
}

bool ReadSRecords(const wxString& fileName, uint8_t* image, const MemoryRange* ranges, size_t rangeCount,
                  wxString* error)
{
    CTextFile text;
    return text.Open(fileName, error) && ParseSRecords(text, image, ranges, rangeCount, error);
}

bool ReadDspWordList(const wxString& fileName, std::vector<uint32_t>& words, wxString* error)
{
    CTextFile text;
    return text.Open(fileName, error) && ParseDspWordList(text, words, error);
}
