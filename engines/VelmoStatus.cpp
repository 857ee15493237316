/*
 * Reads the network module's lines and turns a parsed status into a Reaction. The two questions
 * are whole-line matches, and any other line is scanned one character at a time with At and
 * Number. A malformed line yields Other, so ParseLine never fails. React, ErrorText and Text
 * depend only on the numbers, never on a port or a page.
 */
#include "engines/VelmoStatus.h"

#include <wx/intl.h>
#include <wx/translation.h>

#include <algorithm>
#include <climits>
#include <iterator>

namespace velmo {

namespace {

const char kModelQuestion[] = "Main.Model?";
const char kTagQuestion[] = "Velmo.Status=S2,-1";
// The module's own spelling has a dot after "Velmo", but any character
// there is taken (the line is matched as "Velmo.Status" with "." a
// wildcard, as the module's protocol has always been read).
const char kStatusHead[] = "Velmo";
const char kStatusTail[] = "Status=S";

// Indexed by the module's error code, so an entry's position is its code; nine entries make codes
// 0 to 8 known.
const char* const kErrorTexts[] = {
    wxTRANSLATE("No Error"),
    wxTRANSLATE("Server download error."),
    wxTRANSLATE("Error downloading upgrade information."),
    wxTRANSLATE("Error processing upgrade information."),
    wxTRANSLATE("An error occured while updating the u-boot environment."),
    wxTRANSLATE("An error occured while updating the kernel."),
    wxTRANSLATE("An error occured while updating device firmware."),
    wxTRANSLATE("An error occured while updating the rootfs."),
    wxTRANSLATE("USB image not found."),
};
constexpr int kLastKnownCode = int(std::size(kErrorTexts)) - 1;
// In the source phase (k 1) this code is not a failure: the module goes on to try the Internet.
constexpr int kUsbImageMissing = 8;

// True only when the whole literal matched at pos. A mismatch leaves pos partway, but every caller
// then returns Other.
bool At(const wxString& line, size_t& pos, const char* literal)
{
    for (const char* p = literal; *p; ++p, ++pos)
        if (pos >= line.length() || line[pos] != wxUniChar(*p))
            return false;
    return true;
}

// Digits from pos (possibly none), saturating at INT_MAX.
int Number(const wxString& line, size_t& pos)
{
    long long value = 0;
    for (; pos < line.length() && line[pos] >= '0' && line[pos] <= '9'; ++pos)
        value = std::min<long long>(value * 10 + (line[pos].GetValue() - '0'), INT_MAX);
    return int(value);
}

} // namespace

LineKind ParseLine(const wxString& line, Status* status)
{
    if (line == kModelQuestion)
        return LineKind::ModelQuestion;
    if (line == kTagQuestion)
        return LineKind::TagQuestion;

    size_t pos = 0;
    if (!At(line, pos, kStatusHead) || pos >= line.length())
        return LineKind::Other;
    // The length check above guarantees there is a character here to skip.
    ++pos; // the "." (any character)
    if (!At(line, pos, kStatusTail) || pos >= line.length())
        return LineKind::Other;
    Status s;
    // The pos check after the tail keeps this read in range.
    if (line[pos] == '1' || line[pos] == '2')
        s.k = int(line[pos].GetValue() - '0');
    else
        return LineKind::Other;
    ++pos;
    // Each number must follow a comma, so "Velmo.Status=S2,3,5,40,0" gives a 3, b 5, c 40, e 0. A
    // minus sign is no digit, so "S2,-1" fails at the next comma, which is why the tag question is
    // matched first.
    int* const numbers[] = {&s.a, &s.b, &s.c, &s.e};
    for (int* number : numbers)
    {
        if (!At(line, pos, ","))
            return LineKind::Other;
        *number = Number(line, pos);
    }
    // Whatever follows the fifth number does not matter.
    if (status)
        *status = s;
    return LineKind::Status;
}

wxString Text::Logged() const
{
    // A code of 0 or more means the text holds a "%d".
    return code >= 0 ? wxString::Format(english, code) : wxString(english);
}

wxString Text::Shown() const
{
    const wxString translated = wxGetTranslation(english);
    return code >= 0 ? wxString::Format(translated, code) : translated;
}

Text ErrorText(int code)
{
    if (code >= 0 && code <= kLastKnownCode)
        return Text{kErrorTexts[code]};
    return Text{wxTRANSLATE("Error %d"), code};
}

wxString DetailLine(const Status& status)
{
    return wxString::Format(_("Step %d of %d (%d%%)"), status.a, status.b, status.c);
}

Reaction React(const Status& s)
{
    Reaction r;
    if (s.k == 1)
    {
        if (s.e == kUsbImageMissing)
            r.lines = {Text{wxTRANSLATE("USB Image not found.")},
                       Text{wxTRANSLATE("Attempting to connect to Internet.")}};
        else if (s.c == 100 && s.b == 2)
            r.lines = {Text{wxTRANSLATE("USB Image found.")}};
        else if (s.e != 0)
        {
            r.lines = {Text{wxTRANSLATE("Error connecting to upgrade server.")}};
            r.outcome = Outcome::Failed;
        }
        return r;
    }
    if (s.e != 0)
    {
        r.blankLine = true;
        r.lines = {ErrorText(s.e)};
        r.outcome = Outcome::Failed;
    }
    else if (s.a == 1 && s.b == 1)
        r.lines = {Text{wxTRANSLATE("Upgrade started.")}};
    else
    {
        r.detail = true;
        // The clamp keeps a saturated or over-large percent within the bar.
        r.gauge = std::clamp(s.c, 0, 100);
        // Success needs the last step at 100: a 5, b 5, c 100.
        if (s.c == 100 && s.a == s.b)
            r.outcome = Outcome::Succeeded;
    }
    return r;
}

} // namespace velmo
