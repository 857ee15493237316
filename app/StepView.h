// What a step's worker may do to its page. The wizard dialog implements it
// (directly on the GUI thread, by queued events from a worker); a test
// implements it by recording, so an engine's DoUpgrade runs without a window.
#pragma once

#include <wx/string.h>

#include <vector>

class wxWindow;
class wxGaugeEx;

class CStepView
{
public:
    virtual ~CStepView() = default;

    virtual void SetLabel(wxWindow* window, const wxString& text) = 0;
    // durationMs 0 sets the gauge at once; otherwise it glides there.
    virtual void SetGauge(wxGaugeEx* gauge, int percent, int durationMs) = 0;
    virtual void Layout(wxWindow* window) = 0;
    virtual void SetSegments(wxGaugeEx* gauge, const std::vector<double>& fractions) = 0;
    virtual void SelectSegment(wxGaugeEx* gauge, int index) = 0;
    // Always queued, and always the last thing a worker asks for: the dialog
    // then moves to the step's GetFinishTarget().
    virtual void StepFinished() = 0;
    // A modal message box (wxMessageBox styles and answers: wxYES, wxNO,
    // wxCANCEL, wxOK). From a worker it blocks until the GUI thread has shown
    // it and the user has answered.
    virtual int Ask(wxWindow* parent, const wxString& text, const wxString& caption, long style) = 0;
};
