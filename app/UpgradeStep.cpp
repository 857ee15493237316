#include "app/UpgradeStep.h"

#include "app/UpgradeSetup.h"
#include "link/ComPort.h"

#include <wx/defs.h>

wxIMPLEMENT_ABSTRACT_CLASS(CUpgradeStep, wxObject);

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

void CUpgradeStep::SetPanelLabel(wxWindow* window, const wxString& text)
{
    if (view)
        view->SetLabel(window, text);
}

void CUpgradeStep::SetGauge(wxGaugeEx* gauge, int percent)
{
    if (view)
        view->SetGauge(gauge, percent, 0);
}

void CUpgradeStep::AnimateGauge(wxGaugeEx* gauge, int percent, int milliseconds)
{
    if (view)
        view->SetGauge(gauge, percent, milliseconds);
}

void CUpgradeStep::LayoutPanel(wxWindow* window)
{
    if (view)
        view->Layout(window);
}

void CUpgradeStep::SetSegments(wxGaugeEx* gauge, const double* fractions, unsigned count)
{
    // Copied here: the caller's array may be gone before the GUI applies it.
    if (view)
        view->SetSegments(gauge, std::vector<double>(fractions, fractions + count));
}

void CUpgradeStep::SelectSegment(wxGaugeEx* gauge, int index)
{
    if (view)
        view->SelectSegment(gauge, index);
}

int CUpgradeStep::Ask(wxWindow* parent, const wxString& text, const wxString& caption, long style)
{
    return view ? view->Ask(parent, text, caption, style) : wxCANCEL;
}

void CUpgradeStep::Finish(int target)
{
    finishTarget = target;
    if (view)
        view->StepFinished();
}

wxString CUpgradeStep::Query(const wxString& key, unsigned budgetMs)
{
    if (!setup || !setup->port || !setup->port->IsOpen())
        return wxString();
    return QueryUnit(*setup->port, key, budgetMs);
}
