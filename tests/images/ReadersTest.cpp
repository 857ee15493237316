// Intel HEX, S-records, the DSP word list and the text underneath them.
#include "Fixtures.h"
#include "LogLines.h"

#include "images/Readers.h"
#include "images/TextFile.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <map>

namespace {

// One range at address 0, so a buffer offset equals the record address: a record at 0x0100 lands
// at offset 256.
const std::vector<MemoryRange> kUart = {{0, 4096}};
// The buffer holds the ranges in the listed order, not in address order. 0x1D001000 fills offsets
// 0 to 126975, 0x1D000000 the next 4096, and 0x1FC00000 starts at offset 131072. The two lower
// ranges touch in address but not in the buffer, so a record crossing 0x1D001000 must be refused.
const std::vector<MemoryRange> kKd570 = {{0x1D001000, 126976}, {0x1D000000, 4096}, {0x1FC00000, 12288}};
// The low range is offsets 0 to 2047 and 0xE0000 starts at offset 2048. The main range ends at
// 0x100000, and the addresses from 0x10000 to 0xDFFFF belong to no range.
const std::vector<MemoryRange> kMcu = {{0xF800, 2048}, {0xE0000, 131072}};

// The standard Intel HEX end-of-file record: count 0, address 0, type 01, checksum FF.
const std::string kEof = ":00000001FF";
const std::string kS8 = SRecordEnd();

// One table row. When the reader is done, every offset not named in bytes must still hold 0xFF,
// whether the file was accepted or refused.
struct RecordCase
{
    const char* what;
    std::vector<MemoryRange> ranges;
    std::string text;
    bool accepted;
    std::map<size_t, uint8_t> bytes; // buffer offset -> expected value
};

// A whole file: one data record of 16 bytes, 0xA0 to 0xAF, at address 0x0100, then the end-of-file
// record.
std::string Sixteen()
{
    return Lines({HexRecord(0, 0x0100, Ramp(16, 0xA0)), kEof});
}

// Checks the result, the bytes named and that every other byte is still 0xFF.
void Check(const RecordCase& c, const qwj::Outcome& read, const std::vector<uint8_t>& buffer)
{
    // Labels each failure with the case name, since all the cases run through this one helper.
    SCOPED_TRACE(c.what);
    // An ASSERT here returns only from Check, so the caller's loop goes on with the next case.
    ASSERT_EQ(bool(read), c.accepted) << read.Reason();
    // Every offset is compared, so a refused file that wrote some records before its failing line
    // must list those bytes in the case.
    for (size_t i = 0; i < buffer.size(); ++i)
    {
        const auto it = c.bytes.find(i);
        const uint8_t want = it == c.bytes.end() ? 0xFF : it->second;
        ASSERT_EQ(buffer[i], want) << "offset " << i;
    }
}

// RampAt(256, 16, 0xA0) gives offsets 256 to 271 holding 0xA0 to 0xAF, which is where Sixteen()
// lands in kUart.
std::map<size_t, uint8_t> RampAt(size_t offset, size_t count, uint8_t first)
{
    std::map<size_t, uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        bytes[offset + i] = uint8_t(first + i);
    return bytes;
}

} // namespace

// Any input it refuses gives 0. Otherwise the result is the number of bytes written.
TEST(DecodeHexPairs, PairsOfUpperCaseDigits)
{
    uint8_t out[4] = {};
    // The reader lower-cases the text before this is called, so here a lower-case digit is
    // refused.
    EXPECT_EQ(DecodeHexPairs("00FF7a", out, 4), 0u) << "lower case is the readers' business";
    EXPECT_EQ(DecodeHexPairs("0A1", out, 4), 0u) << "odd length";
    EXPECT_EQ(DecodeHexPairs("", out, 4), 0u);
    // Five bytes into a capacity of four refuses the whole string rather than keeping the first
    // four.
    EXPECT_EQ(DecodeHexPairs("0102030405", out, 4), 0u) << "more than the capacity";
    EXPECT_EQ(DecodeHexPairs("0G", out, 4), 0u);
    // "9AF0" decodes to the two bytes 0x9A and 0xF0.
    ASSERT_EQ(DecodeHexPairs("9AF0", out, 4), 2u);
    EXPECT_EQ(out[0], 0x9A);
    EXPECT_EQ(out[1], 0xF0);
}

