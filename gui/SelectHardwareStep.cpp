// Step 4: the hardware the unit reported, as choices to confirm or correct;
// for a unit in its boot loader also the model.
#include "gui/WizardSteps.h"
#include "core/UpgradeStep.h"
#include "gui/PageText.h"
#include "gui/Pages.h"
#include "core/Selection.h"

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdint>

namespace {

// Refills a choice with the entries GetChoiceEntries picks for the row, each
// carrying its option index as client data.
void FillChoice(wxItemContainer* control, const CBuildInfo& build, int row)
{
    // GetChoiceEntries is given the current text, so it can pick a selection for the refilled
    // list. Each option index rides as client data cast through intptr_t, and SelectedOption
    // undoes that cast.
    const ChoiceEntries entries = build.GetChoiceEntries(row, control->GetStringSelection());
    control->Clear();
    for (size_t i = 0; i < entries.names.size(); ++i)
        control->Append(entries.names[i], reinterpret_cast<void*>(intptr_t(entries.indices[i])));
    // A negative selection leaves nothing chosen, and SelectedOption then gives -1 for this row.
    if (entries.selection >= 0)
        control->SetSelection(entries.selection);
}

} // namespace

// Builds every row, including ones that are later hidden, then fills them from the target build.
// The model row is shown only for a unit not in normal mode.
SelectHardwarePanel::SelectHardwarePanel(wxWindow* parent, CUpgradeSetup* setup) : setup(setup)
{
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    CBuildInfo& target = setup->plan.targetBuild;

    message = NewPageText(this, _("Label"), "ID_STATICTEXT1");
    auto* grid = new wxFlexGridSizer(2);
    // Writes the new widgets into the member pointers passed by reference, in grid order: label,
    // then choice.
    auto addRow = [this, grid](int row, const char* textName, const char* choiceName, wxStaticText*& text,
                               wxChoice*& choice) {
        text = new wxStaticText(this, wxID_ANY, CBuildInfo::GetOptionLabel(row), wxDefaultPosition, wxDefaultSize, 0,
                                textName);
        choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                              choiceName);
        grid->Add(text, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        grid->Add(choice, 1, wxALL | wxEXPAND, 5);
    };
    addRow(ROW_MODEL, "ID_MODEL_TEXT", "ID_MODEL_CHOICE", modelText, modelChoice);
    addRow(ROW_REVISION, "ID_REVISION_TEXT", "ID_REVISION_CHOICE", revisionText, revisionChoice);
    addRow(ROW_DSP_BOARD, "ID_DSP_TEXT", "ID_DSP_CHOICE", dspText, dspChoice);
    addRow(ROW_VIDEO_BOARD, "ID_VIDEO_TEXT", "ID_VIDEO_CHOICE", videoText, videoChoice);
    addRow(ROW_TUNER, "ID_TUNER_TEXT", "ID_TUNER_CHOICE", tunerText, tunerChoice);
    // The audio row has no row constant, so it is built by hand; it is hidden below and never
    // filled.
    audioText =
        new wxStaticText(this, wxID_ANY, _("Stereo Audio Board"), wxDefaultPosition, wxDefaultSize, 0, "ID_AUDIO_TEXT");
    audioChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                               "ID_AUDIO_CHOICE");
    grid->Add(audioText, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(audioChoice, 1, wxALL | wxEXPAND, 5);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(message, 0, wxALL | wxEXPAND, 5);
    sizer->AddStretchSpacer(1);
    sizer->Add(grid, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    sizer->AddStretchSpacer(1);
    SetSizer(sizer);

    // A model change refills every dependent row, and a revision change refills only the tuner
    // row.
    modelChoice->Bind(wxEVT_CHOICE, &SelectHardwarePanel::OnModelChanged, this);
    revisionChoice->Bind(wxEVT_CHOICE, &SelectHardwarePanel::OnRevisionChanged, this);

    // Any mode other than `UNIT_NORMAL` counts here, not only the boot loader.
    const bool bootLoader = setup->found.unitMode != UNIT_NORMAL;
    if (bootLoader)
    {
        message->SetLabel(_("A unit was found in recovery mode.\n\nPlease select the correct model and "
                            "hardware components below and then press Next to attempt to recover the unit."));
        // Set before the rows are filled, so every row's entries are those of this model.
        target.SetModel("R440"); // the most common model
    }
    else
    {
        // When the unit did not say, the choices are a guess from whatever did
        // answer, and nothing is "already selected" for a software update.
        wxString text = setup->found.hardwareGuessed
                            ? _("The unit did not report which hardware it has, so the choices below are only a "
                                "guess.\n\nPlease make sure the correct hardware components of your <MODEL> are "
                                "selected below and then press Next to continue.")
                            : _("Please make sure the correct hardware components of your <MODEL> are selected "
                                "below and then press Next to continue.\n\nIf you are only performing a software "
                                "update, the correct values should already be selected by default.");
        // The translated text must keep the `<MODEL>` placeholder for this to insert the reported
        // model.
        text.Replace("<MODEL>", setup->found.unitBuild.model);
        message->SetLabel(text);
        // A normal unit's model is the reported one and is not offered for change.
        modelText->Hide();
        modelChoice->Hide();
    }

    // The model must already be set on the target before these fills, since each row's entries
    // depend on it.
    FillChoice(modelChoice, target, ROW_MODEL);
    FillChoice(revisionChoice, target, ROW_REVISION);
    FillChoice(dspChoice, target, ROW_DSP_BOARD);
    FillChoice(videoChoice, target, ROW_VIDEO_BOARD);
    FillChoice(tunerChoice, target, ROW_TUNER);
    // Selected by text after filling, because FillChoice alone may have picked another entry.
    if (bootLoader)
        modelChoice->SetStringSelection("R440");

    // No model has revisions, and the audio board is never asked for.
    revisionText->Hide();
    revisionChoice->Hide();
    audioText->Hide();
    audioChoice->Hide();
    sizer->Fit(this);
}

// Returns -1 when nothing is selected, else the option index stored by FillChoice, not the item's
// position.
int SelectHardwarePanel::SelectedOption(const wxChoice* choice)
{
    const int item = choice->GetSelection();
    if (item == wxNOT_FOUND)
        return -1;
    return static_cast<int>(reinterpret_cast<intptr_t>(choice->GetClientData(item)));
}

void SelectHardwarePanel::OnModelChanged(wxCommandEvent&)
{
    // Only a unit in recovery or its boot loader can change the model; the handler ignores events
    // otherwise.
    if (setup->found.unitMode == UNIT_NORMAL)
        return;
    CBuildInfo& target = setup->plan.targetBuild;
    // Sets the target's model first, since every following fill reads it. Layout is needed because
    // the refilled choices can change width.
    target.SetModel(CBuildInfo::GetOptionName(ROW_MODEL, SelectedOption(modelChoice)));
    FillChoice(revisionChoice, target, ROW_REVISION);
    FillChoice(dspChoice, target, ROW_DSP_BOARD);
    FillChoice(videoChoice, target, ROW_VIDEO_BOARD);
    FillChoice(tunerChoice, target, ROW_TUNER);
    Layout();
}

void SelectHardwarePanel::OnRevisionChanged(wxCommandEvent&)
{
    setup->plan.targetBuild.SetRevision(SelectedOption(revisionChoice));
    FillChoice(tunerChoice, setup->plan.targetBuild, ROW_TUNER);
}

class CSelectHardwareStep : public CUpgradeStep
{
public:
    // Skipped when settings come from files or the unit is in recovery, which has no hardware
    // page.
    bool IsNeeded() override { return !setup->options.fromFiles && setup->found.unitMode != UNIT_RECOVERY; }

    wxWindow* CreatePanel(wxWindow* parent) override
    {
        page = new SelectHardwarePanel(parent, setup);
        panel = page;
        return page;
    }

    bool CanGoPrevious() override { return true; }
    bool CanGoNext() override { return true; }
    int GetPreviousStep() override { return STEP_COM_PORT; }

    int GetNextStep() override
    {
        // Passes the model name and three option indices, each -1 when its row has nothing
        // selected. Revision and audio are not passed.
        ApplyHardwareSelection(
            *setup, CBuildInfo::GetOptionName(ROW_MODEL, SelectHardwarePanel::SelectedOption(page->modelChoice)),
            SelectHardwarePanel::SelectedOption(page->dspChoice),
            SelectHardwarePanel::SelectedOption(page->videoChoice),
            SelectHardwarePanel::SelectedOption(page->tunerChoice));
        return STEP_NEXT;
    }

private:
    SelectHardwarePanel* page = nullptr;
};

std::unique_ptr<CUpgradeStep> MakeSelectHardwareStep()
{
    return std::make_unique<CSelectHardwareStep>();
}
