// Step 5: the optional boards of an HX904L-based video module, stored as
// option bits of the hardware configuration word. Only for KD530, KD550 and
// KD570; for every other board the bits are cleared and the page passed by.
#include "gui/WizardSteps.h"
#include "core/UpgradeStep.h"
#include "gui/PageText.h"
#include "core/Selection.h"

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

class CSelectHX904LConfigStep : public CUpgradeStep
{
public:
    // Besides answering, this clears the target build's video option bits when its video board has
    // none, so a skipped page leaves no stale bits. Settings taken from files are left untouched.
    bool IsNeeded() override
    {
        if (setup->options.fromFiles)
            return false;
        if (HasVideoOptions(setup->plan.targetBuild.videoBoardIndex))
            return true;
        ClearVideoOptions(setup->plan.targetBuild);
        return false;
    }

    wxWindow* CreatePanel(wxWindow* parent) override
    {
        // Read once, when the page is built; each row's starting item comes from VideoOptionItem
        // with this word and a bit position (8, 24, 16).
        const uint32_t word = setup->plan.targetBuild.hardwareConfig;
        auto* page =
            new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(NewPageText(page,
                               _("Please make sure the correct hardware options for the KD550 are selected "
                                 "below and then press Next to continue.\n\nIf you are only performing a "
                                 "software update, the correct values should already be selected by default."),
                               "staticText"),
                   0, wxALL | wxEXPAND, 5);
        sizer->AddStretchSpacer(1);

        auto* grid = new wxFlexGridSizer(2);
        // Adds a label and a two-item choice to the grid. Item 0 is the "none" or original entry
        // and item 1 the named board; GetNextStep relies on this order.
        auto addChoice = [page, grid](const wxString& label, const wxString& first, const wxString& second,
                                      int selection, const char* name) {
            grid->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
            wxArrayString items;
            items.Add(first);
            items.Add(second);
            auto* choice =
                new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, items, 0, wxDefaultValidator, name);
            choice->SetSelection(selection);
            grid->Add(choice, 1, wxALL | wxEXPAND, 5);
            return choice;
        };
        // The board names are not passed through translation; only the first items and labels are.
        analogChoice = addChoice(_("Analog Video Board"), _("Original QWJ2"), "KD550AV", VideoOptionItem(word, 8),
                                 "ID_ANALOG_CHOICE");
        // Boards without mezzanine options get no such rows, and their pointers stay null.
        if (HasMezzanineOptions(setup->plan.targetBuild.videoBoardIndex))
        {
            mezzanine1Choice =
                addChoice(_("Mezzanine 1"), _("None"), "KD550X", VideoOptionItem(word, 24), "ID_MEZZANINE1_CHOICE");
            // JP640 is offered so that a unit that has it keeps bit 16.
            mezzanine2Choice =
                addChoice(_("Mezzanine 2"), _("None"), "JP640", VideoOptionItem(word, 16), "ID_MEZZANINE2_CHOICE");
        }
        sizer->Add(grid, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        sizer->AddStretchSpacer(1);
        page->SetSizer(sizer);
        sizer->Fit(page);
        panel = page;
        return page;
    }

    bool CanGoPrevious() override { return true; }
    bool CanGoNext() override { return true; }
    // The step before depends on the setup, as worked out by StepBeforeSelection.
    int GetPreviousStep() override { return StepBeforeSelection(*setup); }

    // Item 1 means the board is fitted. A null mezzanine pointer reads as not fitted, so those
    // options are stored as absent for boards without mezzanine rows.
    int GetNextStep() override
    {
        VideoOptions options;
        options.analogKD550AV = analogChoice->GetSelection() == 1;
        options.mezzanineKD550X = mezzanine1Choice && mezzanine1Choice->GetSelection() == 1;
        options.mezzanineJP640 = mezzanine2Choice && mezzanine2Choice->GetSelection() == 1;
        StoreVideoOptions(*setup, options);
        return STEP_NEXT;
    }

private:
    wxChoice* analogChoice = nullptr;
    wxChoice* mezzanine1Choice = nullptr;
    wxChoice* mezzanine2Choice = nullptr;
};

std::unique_ptr<CUpgradeStep> MakeSelectHX904LConfigStep()
{
    return std::make_unique<CSelectHX904LConfigStep>();
}