TEST(ReadIntelHex, PlacesRecordsOrRefusesTheFile)
{
    const std::string line = HexRecord(0, 0x0100, Ramp(16, 0xA0));
    // Puts 00 in place of the two checksum digits, which for this record are not 00, so the line
    // no longer checks.
    const std::string bad = line.substr(0, line.size() - 2) + "00";
    // Records are written while they are read, and the first bad line stops the read. That is why
    // "empty line", "no end-of-file record" and "end record with a wrong checksum" are refused but
    // still expect the earlier 16 bytes at offset 256.
    const RecordCase cases[] = {
        {"16 bytes at 0x0100", kUart, Sixteen(), true, RampAt(256, 16, 0xA0)},
        {"lower case", kUart, Lower(Sixteen()), true, RampAt(256, 16, 0xA0)},
        {"record mark not tested", kUart, "X" + Sixteen().substr(1), true, RampAt(256, 16, 0xA0)},
        {"LF line ends", kUart, Lines({line, kEof}, "\n"), true, RampAt(256, 16, 0xA0)},
        {"CR line ends, no final one", kUart, line + "\r" + kEof, true, RampAt(256, 16, 0xA0)},
        // Nothing to place is no image: it would erase the module.
        {"no lines at all", kUart, "", false, {}},
        {"end record only", kUart, Lines({kEof}), false, {}},
        {"empty data record only", kUart, Lines({HexRecord(0, 0x0100, {}), kEof}), false, {}},
        {"empty line", kUart, Lines({line, "", kEof}), false, RampAt(256, 16, 0xA0)},
        {"trailing space", kUart, Lines({line + " ", kEof}), false, {}},
        {"checksum", kUart, Lines({bad, kEof}), false, {}},
        // Count 3 with two data bytes, checksum right.
        {"count does not match the line", kUart, Lines({":03010000AABB97"}), false, {}},
        {"more than 64 bytes", kUart, Lines({HexRecord(0, 0, Ramp(60))}), false, {}},
        {"lines after the end record are read too", kUart, Lines({kEof, "garbage"}), false, {}},
        {"record past the range end", kUart, Lines({HexRecord(0, 4090, Ramp(8))}), false, {}},
        {"start addresses ignored", kUart, Lines({HexRecord(5, 0, {0, 0, 1, 0}), line, kEof}), true,
         RampAt(256, 16, 0xA0)},
        // Cut at a line end: whatever came before is no whole image.
        {"no end-of-file record", kUart, Lines({line}), false, RampAt(256, 16, 0xA0)},
        {"records after the end record still count", kUart, Lines({kEof, line}), true, RampAt(256, 16, 0xA0)},
        {"end record with a wrong checksum", kUart, Lines({line, ":00000001FE"}), false, RampAt(256, 16, 0xA0)},
        // 126,976 + 4,096 + 0x10
        {"extended linear address",
         kKd570,
         Lines({HexRecord(4, 0, {0x1F, 0xC0}), HexRecord(0, 0x10, {1, 2}), kEof}),
         true,
         {{131088, 1}, {131089, 2}}},
        {"starts in one range, ends in the next",
         kKd570,
         Lines({HexRecord(4, 0, {0x1D, 0x00}), HexRecord(0, 0x0FF8, Ramp(16))}),
         false,
         {}},
        // Its checksum byte is 0x00, so reading it as the second address
        // byte would give the base 0x1D000000 and place the data record.
        {"extended address record with one byte",
         kKd570,
         Lines({HexRecord(4, 0x00DE, {0x1D}), HexRecord(0, 0x1000, {1})}),
         false,
         {}},
    };
    // Each case writes the same file name and gets a fresh blank buffer, so no bytes carry over
    // between cases.
    TempDir dir;
    for (const RecordCase& c : cases)
    {
        std::vector<uint8_t> buffer = Blank(c.ranges);
        const wxString file = dir.Write("image.hex", c.text);
        Check(c, ReadIntelHex(file, buffer.data(), c.ranges.data(), c.ranges.size()), buffer);
    }
}

