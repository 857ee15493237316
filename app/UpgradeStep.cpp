/*
 * Gives every wizard step its default answers and its page operations, and maps step indices to
 * class names and modules. Each page operation forwards to the attached CStepView and does nothing
 * while view is null. ModulePlan creates throwaway steps by class name only to ask whether they
 * are needed.
 */
#include "app/UpgradeStep.h"

#include "app/UpgradeSetup.h"
#include "link/ComPort.h"

#include <algorithm>
#include <memory>

#include <wx/defs.h>

wxIMPLEMENT_ABSTRACT_CLASS(CUpgradeStep, wxObject);

// Joinable: the thread does not delete this object when Entry returns, so its owner must Wait on
// it and delete it.
CUpgradeStep::CUpgradeStep() : wxThread(wxTHREAD_JOINABLE) {}

CUpgradeStep::~CUpgradeStep() = default;

bool CUpgradeStep::IsNeeded()
{
    return true;
}

wxThread::ExitCode CUpgradeStep::Entry()
{
    return 0;
}

int CUpgradeStep::GetFinishTarget()
{
    return finishTarget;
}

int CUpgradeStep::GetNextStep()
{
    return STEP_NEXT;
}

int CUpgradeStep::GetPreviousStep()
{
    return STEP_PREVIOUS;
}

bool CUpgradeStep::CanGoPrevious()
{
    return false;
}

bool CUpgradeStep::CanGoNext()
{
    return false;
}

bool CUpgradeStep::DoUpgrade()
{
    return false;
}

void CUpgradeStep::SetPanelLabel(const wxString& text)
{
    if (view)
        view->SetStatus(text);
}

void CUpgradeStep::SetPanelDetail(const wxString& text)
{
    if (view)
        view->SetDetail(text);
}

void CUpgradeStep::SetGauge(int percent)
{
    if (view)
        view->SetProgress(percent, 0);
}

void CUpgradeStep::AnimateGauge(int percent, int milliseconds)
{
    if (view)
        view->SetProgress(percent, milliseconds);
}

void CUpgradeStep::LayoutPanel()
{
    if (view)
        view->Relayout();
}

void CUpgradeStep::SetPanelButton(const wxString& label, bool enabled)
{
    if (view)
        view->SetButton(label, enabled);
}

void CUpgradeStep::SetSegments(const double* fractions, unsigned count)
{
    // Copied here: the caller's array may be gone before the GUI applies it.
    if (view)
        view->SetSegments(std::vector<double>(fractions, fractions + count));
}

void CUpgradeStep::SelectSegment(int index)
{
    if (view)
        view->SelectSegment(index);
}

void CUpgradeStep::SetTransfer(uint64_t bytes)
{
    if (view)
        view->SetTransfer(bytes);
}

int CUpgradeStep::Ask(const wxString& text, const wxString& caption, long style)
{
    // With no view nobody can answer, so the question counts as cancelled.
    return view ? view->Ask(text, caption, style) : wxCANCEL;
}

void CUpgradeStep::Finish(int target)
{
    // finishTarget is stored before the event is queued, so the dialog finds the new value when it
    // handles that event and calls GetFinishTarget.
    finishTarget = target;
    if (view)
        view->StepFinished();
}

void CUpgradeStep::Delay(unsigned ms) const
{
    (setup ? setup->time : qwj::CTimeBase::RealTime()).Pause(ms);
}

wxString CUpgradeStep::Query(const wxString& key, unsigned budgetMs)
{
    // A missing setup, a missing port and a closed port also give an empty string, so callers
    // cannot tell them apart from a unit that did not answer.
    if (!setup || !setup->port || !setup->port->IsOpen())
        return wxString();
    return QueryUnit(*setup->port, key, budgetMs);
}

const wxArrayString& StepClassNames()
{
    static const wxArrayString names = [] {
        // The order must match StepTarget: index 7 is CUpgradeMCUStep (STEP_FIRST_UPGRADE) and
        // index 18 is CFinishedStep.
        const char* const list[STEP_COUNT] = {"CWelcomeStep",       "CComPortStep",        "CDetectStep",
                                              "CNotFoundStep",      "CSelectHardwareStep", "CSelectHX904LConfigStep",
                                              "CSelectUpgradeStep", "CUpgradeMCUStep",     "CUpgradeDSPBootStep",
                                              "CUpgradeDSPStep",    "CUpgradeDX740Step",   "CUpgradeHX904Step",
                                              "CUpgradeHX904LStep", "CUpgradeKD570Step",   "CUpgradeVelmoStep",
                                              "CUpgradeVXP1Step",   "CUpgradeVXP2Step",    "CUpgradeUARTStep",
                                              "CFinishedStep",      "CResumeStep"};
        wxArrayString a;
        for (const char* name : list)
            a.push_back(name);
        return a;
    }();
    return names;
}

int StepModule(int stepIndex)
{
    // One entry per engine step, counted from STEP_FIRST_UPGRADE. For example, step 9
    // (CUpgradeDSPStep) reads entry 2, MODULE_DSP.
    static const int modules[STEP_LAST_UPGRADE - STEP_FIRST_UPGRADE + 1] = {
        MODULE_MAIN,  // CUpgradeMCUStep
        MODULE_DSP,   // CUpgradeDSPBootStep
        MODULE_DSP,   // CUpgradeDSPStep
        MODULE_DSP,   // CUpgradeDX740Step
        MODULE_VIDEO, // CUpgradeHX904Step
        MODULE_VIDEO, // CUpgradeHX904LStep
        MODULE_VIDEO, // CUpgradeKD570Step
        MODULE_VELMO, // CUpgradeVelmoStep
        MODULE_VIDEO, // CUpgradeVXP1Step
        MODULE_VXP,   // CUpgradeVXP2Step
        MODULE_UART,  // CUpgradeUARTStep
    };
    if (stepIndex < STEP_FIRST_UPGRADE || stepIndex > STEP_LAST_UPGRADE)
        return -1;
    return modules[stepIndex - STEP_FIRST_UPGRADE];
}

std::vector<int> ModulePlan(CUpgradeSetup& setup)
{
    std::vector<int> plan;
    const wxArrayString& names = StepClassNames();
    for (int index = STEP_FIRST_UPGRADE; index <= STEP_LAST_UPGRADE; ++index)
    {
        const int module = StepModule(index);
        // A module already placed is not asked again. A module whose earlier step was not needed
        // is still tried through its later steps; DSP, for example, is tried through its boot, DSP
        // and DX740 steps.
        if (std::find(plan.begin(), plan.end(), module) != plan.end())
            continue;
        // A module that already has a result stays in the plan even when none of its steps is
        // needed any more.
        bool counts = !setup.results[module].empty();
        if (!counts)
        {
            // The step is created with setup attached but no view. If the name yields no
            // CUpgradeStep, the module is left out unless it already has a result.
            std::unique_ptr<wxObject> object(wxCreateDynamicObject(names[index]));
            auto* step = dynamic_cast<CUpgradeStep*>(object.get());
            if (step)
            {
                step->setup = &setup;
                counts = step->IsNeeded();
            }
        }
        if (counts)
            plan.push_back(module);
    }
    return plan;
}
