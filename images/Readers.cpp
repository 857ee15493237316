#include "images/Readers.h"

#include "link/ByteOrder.h"
#include "link/Hex.h"

#include <wx/intl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kRecordBytes = 64;

// Lower-case digits only where the line counts as upper-cased.
int DigitValue(uint32_t c, bool foldCase)
{
    return !foldCase && c >= 'a' && c <= 'f' ? -1 : qwj::HexValue(c);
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
        const int high = DigitValue(uint32_t(text[i]), foldCase);
        const int low = DigitValue(uint32_t(text[i + 1]), foldCase);
        if (high < 0 || low < 0)
            return 0;
        out[i / 2] = uint8_t(high << 4 | low);
    }
    return n / 2;
}

size_t DecodeRecord(std::string_view text, uint8_t* record)
{
    // Unsigned char, so that non-ASCII bytes never look like digits.
    return DecodePairs(reinterpret_cast<const unsigned char*>(text.data()), text.size(), record, kRecordBytes, true);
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

qwj::Outcome LineError(const CTextFile& text, size_t line, const wxString& what)
{
    return qwj::Outcome::Failed(wxString::Format(_("%s, line %zu: %s"), text.GetName(), line + 1, what));
}

// A file that placed no byte is no image: taken as one, it would erase the
// module and program nothing.
qwj::Outcome RefuseEmpty(bool placed, const CTextFile& text, const wxString& format)
{
    return placed ? qwj::Outcome::Ok() : qwj::Outcome::Failed(wxString::Format(format, text.GetName()));
}

// The tools that write these files always end them with an end record (an
// S-record file with a termination, a count or both); a file without one
// was cut short (a copy or download that stopped at a line
// end), and the rest of the image would be programmed as blank.
qwj::Outcome RefuseCut(bool placed, bool ended, const CTextFile& text, const wxString& emptyFormat,
                       const wxString& cutFormat)
{
    if (placed && !ended)
        return qwj::Outcome::Failed(wxString::Format(cutFormat, text.GetName()));
    return RefuseEmpty(placed, text, emptyFormat);
}

// Decodes one record and tests its checksum byte.
qwj::Outcome DecodeChecked(std::string_view text, uint8_t* record, size_t& n, unsigned expectedSum)
{
    n = DecodeRecord(text, record);
    if (n == 0)
        return qwj::Outcome::Failed(_("not a record of hexadecimal digit pairs (at most 64 bytes)"));
    if (Sum(record, n) != expectedSum)
        return qwj::Outcome::Failed(_("checksum error"));
    return qwj::Outcome::Ok();
}

// The address width of an S-record termination type (S7: 4 bytes, S8: 3,
// S9: 2); 0 for any other type.
size_t TerminationAddressBytes(char type)
{
    return type == '7' ? 4 : type == '8' ? 3 : type == '9' ? 2 : 0;
}

// The width of a count record's count (S5: 2 bytes, S6: 3); 0 for any other type.
size_t CountBytes(char type)
{
    return type == '5' ? 2 : type == '6' ? 3 : 0;
}

// A termination or count record counts only when it is whole: count,
// address and checksum as the line has them.
qwj::Outcome CheckWhole(std::string_view text, size_t addressBytes, uint8_t* record)
{
    size_t n = 0;
    if (const qwj::Outcome decoded = DecodeChecked(text, record, n, 0xFF); !decoded)
        return decoded;
    if (n != record[0] + 1u)
        return qwj::Outcome::Failed(_("the record length does not match the line"));
    if (n < addressBytes + 2)
        return qwj::Outcome::Failed(_("the record is too short for its address"));
    return qwj::Outcome::Ok();
}

} // namespace

size_t DecodeHexPairs(const wxString& text, uint8_t* out, size_t capacity)
{
    const std::wstring wide = text.ToStdWstring();
    return DecodePairs(wide.data(), wide.size(), out, capacity, false);
}

qwj::Outcome ParseIntelHex(const CTextFile& text, uint8_t* image, const MemoryRange* ranges, size_t rangeCount)
{
    uint64_t base = 0;
    uint8_t record[kRecordBytes];
    bool placed = false, ended = false;
    for (size_t i = 0; i < text.GetLineCount(); ++i)
    {
        std::string_view line = text.GetLine(i);
        // The record mark is not tested: whatever the first character is, it goes.
        if (!line.empty())
            line.remove_prefix(1);
        size_t n = 0;
        if (const qwj::Outcome decoded = DecodeChecked(line, record, n, 0x00); !decoded)
            return LineError(text, i, decoded.Reason());
        const size_t length = record[0];
        if (n != length + 5)
            return LineError(text, i, _("the record length does not match the line"));
        switch (record[3])
        {
        case 0:
            if (!Place(image, ranges, rangeCount, base + qwj::GetBE16(record + 1), record + 4, length))
                return LineError(text, i, _("the record lies outside the image's address ranges"));
            placed = placed || length > 0;
            break;
        case 1:
            ended = true; // the lines after it are read all the same
            break;
        case 4:
            if (length < 2)
                return LineError(text, i, _("extended linear address record without its two address bytes"));
            base = uint64_t(qwj::GetBE16(record + 4)) << 16;
            break;
        default:
            break; // segment and start addresses: nothing to place
        }
    }
    return RefuseCut(placed, ended, text, _("%s holds no data record"),
                     _("%s has no end-of-file record: the file is incomplete"));
}