TEST(ReadIntelHex, NoAddressWrapsPastFourGiB)
{
    // A range that itself runs past 4 GiB: a record ending beyond 0xFFFFFFFF
    // would fit it with wide arithmetic and wrap with 32-bit arithmetic.
    const std::vector<MemoryRange> ranges = {{0xFFFFFF00, 0x200}};
    TempDir dir;
    std::vector<uint8_t> buffer = Blank(ranges);
    // Type 04 with 0xFFFF sets the base to 0xFFFF0000. The data then runs from 0xFFFFFFF8 for 16
    // bytes to 0x100000008, which is inside the range end of 0x100000100 only when no address
    // wraps.
    const wxString file = dir.Write("wrap.hex", Lines({HexRecord(4, 0, {0xFF, 0xFF}), HexRecord(0, 0xFFF8, Ramp(16))}));
    const qwj::Outcome read = ReadIntelHex(file, buffer.data(), ranges.data(), ranges.size());
    EXPECT_FALSE(read);
    // The buffer still equals a blank one, so no byte of the record was written.
    EXPECT_EQ(buffer, Blank(ranges));
    EXPECT_TRUE(read.Reason().Contains("line 2")) << read.Reason();
}

TEST(ReadSRecords, TakesS2RecordsEndedByATerminationOrACount)
{
    // 32 bytes, 1 to 32, at 0xE0000. That is buffer offset 2048 in kMcu, just after the low range.
    const std::string data = S2Record(0xE0000, Ramp(32, 1));
    const std::string bad = data.substr(0, data.size() - 2) + "00";
    // The S0 header is not a data record: with header, data and S5 1, the file is accepted. In "S1
    // and S3 records are counted", the S1 and S3 lines sit at address 0, outside both ranges, and
    // write no byte, yet the S5 must count all three. In "first failing line ends the read",
    // offset 0 stays 0xFF though a good record for 0xF800 follows the bad one.
    const RecordCase cases[] = {
        {"header, data, termination", kMcu, Lines({"S00600004844521B", data, "S804000000FB"}), true,
         RampAt(2048, 32, 1)},
        {"lower case", kMcu, Lower(Lines({data, kS8})), true, RampAt(2048, 32, 1)},
        {"S9 ends a file", kMcu, Lines({data, SRecord('9', 0, {})}), true, RampAt(2048, 32, 1)},
        {"S7 ends a file", kMcu, Lines({data, SRecord('7', 0x12345678, {})}), true, RampAt(2048, 32, 1)},
        {"records after the termination still count", kMcu, Lines({kS8, data}), true, RampAt(2048, 32, 1)},
        // Cut at a line end: whatever came before is no whole image.
        {"no termination", kMcu, Lines({"S00600004844521B", data}), false, RampAt(2048, 32, 1)},
        // srec_cat without a start address ends with a count of the data
        // records before it (S5, or S6 past 65,535), S1 and S3 among them.
        {"S5 count of the records before it", kMcu, Lines({"S00600004844521B", data, SRecord('5', 1, {})}), true,
         RampAt(2048, 32, 1)},
        {"S6 count", kMcu, Lines({data, "S604000001FA"}), true, RampAt(2048, 32, 1)},
        {"S1 and S3 records are counted", kMcu,
         Lines({"S1130000000102030405060708090A0B0C0D0E0F74", data, "S30900000000010203F0", SRecord('5', 3, {})}), true,
         RampAt(2048, 32, 1)},
        {"S5 count short of the records", kMcu, Lines({data, data, SRecord('5', 1, {})}), false, RampAt(2048, 32, 1)},
        {"S5 count past the records", kMcu, Lines({data, SRecord('5', 2, {})}), false, RampAt(2048, 32, 1)},
        {"a count that disagrees beside a termination", kMcu, Lines({data, SRecord('5', 2, {}), kS8}), false,
         RampAt(2048, 32, 1)},
        {"S5 count with a wrong checksum", kMcu, Lines({data, "S5030001FA"}), false, RampAt(2048, 32, 1)},
        {"S5 count too short for its count", kMcu, Lines({data, "S50200FD"}), false, RampAt(2048, 32, 1)},
        {"termination with a wrong checksum", kMcu, Lines({data, "S804000000FA"}), false, RampAt(2048, 32, 1)},
        // An S9's two address bytes are short of the three an S8 has.
        {"termination too short for its address", kMcu, Lines({data, "S8030000FC"}), false, RampAt(2048, 32, 1)},
        {"S1 and S3 only",
         kMcu,
         Lines({"S1130000000102030405060708090A0B0C0D0E0F74", "S30900000000010203F0"}),
         false,
         {}},
        {"a text that is no S-record file", kMcu, Lines({"# QWJ2 loader", "", "Build it with cmake."}), false, {}},
        {"header and termination only", kMcu, Lines({"S00600004844521B", "S804000000FB"}), false, {}},
        {"empty lines passed over", kMcu, Lines({"", data, "", kS8}, "\n"), true, RampAt(2048, 32, 1)},
        // 2,048 + 0x1FFF0
        {"top of the main image", kMcu, Lines({S2Record(0xFFFF0, Ramp(16)), kS8}), true, RampAt(133104, 16, 0)},
        {"low range", kMcu, Lines({S2Record(0xF800, {7}), kS8}), true, {{0, 7}}},
        {"checksum", kMcu, Lines({bad}), false, {}},
        // Count 5 with two data bytes, checksum right.
        {"count does not match the line", kMcu, Lines({"S2050E00000102E9"}), false, {}},
        {"between the ranges", kMcu, Lines({S2Record(0x10000, {1})}), false, {}},
        {"past the top", kMcu, Lines({S2Record(0xFFFF8, Ramp(16))}), false, {}},
        // Count 3: two address bytes and the checksum, which would read as
        // address 0x0E00EE with a data length of -1.
        {"too short for an address", kMcu, Lines({"S2030E00EE"}), false, {}},
        {"first failing line ends the read", kMcu, Lines({data, bad, S2Record(0xF800, {7})}), false,
         RampAt(2048, 32, 1)},
    };
    TempDir dir;
    for (const RecordCase& c : cases)
    {
        // A fresh blank buffer for each case, as in the Intel HEX table.
        std::vector<uint8_t> buffer = Blank(c.ranges);
        const wxString file = dir.Write("image.s19", c.text);
        Check(c, ReadSRecords(file, buffer.data(), c.ranges.data(), c.ranges.size()), buffer);
    }
}

