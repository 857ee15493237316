// Step 19, reached only from the detection: an earlier upgrade of this
// unit's main controller did not finish. The page says whose, from when,
// which settings file and what is left (see Resume.h), and offers to finish
// it now or to leave it for the next time.
#include "gui/WizardSteps.h"
#include "core/UpgradeStep.h"
#include "gui/PageText.h"
#include "gui/Pages.h"
#include "core/Resume.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

ResumePanel::ResumePanel(wxWindow* parent, CUpgradeSetup* setup) : setup(setup)
{
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    message = NewPageText(this, UnfinishedText(*setup), "ID_RESUME_TEXT");
    finishNow = new wxRadioButton(this, wxID_ANY, _("Finish it now (recommended)"), wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP, wxDefaultValidator, "ID_RESUME_NOW");
    later = new wxRadioButton(this, wxID_ANY, _("Leave it for the next time and go on"), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, "ID_RESUME_LATER");
    const bool canFinish = CanFinishHere(*setup);
    finishNow->Enable(canFinish);
    (canFinish ? finishNow : later)->SetValue(true);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(message, 0, wxALL | wxEXPAND, 5);
    sizer->AddSpacer(10);
    sizer->Add(finishNow, 0, wxALL, 5);
    sizer->Add(later, 0, wxALL, 5);
    sizer->AddStretchSpacer(1);
    SetSizer(sizer);
    sizer->Fit(this);
}

class CResumeStep : public CUpgradeStep
{
public:
    bool IsNeeded() override { return setup->found.unfinished.has_value(); }

    wxWindow* CreatePanel(wxWindow* parent) override
    {
        page = new ResumePanel(parent, setup);
        panel = page;
        return page;
    }

    bool CanGoPrevious() override { return true; }
    bool CanGoNext() override { return true; }
    int GetPreviousStep() override { return STEP_COM_PORT; }

    int GetNextStep() override
    {
        if (!page->finishNow->GetValue())
        {
            LeaveForNextTime(*setup);
            return STEP_HARDWARE;
        }
        if (const qwj::Outcome chosen = ChooseToFinish(*setup); !chosen)
        {
            wxMessageBox(chosen.Reason(), _("Cannot Finish"), wxOK | wxICON_ERROR, page);
            return STEP_RESUME;
        }
        return HardwareToChoose(*setup) ? STEP_HARDWARE : STEP_FIRST_UPGRADE;
    }

private:
    ResumePanel* page = nullptr;
};

std::unique_ptr<CUpgradeStep> MakeResumeStep()
{
    return std::make_unique<CResumeStep>();
}
