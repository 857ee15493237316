// Questions for the person at the terminal. The program's console answers
// them from its main thread (where Ctrl+C is handled too); a test answers
// from a script.
#pragma once

#include <wx/string.h>

#include <vector>

class CPrompter
{
public:
    struct Choice
    {
        wxString key;     // what to type: "y", "n" ...
        wxString meaning; // shown beside it
    };

    virtual ~CPrompter() = default;
    // Whether there is a person to ask (a terminal on the input).
    virtual bool CanAsk() const = 0;
    // Shows text and the choices and waits for one; its index, or -1 when
    // the question was given up (Ctrl+C, end of input, nobody to ask).
    virtual int Choose(const wxString& text, const std::vector<Choice>& choices) = 0;
    // Ends the whole run as a person's Exit does (for a question that cannot
    // be given up otherwise, such as the network module's Start). In the
    // program it does not return.
    virtual void EndRun(const wxString& why) = 0;
};