qwj::Outcome ParseSRecords(const CTextFile& text, uint8_t* image, const MemoryRange* ranges, size_t rangeCount)
{
    uint8_t record[kRecordBytes];
    bool placed = false, ended = false;
    // S1, S2 and S3 lines so far: what a count record counts.
    size_t dataRecords = 0;
    for (size_t i = 0; i < text.GetLineCount(); ++i)
    {
        std::string_view line = text.GetLine(i);
        // Only S2 records carry data here; S1 and S3 records are counted
        // but passed over untested, and so is every other line that is
        // neither a termination (S7, S8, S9) nor a count (S5, S6).
        if (line.size() < 2 || (line[0] != 'S' && line[0] != 's'))
            continue;
        const char type = line[1];
        if (type == '1' || type == '2' || type == '3')
            ++dataRecords;
        const size_t terminationAddress = TerminationAddressBytes(type);
        const size_t countBytes = CountBytes(type);
        if (type != '2' && terminationAddress == 0 && countBytes == 0)
            continue;
        line.remove_prefix(2);
        if (terminationAddress > 0 || countBytes > 0)
        {
            if (const qwj::Outcome whole = CheckWhole(line, terminationAddress + countBytes, record); !whole)
                return LineError(text, i, whole.Reason());
            // A count that disagrees means records went missing (or came
            // in twice), whatever else the file says.
            const size_t counted = countBytes == 2 ? qwj::GetBE16(record + 1) : qwj::GetBE24(record + 1);
            if (countBytes > 0 && counted != dataRecords)
                return qwj::Outcome::Failed(
                    wxString::Format(_("%s counts %zu data records, the file holds %zu: the file is incomplete"),
                                     text.GetName(), counted, dataRecords));
            ended = true; // the lines after it are read all the same
            continue;
        }
        size_t n = 0;
        if (const qwj::Outcome decoded = DecodeChecked(line, record, n, 0xFF); !decoded)
            return LineError(text, i, decoded.Reason());
        if (n != record[0] + 1u)
            return LineError(text, i, _("the record length does not match the line"));
        // Count, three address bytes and the checksum at the least.
        if (n < 5)
            return LineError(text, i, _("the record is too short for an address"));
        const uint32_t address = qwj::GetBE24(record + 1);
        if (!Place(image, ranges, rangeCount, address, record + 4, n - 5))
            return LineError(text, i, _("the record lies outside the image's address ranges"));
        placed = placed || n > 5;
    }
    return RefuseCut(placed, ended, text, _("%s holds no S2 data record"),
                     _("%s has no termination record (S7, S8 or S9) and no count record (S5 or S6): the file is "
                       "incomplete"));
}

namespace {

// The C library's unsigned conversion with automatic base, and nothing may
// follow the number. A minus sign is taken for magnitudes up to 2^31 and
// gives the 32-bit two's complement: coefficient lists hold negative values.
qwj::Outcome DspWord(std::string_view text, uint32_t& word)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::string number(text.substr(negative ? 1 : 0));
    // After the minus only the number itself: no second sign, no space.
    if (negative && (number.empty() || number[0] < '0' || number[0] > '9'))
        return qwj::Outcome::Failed(_("the text before the first comma is not a 32-bit number"));
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(number.c_str(), &end, 0);
    if (end == number.c_str() || end != number.c_str() + number.size() || errno == ERANGE)
        return qwj::Outcome::Failed(_("the text before the first comma is not a 32-bit number"));
    if (negative)
    {
        if (value > 0x80000000ull)
            return qwj::Outcome::Failed(_("the number before the first comma is below -2147483648"));
        word = uint32_t(0u - uint32_t(value));
        return qwj::Outcome::Ok();
    }
    if (value > 0xFFFFFFFFull)
        return qwj::Outcome::Failed(_("the number before the first comma is above 4294967295"));
    word = uint32_t(value);
    return qwj::Outcome::Ok();
}

} // namespace

qwj::Outcome ParseDspWordList(const CTextFile& text, std::vector<uint32_t>& words)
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
        if (const qwj::Outcome read = DspWord(line.substr(0, comma), word); !read)
            return LineError(text, i, read.Reason());
        words.push_back(word);
    }
    return RefuseEmpty(!words.empty(), text, _("%s holds no data line after its header"));
}

qwj::Outcome ReadIntelHex(const wxString& fileName, uint8_t* image, const MemoryRange* ranges, size_t rangeCount)
{
    CTextFile text;
    if (qwj::Outcome opened = text.Open(fileName); !opened)
        return opened;
    return ParseIntelHex(text, image, ranges, rangeCount);
}

qwj::Outcome ReadSRecords(const wxString& fileName, uint8_t* image, const MemoryRange* ranges, size_t rangeCount)
{
    CTextFile text;
    if (qwj::Outcome opened = text.Open(fileName); !opened)
        return opened;
    return ParseSRecords(text, image, ranges, rangeCount);
}

qwj::Outcome ReadDspWordList(const wxString& fileName, std::vector<uint32_t>& words)
{
    CTextFile text;
    if (qwj::Outcome opened = text.Open(fileName); !opened)
        return opened;
    return ParseDspWordList(text, words);
}