// The first line that has a comma is the header, and a line without a comma is passed over. Only
// the text before the first comma is read: 0x means hex, a leading 0 means octal, so 010 is 8. A
// minus sign stores the value in two's complement, with -2147483648 the lowest allowed.
TEST(ReadDspWordList, NumbersBeforeTheFirstComma)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool accepted;
        std::vector<uint32_t> words;
    };
    // "  6,z  " is accepted while "12 ,a" is refused, so space before the number is allowed but
    // space between the number and the comma is not.
    const Case cases[] = {
        {"bases", Lines({"// made by hand", "Value,Name", "0x1234,a", "17,b", "010,c"}), true, {0x1234, 17, 8}},
        {"header only", Lines({"// made by hand", "Value,Name"}), false, {}},
        {"no lines at all", "", false, {}},
        {"first comma line is the header", Lines({"1,x", "2,y"}), true, {2}},
        {"lines without a comma", Lines({"Value,Name", "5", "  6,z  ", "\t"}), true, {6}},
        {"largest word", Lines({"h,", "4294967295,a", "0XFF,b", "+3,c"}), true, {0xFFFFFFFF, 0xFF, 3}},
        {"comment after the header", Lines({"h,", "//1,a", "2,b"}, "\n"), true, {2}},
        {"space before the comma", Lines({"h,", "12 ,a"}), false, {}},
        {"too large", Lines({"h,", "4294967296,a"}), false, {}},
        {"negative: two's complement",
         Lines({"h,", "-1,a", "-5,b", "-0x10,c", "-0,d", "-2147483648,e"}),
         true,
         {0xFFFFFFFF, 0xFFFFFFFB, 0xFFFFFFF0, 0, 0x80000000}},
        {"negative beyond 32 bits", Lines({"h,", "-2147483649,a"}), false, {}},
        {"negative wrapping 64 bits", Lines({"h,", "-18446744073709551615,a"}), false, {}},
        {"two signs", Lines({"h,", "--1,a"}), false, {}},
        {"minus then plus", Lines({"h,", "-+1,a"}), false, {}},
        {"bare minus", Lines({"h,", "-,a"}), false, {}},
        {"nothing before the comma", Lines({"h,", ",a"}), false, {}},
        {"bare prefix", Lines({"h,", "0x,a"}), false, {}},
        {"not octal", Lines({"h,", "09,a"}), false, {}},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> words;
        // Each case writes the same file name. The words are compared only for accepted cases,
        // since a refused read promises nothing about them.
        EXPECT_EQ(bool(ReadDspWordList(dir.Write("dsp.txt", c.text), words)), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ(words, c.words);
        }
    }

    // A magnitude too large for a negative word says so, naming the line.
    std::vector<uint32_t> words;
    const qwj::Outcome read = ReadDspWordList(dir.Write("dsp.txt", Lines({"h,", "-1,a", "-4294967295,b"})), words);
    EXPECT_FALSE(read);
    const wxString& error = read.Reason();
    EXPECT_TRUE(error.Contains("line 3") && error.Contains("below -2147483648")) << error;
}

