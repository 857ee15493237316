// What the network module says on the line while it upgrades itself, and what
// the loader makes of it: its two questions, its status lines and the table
// that turns a status into texts, a detail line, a gauge value and the end of
// the upgrade. No display and no port here, so the module's words can be
// checked (and fuzzed) on their own.
#pragma once

#include <wx/string.h>

#include <vector>

namespace velmo {

enum class LineKind
{
    Other,         // ignored
    ModelQuestion, // "Main.Model?": answered with the unit's model
    TagQuestion,   // "Velmo.Status=S2,-1": answered with the version tag
    Status,        // a status line with its five numbers
};

// The five numbers of "Velmo.Status=S<k>,<a>,<b>,<c>,<e>...". An empty
// number is 0; one too large for an int reads as the largest int.
struct Status
{
    int k = 0; // 1: where the software comes from; 2: the upgrade itself
    int a = 0; // step
    int b = 0; // of steps
    int c = 0; // percent of the step
    int e = 0; // error code, 0 for none
};

// The kind of a whole line as the module sent it (letter case counts);
// status gets the numbers of a status line.
LineKind ParseLine(const wxString& line, Status* status = nullptr);

// A text the page shows and the log keeps: English here, translated for the
// page. code >= 0 fills the "%d" of the text.
struct Text
{
    const char* english = "";
    int code = -1;

    wxString Logged() const;
    wxString Shown() const;
};

enum class Outcome
{
    GoOn,
    Failed,
    Succeeded,
};

// What one status line does.
struct Reaction
{
    // Before the lines, an empty line in the page's text (an error code).
    bool blankLine = false;
    // Appended to the page's text and written to the log, in order.
    std::vector<Text> lines;
    // A detail line "Step a of b (c%)" under the text, replacing the last
    // one, and the gauge at gauge percent.
    bool detail = false;
    int gauge = 0;
    Outcome outcome = Outcome::GoOn;
};

Reaction React(const Status& status);

// The text of a module error code ("Error %d" above 8).
Text ErrorText(int code);

// "Step a of b (c%)", translated.
wxString DetailLine(const Status& status);

} // namespace velmo
