// Module version texts as the unit reports them, checked against the
// grammar written as regular expressions and against the ordering's rules.
#include "FuzzCheck.h"
#include "FuzzText.h"
#include "link/BuildInfo.h"

#include <wx/log.h>
#include <wx/regex.h>

namespace {

const long kRelease = 2147483647;

// The accepted forms as regular expressions, the reference the hand-written
// matcher must agree with.
bool GrammarAccepts(const wxString& text)
{
    static const char* const forms[] = {
        "^v[1-9]\\.[0-9][0-9]$",
        "^v[1-9]\\.[0-9][0-9] beta [0-9]*$",
        "^v[1-9]\\.[0-9][0-9][a-z]$",
        "^v[1-9]\\.[0-9][0-9][a-z] beta [0-9]*$",
        "^v([0-9]*)\\.([0-9]*)\\.([0-9]*)$",
    };
    static wxRegEx expressions[5];
    static bool compiled = false;
    if (!compiled)
    {
        for (int i = 0; i < 5; ++i)
            FUZZ_CHECK(expressions[i].Compile(forms[i], wxRE_EXTENDED | wxRE_ICASE | wxRE_NOSUB));
        compiled = true;
    }
    // The library's "$" also matches before a final line feed; a version
    // ends with the text (and the line reader never leaves one in).
    if (text.EndsWith("\n"))
        return false;
    wxLogNull quiet; // it logs an error for lone surrogates
    for (wxRegEx& expression : expressions)
        if (expression.Matches(text))
            return true;
    return false;
}

// The versions are matched in ASCII. Under case folding the expressions
// would also take the odd character outside it as a letter (the Kelvin sign
// as "k"); such characters never arrive from the unit, because the port
// hands over bytes above 127 as U+FF80 to U+FFFF.
bool FoldsIntoAscii(const wxString& text)
{
    static wxRegEx letter("^[a-z]$", wxRE_EXTENDED | wxRE_ICASE | wxRE_NOSUB);
    for (wxUniChar c : text)
        if (!c.IsAscii() && letter.Matches(wxString(c)))
            return true;
    return false;
}

struct Parsed
{
    bool ok;
    long major, minor, third;
    wxChar letter;
};

Parsed Parse(const wxString& text)
{
    Parsed p{};
    p.ok = ParseVersion(text, p.major, p.minor, p.third, p.letter);
    if (p.ok)
    {
        for (long n : {p.major, p.minor, p.third})
            FUZZ_CHECK(n >= 0 && n <= kRelease);
        // A beta sorts before its release unless its number is 0 or missing.
        const size_t at = text.Lower().find(" beta ");
        if (at != wxString::npos)
        {
            const bool numbered = text.Mid(at + 6).find_first_not_of('0') != wxString::npos;
            FUZZ_CHECK(numbered ? p.third < kRelease : p.third == kRelease);
        }
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzText input(data, size);
    const wxString a = input.Next();
    const wxString b = input.Next();

    const Parsed pa = Parse(a);
    const Parsed pb = Parse(b);
    if (!FoldsIntoAscii(a))
        FUZZ_CHECK(pa.ok == GrammarAccepts(a));

    const int ab = CompareVersions(a, b);
    const int ba = CompareVersions(b, a);
    if (pa.ok && pb.ok && pa.letter == pb.letter)
    {
        FUZZ_CHECK(ab == -ba);
        FUZZ_CHECK((ab == 0) == (pa.major == pb.major && pa.minor == pb.minor && pa.third == pb.third));
    }
    else
    {
        FUZZ_CHECK(ab == 1 && ba == 1);
    }
    FUZZ_CHECK(CompareVersions(a, a) == (pa.ok ? 0 : 1));
    return 0;
}
