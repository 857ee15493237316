/*
 * Gives the base step its defaults and its page operations. By default a step has no work, moves
 * to the relative next or previous target and allows neither button. Each page operation forwards
 * to the attached view, and does nothing when there is none. Delay and Query reach the unit
 * through the setup record. Without a record, Delay waits in real time and Query answers empty.
 */
#include "core/UpgradeStep.h"

#include "core/UpgradeSetup.h"
#include "link/ComPort.h"

#include <wx/defs.h>
#include <wx/intl.h>

// The thread is joinable, so its owner waits for Entry to end and then deletes the step itself.
CUpgradeStep::CUpgradeStep() : wxThread(wxTHREAD_JOINABLE) {}

CUpgradeStep::~CUpgradeStep() = default;

wxString CStepRow::Heading() const
{
    // A null heading gives an empty string instead of a translation lookup.
    return heading ? wxGetTranslation(heading) : wxString();
}

wxString CStepRow::RetryName() const
{
    return retryName ? wxGetTranslation(retryName) : wxString();
}

bool CUpgradeStep::IsNeeded()
{
    return true;
}

wxWindow* CUpgradeStep::CreatePanel(wxWindow*)
{
    return nullptr;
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
    // Without a view nobody can answer, so the question counts as cancelled.
    return view ? view->Ask(text, caption, style) : wxCANCEL;
}

void CUpgradeStep::Finish(int target)
{
    // The target is stored before the view is told, so GetFinishTarget already holds it when the
    // dialog reacts.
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
    if (!setup || !setup->port || !setup->port->IsOpen())
        return wxString();
    return QueryUnit(*setup->port, key, budgetMs);
}
