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

// With `unfinishedByPort` set, builds one finish button per offer. Otherwise it builds a single
// finish button, enabled only if CanFinishHere allows it. Chosen later maps the ticked button back
// to its index.
ResumePanel::ResumePanel(wxWindow* parent, CUpgradeSetup* setup) : setup(setup)
{
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    message = NewPageText(this, UnfinishedText(*setup), "ID_RESUME_TEXT");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(message, 0, wxALL | wxEXPAND, 5);
    sizer->AddSpacer(10);
    // Only the first button gets `wxRB_GROUP`; every later one, including "later", gets 0 and so
    // joins the same group.
    long group = wxRB_GROUP;
    if (setup->found.unfinishedByPort)
    {
        // Never guessed: nothing is chosen until the person chooses.
        for (size_t i = 0; i < setup->found.offers.size(); ++i)
        {
            const wxString label = wxString::Format(_("Finish the upgrade of %s"), OfferLine(setup->found.offers[i]));
            finish.push_back(new wxRadioButton(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, group,
                                               wxDefaultValidator, wxString::Format("ID_RESUME_NOW%zu", i + 1)));
            group = 0;
        }
    }
    else
    {
        finish.push_back(new wxRadioButton(this, wxID_ANY, _("Finish it now (recommended)"), wxDefaultPosition,
                                           wxDefaultSize, group, wxDefaultValidator, "ID_RESUME_NOW"));
        group = 0;
        // When finishing cannot happen here, the button stays visible but disabled, and "later"
        // becomes the default below.
        finish.back()->Enable(CanFinishHere(*setup));
    }
    later = new wxRadioButton(this, wxID_ANY,
                              setup->found.unfinishedByPort ? _("None of them: leave them for the next time and go on")
                                                            : _("Leave it for the next time and go on"),
                              wxDefaultPosition, wxDefaultSize, group, wxDefaultValidator, "ID_RESUME_LATER");
    // By port, no offer is preselected; "later" starts ticked. In the single case the finish
    // button starts ticked only if it is enabled.
    const bool offerFirst = !setup->found.unfinishedByPort && finish.front()->IsEnabled();
    (offerFirst ? finish.front() : later)->SetValue(true);
    for (wxRadioButton* button : finish)
        sizer->Add(button, 0, wxALL, 5);
    sizer->Add(later, 0, wxALL, 5);
    sizer->AddStretchSpacer(1);
    SetSizer(sizer);
    sizer->Fit(this);
}

// Gives the index into `finish` of the ticked button, or -1 when "later" is ticked. In the
// single-button case a finish is always 0.
int ResumePanel::Chosen() const
{
    for (size_t i = 0; i < finish.size(); ++i)
        if (finish[i]->GetValue())
            return static_cast<int>(i);
    return -1;
}

class CResumeStep : public CUpgradeStep
{
public:
    // The page appears only while at least one offer exists.
    bool IsNeeded() override { return !setup->found.offers.empty(); }

    wxWindow* CreatePanel(wxWindow* parent) override
    {
        page = new ResumePanel(parent, setup);
        panel = page;
        return page;
    }

    bool CanGoPrevious() override { return true; }
    bool CanGoNext() override { return true; }
    int GetPreviousStep() override { return STEP_COM_PORT; }

    // -1 leaves the work for next time and goes to the hardware page. Otherwise, in the by-port
    // case the chosen offer is recorded first, because ChooseToFinish works on it. A failure shows
    // its reason and stays here. Success goes to the hardware page when HardwareToChoose says so,
    // else straight to the first upgrade.
    int GetNextStep() override
    {
        const int chosen = page->Chosen();
        if (chosen < 0)
        {
            LeaveForNextTime(*setup);
            return STEP_HARDWARE;
        }
        if (setup->found.unfinishedByPort)
            ChooseOffer(*setup, static_cast<size_t>(chosen));
        if (const qwj::Outcome finishing = ChooseToFinish(*setup); !finishing)
        {
            wxMessageBox(finishing.Reason(), _("Cannot Finish"), wxOK | wxICON_ERROR, page);
            // Returning this step's own number keeps the person on this page to choose again.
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
