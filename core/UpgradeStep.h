// Base of every wizard step: made from its row of the step table, given the
// setup record, asked whether it applies, shows a page, may run a worker
// thread (Entry), and tells the dialog where to go next.
#pragma once

#include "core/StepRow.h"
#include "core/StepView.h"

#include <wx/string.h>
#include <wx/thread.h>

class CUpgradeSetup;
class wxWindow;

// The steps' places in the wizard (their rows in the step table), and the
// two relative targets.
enum StepTarget
{
    STEP_WELCOME = 0,
    STEP_COM_PORT = 1,
    STEP_DETECT = 2,
    STEP_NOT_FOUND = 3,
    STEP_HARDWARE = 4,
    STEP_VIDEO_OPTIONS = 5,
    STEP_COMPONENTS = 6,
    STEP_MCU = 7,
    STEP_DSP_BOOT = 8,
    STEP_DSP = 9,
    STEP_DX740 = 10,
    STEP_HX904 = 11,
    STEP_HX904L = 12,
    STEP_KD570 = 13,
    STEP_VELMO = 14,
    STEP_VXP1 = 15,
    STEP_VXP2 = 16,
    STEP_UART = 17,
    STEP_FIRST_UPGRADE = STEP_MCU,
    STEP_LAST_UPGRADE = STEP_UART,
    STEP_FINISHED = 18,
    // An earlier upgrade that did not finish: reached only from the
    // detection, never by passing forward.
    STEP_RESUME = 19,
    STEP_COUNT = 20,
    STEP_NEXT = 20,
    STEP_PREVIOUS = 21
};

class CUpgradeStep : public wxThread
{
public:
    CUpgradeStep();
    ~CUpgradeStep() override;

    virtual bool IsNeeded();
    // The page, a child of parent (the dialog); the dialog owns it. Null:
    // the front end makes the page from the step's row (the engines).
    virtual wxWindow* CreatePanel(wxWindow* parent);
    // The worker's body; the default has no work.
    ExitCode Entry() override;
    virtual int GetFinishTarget();
    virtual int GetNextStep();
    virtual int GetPreviousStep();
    virtual bool CanGoPrevious();
    virtual bool CanGoNext();
    // One attempt of a module's programming procedure.
    virtual bool DoUpgrade();

    // Page operations: safe from the GUI thread and from the worker. They
    // do nothing while no view is attached.
    void SetPanelLabel(const wxString& text);
    void SetPanelDetail(const wxString& text);
    void SetGauge(int percent);
    void AnimateGauge(int percent, int milliseconds);
    void LayoutPanel();
    void SetPanelButton(const wxString& label, bool enabled);
    void SetSegments(const double* fractions, unsigned count);
    void SelectSegment(int index);
    void SetTransfer(uint64_t bytes);
    // A modal question; wxCANCEL without a view.
    int Ask(const wxString& text, const wxString& caption, long style);
    // Ends the worker's work: the dialog goes to target once the events
    // posted before have been applied. The last call a worker makes.
    void Finish(int target);

    // A protocol pause of ms milliseconds on the run's clock (wxThread has
    // a Pause of its own, hence the name).
    void Delay(unsigned ms) const;

    // How a person starts this step, in the front end's words.
    wxString HowToStart() const { return view ? view->HowToStart() : CStepView::StartButtonWords(); }

    // Value of the unit's "key=value" reply, empty when none came (or no
    // port is open).
    wxString Query(const wxString& key, unsigned budgetMs = 500);

    // The module this step programs (its row's), -1 if none.
    int Module() const { return row ? row->module : -1; }

    // The step's row in the table it was made from; set with setup.
    const CStepRow* row = nullptr;
    CUpgradeSetup* setup = nullptr;
    // Set by the dialog (or a test) right after setup, before CreatePanel.
    CStepView* view = nullptr;
    // The page CreatePanel returned, for steps that address it.
    wxWindow* panel = nullptr;
    int finishTarget = -1;
};
