// What a step's worker tells its page, in the program's own words: a status
// text, a detail line, the gauge (segments, a value, a glide) and questions.
// The wizard dialog implements it over the current page (directly on the GUI
// thread, by queued events from a worker); a test implements it by
// recording, a terminal front end by printing. No window crosses it, so the
// detection and every engine run without a display.
#pragma once

#include <wx/intl.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class CStepView
{
public:
    virtual ~CStepView() = default;

    // The page's main text (an engine's heading, the detection's message).
    virtual void SetStatus(const wxString& text) = 0;
    // A second, smaller line under it; an empty text hides it.
    virtual void SetDetail(const wxString& text) = 0;
    // durationMs 0 sets the gauge at once; otherwise it glides there over
    // that time (percent of the selected segment, 0 to 100).
    virtual void SetProgress(int percent, int durationMs) = 0;
    // The bytes the step writes from now on (until the next status) are
    // one transfer of this many: a front end shows its percent, rate and
    // time left by the bytes that have left the port. Others ignore it.
    virtual void SetTransfer(uint64_t /*bytes*/) {}
    // The gauge in segments of these shares; the first becomes selected.
    virtual void SetSegments(const std::vector<double>& fractions) = 0;
    virtual void SelectSegment(int index) = 0;
    // The page lays itself out again after a text changed its size.
    virtual void Relayout() = 0;
    // How a person starts a step that waits for them (the network module's
    // upgrade), in this front end's terms: the page's Start button, a key or
    // --yes at a terminal.
    virtual wxString HowToStart() const { return StartButtonWords(); }
    static wxString StartButtonWords() { return _("Press the Start button to initiate the Velmo upgrade."); }
    // The page's own button, for a page that has one (the network module's
    // Start/Cancel): its label and whether it can be pressed. Others ignore it.
    virtual void SetButton(const wxString& /*label*/, bool /*enabled*/) {}
    // Always queued, and always the last thing a worker asks for: the dialog
    // then moves to the step's GetFinishTarget().
    virtual void StepFinished() = 0;
    // A modal question (wxMessageBox styles and answers: wxYES, wxNO,
    // wxCANCEL, wxOK). From a worker it blocks until it has been answered.
    virtual int Ask(const wxString& text, const wxString& caption, long style) = 0;
};