TEST(TextFile, ByteOrderMarksAndLineEnds)
{
    // Prepends the UTF-16 byte order mark and widens each ASCII character into two bytes, with the
    // zero byte first for big-endian.
    auto utf16 = [](const std::string& ascii, bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii)
            out += big ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    auto utf32 = [](const std::string& ascii, bool big) {
        // The explicit length of 4 is needed because these marks contain zero bytes, and a plain C
        // string would stop at the first of them.
        std::string out = big ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
        for (char c : ascii)
            out += big ? std::string{'\0', '\0', '\0', c} : std::string{c, '\0', '\0', '\0'};
        return out;
    };
    // CR LF, LF and a lone CR each end a line, and the last line has no line end at all. Each
    // encoding must give the same four lines.
    const std::string text = "a\r\nbc\nd\re";
    const std::vector<std::string> want = {"a", "bc", "d", "e"};
    const std::pair<const char*, std::string> cases[] = {
        {"8-bit", text},
        {"UTF-8", "\xEF\xBB\xBF" + text},
        {"UTF-16 LE", utf16(text, false)},
        {"UTF-16 BE", utf16(text, true)},
        {"UTF-32 LE", utf32(text, false)},
        {"UTF-32 BE", utf32(text, true)},
    };
    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE(what);
        CTextFile file;
        // SetContent reports false for text it cannot decode, as in the cut UTF-16 case below.
        ASSERT_TRUE(file.SetContent(bytes.data(), bytes.size()));
        std::vector<std::string> lines;
        for (size_t i = 0; i < file.GetLineCount(); ++i)
            lines.emplace_back(file.GetLine(i));
        EXPECT_EQ(lines, want);
    }

    CTextFile file;
    // The lines are "x", "" and "y".
    const std::string blankInside = "x\n\ny\n";
    ASSERT_TRUE(file.SetContent(blankInside.data(), blankInside.size()));
    EXPECT_EQ(file.GetLineCount(), 3u) << "an empty line inside counts, the final line end adds none";

    // One non-ASCII character is one character, so dropping the first
    // character of a HEX line drops all of it.
    const std::string accented = "\xEF\xBB\xBF\xC3\xA9"
                                 "00000001FF";
    ASSERT_TRUE(file.SetContent(accented.data(), accented.size()));
    // The expected line is the single byte 0x80 followed by the ten record digits.
    EXPECT_EQ(std::string(file.GetLine(0)), "\x80"
                                            "00000001FF");

    // Two whole UTF-16 units after the mark, then one stray byte.
    const std::string cut = utf16("ab", false) + "c";
    EXPECT_FALSE(file.SetContent(cut.data(), cut.size())) << "text ends inside a UTF-16 unit";
}

