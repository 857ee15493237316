// DSP word lists: the reader against a reading with wxString operations
// (negative numbers as 32-bit two's complement), and comments or comma-less
// lines added anywhere change nothing.
#include "FuzzCheck.h"
#include "images/Readers.h"
#include "images/TextFile.h"

#include <cerrno>
#include <cwchar>
#include <string>

namespace {

bool Reference(const CTextFile& text, std::vector<uint32_t>& words)
{
    bool header = false;
    for (size_t i = 0; i < text.GetLineCount(); ++i)
    {
        const std::string_view raw = text.GetLine(i);
        wxString line;
        for (char c : raw)
            line += wxUniChar(unsigned(static_cast<unsigned char>(c)));
        // White space as the format names it; wxString::Trim would take more.
        const wxString space = " \t\r\n\v\f";
        size_t first = 0, last = line.length();
        while (first < last && space.Find(line[first]) != wxNOT_FOUND)
            ++first;
        while (last > first && space.Find(line[last - 1]) != wxNOT_FOUND)
            --last;
        line = line.Mid(first, last - first);
        if (line.Find(',') == wxNOT_FOUND || line.StartsWith("//"))
            continue;
        if (!header)
        {
            header = true;
            continue;
        }
        std::wstring number = line.BeforeFirst(',').ToStdWstring();
        if (number.find(L'\0') != std::wstring::npos)
            return false;
        // A minus before a digit: the magnitude, at most 2^31, negated.
        const bool negative = number.size() > 1 && number[0] == L'-' && number[1] >= L'0' && number[1] <= L'9';
        if (negative)
            number.erase(0, 1);
        else if (!number.empty() && number[0] == L'-')
            return false;
        wchar_t* end = nullptr;
        errno = 0;
        const unsigned long long value = std::wcstoull(number.c_str(), &end, 0);
        if (end == number.c_str() || *end != 0 || errno == ERANGE || value > (negative ? 0x80000000ull : 0xFFFFFFFFull))
            return false;
        words.push_back(negative ? uint32_t(0x100000000ull - value) : uint32_t(value));
    }
    return !words.empty(); // a list without a word is no image
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTextFile text;
    if (!text.SetContent(data, size))
        return 0;
    std::vector<uint32_t> words, expected;
    const qwj::Outcome parsed = ParseDspWordList(text, words);
    const bool ok = bool(parsed);
    FUZZ_CHECK(ok == Reference(text, expected));
    FUZZ_CHECK(ok == parsed.Reason().empty());
    if (ok)
    {
        FUZZ_CHECK(words == expected);
        FUZZ_CHECK(words.size() <= text.GetLineCount());
    }

    // Inserting a comment and a comma-less line before the input changes nothing.
    const std::string padded = std::string("// note, ignored\nplain\n") + std::string(data, data + size);
    if (size >= 2 && (data[0] == 0xFF || data[0] == 0xFE || data[0] == 0xEF || data[0] == 0x00))
        return 0; // a byte order mark must stay first
    CTextFile more;
    if (!more.SetContent(padded.data(), padded.size()))
        return 0;
    std::vector<uint32_t> again;
    FUZZ_CHECK(bool(ParseDspWordList(more, again)) == ok);
    if (ok)
        FUZZ_CHECK(again == words);
    return 0;
}
