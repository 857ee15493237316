// Base of every wizard step: created by class name, given the setup record,
// asked whether it applies, shows a page, may run a worker thread (Entry), and
// tells the dialog where to go next.
#pragma once

#include "app/StepView.h"

#include <wx/arrstr.h>
#include <wx/object.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <vector>

class CUpgradeSetup;
class wxWindow;

// Places in the wizard's step list, and the two relative targets.
enum StepTarget
{
    STEP_WELCOME = 0,
    STEP_COM_PORT = 1,
    STEP_DETECT = 2,
    STEP_NOT_FOUND = 3,
    STEP_HARDWARE = 4,
    STEP_VIDEO_OPTIONS = 5,
    STEP_COMPONENTS = 6,
    STEP_FIRST_UPGRADE = 7,
    STEP_LAST_UPGRADE = 17,
    STEP_FINISHED = 18,
    // An earlier upgrade that did not finish: reached only from the
    // detection, never by passing forward.
    STEP_RESUME = 19,
    STEP_COUNT = 20,
    STEP_NEXT = 20,
    STEP_PREVIOUS = 21
};

// The class names of the wizard's steps, in order: index i is step i. The
// wizard and the terminal front end both create steps from it by name.
const wxArrayString& StepClassNames();

// The module an engine step programs (a module index), -1 for a step that
// programs none.
int StepModule(int stepIndex);
// The modules of this pass in the order their steps run: those whose engine
// step is needed now and those whose step has left a result already.
std::vector<int> ModulePlan(CUpgradeSetup& setup);

class CUpgradeStep : public wxObject, public wxThread
{
public:
    CUpgradeStep();
    ~CUpgradeStep() override;

    virtual bool IsNeeded();
    // The page, a child of parent (the dialog); the dialog owns it.
    virtual wxWindow* CreatePanel(wxWindow* parent) = 0;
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

    // Value of the unit's "key=value" reply, empty when none came (or no
    // port is open).
    wxString Query(const wxString& key, unsigned budgetMs = 500);

    CUpgradeSetup* setup = nullptr;
    // Set by the dialog (or a test) right after setup, before CreatePanel.
    CStepView* view = nullptr;
    // The page CreatePanel returned, for steps that address it.
    wxWindow* panel = nullptr;
    int finishTarget = -1;

    wxDECLARE_ABSTRACT_CLASS(CUpgradeStep);
};
