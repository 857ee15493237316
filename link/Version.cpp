// Module version texts and their order. The accepted forms, tried in order and
// matched ignoring letter case:
//   release          ^v[1-9]\.[0-9][0-9]$
//   beta             ^v[1-9]\.[0-9][0-9] beta [0-9]*$
//   lettered release ^v[1-9]\.[0-9][0-9][a-z]$
//   lettered beta    ^v[1-9]\.[0-9][0-9][a-z] beta [0-9]*$
//   three-part       ^v([0-9]*)\.([0-9]*)\.([0-9]*)$
// Matched by hand rather than with wxRegEx: the text is short, the forms are
// fixed, and a shared compiled wxRegEx would not be safe across threads.
#include "link/BuildInfo.h"

#include <algorithm>

namespace {

// The ceiling of every number; the unit's own firmware tools used 32-bit longs.
const long kMaxNumber = 2147483647;

bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True when text[from, to) consists of digits only (an empty run counts).
bool AllDigits(const wxString& text, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (!IsDigit(text[i]))
            return false;
    return true;
}

// Decimal value of the digits text[from, to), saturating at kMaxNumber.
long ReadNumber(const wxString& text, size_t from, size_t to)
{
    long value = 0;
    for (size_t i = from; i < to && IsDigit(text[i]); ++i)
    {
        const long digit = long(text[i].GetValue() - '0');
        if (value > (kMaxNumber - digit) / 10)
            return kMaxNumber;
        value = value * 10 + digit;
    }
    return value;
}

// " beta " at position pos, ignoring case.
bool HasBetaAt(const wxString& text, size_t pos)
{
    static const char kBeta[] = " beta ";
    if (text.length() < pos + 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
    {
        const wxUniChar c = text[pos + i];
        const char want = kBeta[i];
        if (c != want && !(want != ' ' && c == want - 'a' + 'A'))
            return false;
    }
    return true;
}

// A beta sorts before its release: 0 or no number counts as the release
// value, any other number stays below it.
long BetaNumber(const wxString& text, size_t from)
{
    const long n = ReadNumber(text, from, text.length());
    return n == 0 ? kMaxNumber : std::min(n, kMaxNumber - 1);
}

bool ParseThreePart(const wxString& text, long (&numbers)[3])
{
    if (text.empty() || (text[0] != 'v' && text[0] != 'V'))
        return false;
    size_t starts[3] = {1, 0, 0};
    size_t ends[3] = {0, 0, 0};
    size_t group = 0;
    for (size_t i = 1; i < text.length(); ++i)
    {
        if (text[i] == '.')
        {
            if (group == 2)
                return false;
            ends[group] = i;
            starts[++group] = i + 1;
        }
        else if (!IsDigit(text[i]))
        {
            return false;
        }
    }
    if (group != 2)
        return false;
    ends[2] = text.length();
    for (int i = 0; i < 3; ++i)
        numbers[i] = ReadNumber(text, starts[i], ends[i]);
    return true;
}

} // namespace

bool HasVersionPrefix(const wxString& text)
{
    return text.length() >= 5 && (text[0] == 'v' || text[0] == 'V') && text[1] >= '1' && text[1] <= '9' &&
           text[2] == '.' && IsDigit(text[3]) && IsDigit(text[4]);
}

bool ParseVersion(const wxString& text, long& major, long& minor, long& third, wxChar& letter)
{
    const size_t length = text.length();
    if (HasVersionPrefix(text))
    {
        long number = -1;
        wxChar found = ' ';
        if (length == 5)
            number = kMaxNumber;
        else if (HasBetaAt(text, 5) && AllDigits(text, 11, length))
            number = BetaNumber(text, 11);
        else if (IsAsciiLetter(text[5]))
        {
            found = text[5];
            if (length == 6)
                number = kMaxNumber;
            else if (HasBetaAt(text, 6) && AllDigits(text, 12, length))
                number = BetaNumber(text, 12);
        }
        if (number >= 0)
        {
            major = ReadNumber(text, 1, 2);
            minor = ReadNumber(text, 3, 5);
            third = number;
            letter = found;
            return true;
        }
    }
    long numbers[3];
    if (!ParseThreePart(text, numbers))
        return false;
    major = numbers[0];
    minor = numbers[1];
    third = numbers[2];
    letter = ' ';
    return true;
}

int CompareVersions(const wxString& a, const wxString& b)
{
    long aNumbers[3], bNumbers[3];
    wxChar aLetter, bLetter;
    if (!ParseVersion(a, aNumbers[0], aNumbers[1], aNumbers[2], aLetter))
        return 1;
    if (!ParseVersion(b, bNumbers[0], bNumbers[1], bNumbers[2], bLetter))
        return 1;
    if (aLetter != bLetter)
        return 1;
    for (int i = 0; i < 3; ++i)
    {
        if (aNumbers[i] != bNumbers[i])
            return aNumbers[i] > bNumbers[i] ? 1 : -1;
    }
    return 0;
}