TEST(Readers, UnopenableFileIsReportedAtErrorLevel)
{
    TempDir dir;
    std::vector<uint8_t> buffer = Blank(kUart);
    wxString error;
    {
        // Captures log records only while in scope, so this block's count covers just the failed
        // open.
        LogLines log;
        // File gives a path in the folder without writing anything there.
        const qwj::Outcome read = ReadIntelHex(dir.File("missing.hex"), buffer.data(), kUart.data(), kUart.size());
        EXPECT_FALSE(read);
        error = read.Reason();
        const auto records = log.Records();
        // Exactly one record, at error level, for a file that cannot be opened.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, wxLOG_Error);
        EXPECT_NE(records[0].text.find("can't open file"), std::string::npos) << records[0].text;
    }
    // The reason names the file and carries the system's error text.
    EXPECT_TRUE(error.Contains("missing.hex") && error.Contains("No such file or directory")) << error;

    // A file that opens but cannot be read: the kernel refuses page 0.
    const qwj::Outcome unreadable = ReadSRecords("/proc/self/mem", buffer.data(), kUart.data(), kUart.size());
    EXPECT_FALSE(unreadable);
    error = unreadable.Reason();
    // The read error is quoted with the path, and the system error text follows in parentheses.
    EXPECT_TRUE(error.Contains("can't read file '/proc/self/mem' (Input/output error)")) << error;

    // A refused content logs nothing; the reason names the file and the line.
    const wxString file = dir.Write("bad.hex", Lines({kEof, ":0000000100"}));
    LogLines log;
    const qwj::Outcome refused = ReadIntelHex(file, buffer.data(), kUart.data(), kUart.size());
    EXPECT_FALSE(refused);
    error = refused.Reason();
    // Unlike the failed open above, content that is refused writes nothing to the log.
    EXPECT_TRUE(log.Records().empty());
    EXPECT_TRUE(error.Contains("bad.hex") && error.Contains("line 2") && error.Contains("checksum")) << error;
}

// A file cut at a line end is refused by its name, saying which record it
// lacks.
TEST(Readers, CutFileIsRefusedNamingTheMissingRecord)
{
    TempDir dir;
    // One buffer serves both readers: kMcu's 133,120 bytes cover kUart's 4,096.
    std::vector<uint8_t> buffer = Blank(kMcu);
    const wxString hex = dir.Write("cut.hex", Lines({HexRecord(0, 0x0100, Ramp(16))}));
    const qwj::Outcome hexRead = ReadIntelHex(hex, buffer.data(), kUart.data(), kUart.size());
    EXPECT_FALSE(hexRead);
    // The message starts with the full path that Write returned.
    EXPECT_TRUE(hexRead.Reason().Contains(hex + " has no end-of-file record")) << hexRead.Reason();

    const wxString srec = dir.Write("cut.s28", Lines({"S00600004844521B", S2Record(0xE0000, Ramp(32))}));
    const qwj::Outcome srecRead = ReadSRecords(srec, buffer.data(), kMcu.data(), kMcu.size());
    EXPECT_FALSE(srecRead);
    EXPECT_TRUE(srecRead.Reason().Contains(srec + " has no termination record (S7, S8 or S9) and no count record"))
        << srecRead.Reason();

    // A count that disagrees gives both numbers.
    const wxString shortOf = dir.Write("short.s28", Lines({S2Record(0xE0000, Ramp(32)), SRecord('5', 4160, {})}));
    const qwj::Outcome countRead = ReadSRecords(shortOf, buffer.data(), kMcu.data(), kMcu.size());
    EXPECT_FALSE(countRead);
    // The whole reason is compared, so its wording must match exactly.
    EXPECT_EQ(countRead.Reason(), shortOf + " counts 4160 data records, the file holds 1: the file is incomplete");
}
