// The network module's lines: the hand-written reader against the module's
// status expression, and the status table's promises (success only at the
// last step's 100 %, a gauge within 0 to 100, an error always shown).
#include "FuzzCheck.h"
#include "FuzzText.h"
#include "engines/VelmoStatus.h"

#include <wx/log.h>
#include <wx/regex.h>

#include <climits>

namespace {

// What the port hands over: bytes up to 127 as themselves, the others as
// U+FF80 to U+FFFF; never a line end, never NUL (the expression library
// stops at one).
bool FromThePort(const wxString& line)
{
    for (wxUniChar c : line)
    {
        const auto v = c.GetValue();
        if (v == 0 || v == '\r' || v == '\n' || (v > 127 && v < 0xFF80) || v > 0xFFFF)
            return false;
    }
    return true;
}

int Saturated(const wxString& digits)
{
    long long value = 0;
    for (wxUniChar c : digits)
        value = std::min<long long>(value * 10 + (c.GetValue() - '0'), INT_MAX);
    return int(value);
}

void CheckAgainstExpression(const wxString& line, velmo::LineKind kind, const velmo::Status& status)
{
    static wxRegEx expression("^Velmo.Status=S([12]),([0-9]*),([0-9]*),([0-9]*),([0-9]*)", wxRE_EXTENDED);
    FUZZ_CHECK(expression.IsValid());
    if (line == "Main.Model?")
    {
        FUZZ_CHECK(kind == velmo::LineKind::ModelQuestion);
        return;
    }
    if (line == "Velmo.Status=S2,-1")
    {
        FUZZ_CHECK(kind == velmo::LineKind::TagQuestion);
        return;
    }
    const bool matches = expression.Matches(line);
    FUZZ_CHECK(matches == (kind == velmo::LineKind::Status));
    if (!matches)
        return;
    FUZZ_CHECK(status.k == Saturated(expression.GetMatch(line, 1)));
    FUZZ_CHECK(status.a == Saturated(expression.GetMatch(line, 2)));
    FUZZ_CHECK(status.b == Saturated(expression.GetMatch(line, 3)));
    FUZZ_CHECK(status.c == Saturated(expression.GetMatch(line, 4)));
    FUZZ_CHECK(status.e == Saturated(expression.GetMatch(line, 5)));
}

void CheckReaction(const velmo::Status& s)
{
    const velmo::Reaction r = velmo::React(s);
    FUZZ_CHECK(r.gauge >= 0 && r.gauge <= 100);
    FUZZ_CHECK(!r.detail || s.k == 2);
    if (r.outcome == velmo::Outcome::Succeeded)
        FUZZ_CHECK(s.k == 2 && s.e == 0 && s.c == 100 && s.a == s.b && r.detail);
    if (r.outcome == velmo::Outcome::Failed)
        FUZZ_CHECK(s.e != 0 && (s.k == 2 || s.e != 8) && !r.lines.empty());
    if (s.k == 2 && s.e != 0)
    {
        FUZZ_CHECK(r.outcome == velmo::Outcome::Failed && r.blankLine && r.lines.size() == 1);
        if (s.e > 8)
            FUZZ_CHECK(r.lines[0].Logged() == wxString::Format("Error %d", s.e));
    }
    for (const velmo::Text& text : r.lines)
        FUZZ_CHECK(!text.Logged().empty() && !text.Shown().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzText texts(data, size);
    for (wxString line = texts.Next(); !line.empty(); line = texts.Next())
    {
        velmo::Status status;
        const velmo::LineKind kind = velmo::ParseLine(line, &status);
        if (FromThePort(line))
        {
            wxLogNull quiet;
            CheckAgainstExpression(line, kind, status);
        }
        if (kind == velmo::LineKind::Status)
        {
            FUZZ_CHECK(status.k == 1 || status.k == 2);
            CheckReaction(status);
        }
    }
    return 0;
}
