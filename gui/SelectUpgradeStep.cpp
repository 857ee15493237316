// Step 6: the modules this hardware has, with the unit's and this program's
// versions; the out-of-date ones are ticked. Skipped for a unit in its boot
// loader or in recovery, and when the hardware word changed: the main
// controller comes first then.
#include "gui/WizardSteps.h"
#include "core/UpgradeStep.h"
#include "gui/PageText.h"
#include "gui/Pages.h"
#include "core/Selection.h"

#include <wx/checkbox.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// Window names and the untranslated label for one module row; the label is translated when the row
// is built.
struct RowNames
{
    const char* name;
    const char* label;
    const char* detected;
    const char* latest;
    const char* load;
};

// By module index.
const RowNames kRowNames[MODULE_COUNT] = {
    {"ID_MAIN_NAME", "Main", "ID_MAIN_DETECTED", "ID_MAIN_LATEST", "ID_MAIN_LOAD"},
    {"ID_LCD_NAME", "LCD", "ID_LCD_DETECTED", "ID_LCD_LATEST", "ID_LCD_LOAD"},
    {"ID_DSP_NAME", "DSP", "ID_DSP_DETECTED", "ID_DSP_LATEST", "ID_DSP_LOAD"},
    {"ID_VIDEO_NAME_1", "Video 1", "ID_VIDEO_DETECTED_1", "ID_VIDEO_LATEST_1", "ID_VIDEO_LOAD_1"},
    {"ID_VIDEO_NAME_2", "Video 2", "ID_VIDEO_DETECTED_2", "ID_STATICTEXT17", "ID_VIDEO_LOAD_2"},
    {"ID_VELMO_NAME", "Velmo/OSD", "ID_VELMO_DETECTED", "ID_VELMO_LATEST", "ID_VELMO_LOAD"},
    {"ID_UART_NAME", "UART", "ID_UART_DETECTED", "ID_UART_LATEST", "ID_UART_LOAD"},
};

// The footnote is kept this narrow, whatever the page's width.
constexpr int kFootnoteWidth = 500;

} // namespace

// Builds a header row, then four widgets for every module, hidden or not, so each array stays
// indexed by module number. Rows that are not shown, and all rows when there is no main image, are
// hidden.
SelectUpgradePanel::SelectUpgradePanel(wxWindow* parent, CUpgradeSetup* setup, bool noMainImage) : setup(setup)
{
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);

    message = NewPageText(this,
                          _("Please select the firmware components you wish to load.\n\nBy default, "
                            "only items which are not detected as already being the latest version are "
                            "selected."),
                          "ID_STATICTEXT1");

    // Four columns: the sizer fills row by row, so each header and each module's four widgets must
    // be added in exactly this order.
    auto* grid = new wxFlexGridSizer(4);
    const wxFont bold(wxFontInfo().Family(wxFONTFAMILY_SWISS).Bold());
    const char* const headerNames[4] = {"ID_STATICTEXT11", "ID_STATICTEXT5", "ID_STATICTEXT6", "ID_STATICTEXT7"};
    const wxString headerLabels[4] = {_("Firmware"), _("Detected Version"), _("Latest Version"), _("Load?")};
    auto add = [grid](wxWindow* window) { grid->Add(window, 0, wxALL | wxALIGN_CENTER, 5); };
    for (int i = 0; i < 4; ++i)
    {
        headers[i] =
            new wxStaticText(this, wxID_ANY, headerLabels[i], wxDefaultPosition, wxDefaultSize, 0, headerNames[i]);
        headers[i]->SetFont(bold);
        add(headers[i]);
    }

    const ComponentRows rows = GetComponentRows(*setup);
    for (int module = 0; module < MODULE_COUNT; ++module)
    {
        const RowNames& n = kRowNames[module];
        names[module] =
            new wxStaticText(this, wxID_ANY, wxGetTranslation(n.label), wxDefaultPosition, wxDefaultSize, 0, n.name);
        detected[module] =
            new wxStaticText(this, wxID_ANY, _("Label"), wxDefaultPosition, wxDefaultSize, 0, n.detected);
        latest[module] = new wxStaticText(this, wxID_ANY, _("Label"), wxDefaultPosition, wxDefaultSize, 0, n.latest);
        load[module] = new wxCheckBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                      wxDefaultValidator, n.load);
        add(names[module]);
        add(detected[module]);
        add(latest[module]);
        add(load[module]);

        const ComponentRow& row = rows[module];
        // With no main image every row is hidden, so nothing can be ticked and the page only
        // explains.
        if (row.shown && !noMainImage)
        {
            names[module]->SetLabel(row.name);
            detected[module]->SetLabel(row.detected);
            latest[module]->SetLabel(row.latest);
            load[module]->SetValue(row.ticked);
        }
        else
        {
            names[module]->Hide();
            detected[module]->Hide();
            latest[module]->Hide();
            load[module]->Hide();
        }
    }

    footnote = NewPageText(this,
                           _("*To perform a Velmo/OSD upgrade you must have a Velmo USB stick image or "
                             "the Velmo card must be connected to the Internet."),
                           "ID_STATICTEXT2", 10, kFootnoteWidth);
    // Shown only when the Velmo row is.
    footnote->Show(rows[MODULE_VELMO].shown && !noMainImage);

    if (noMainImage)
    {
        wxString text;
        // An empty build means the hardware was never reported, rather than that no image matches
        // it.
        if (setup->plan.targetBuild.build.empty())
            text = _("The unit did not report which hardware it has, so this program cannot tell which main "
                     "controller firmware it needs.");
        else
        {
            text = _("This program carries no main controller firmware for the hardware selected (build "
                     "\"<BUILD>\"), so the unit cannot be programmed with it.");
            text.Replace("<BUILD>", setup->plan.targetBuild.build);
        }
        // A unit in recovery has no hardware page: Previous starts again.
        text += setup->found.unitMode == UNIT_RECOVERY ? _("\n\nPress Previous to try again.")
                                                       : _("\n\nPress Previous to check the hardware selection.");
        message->SetLabel(text);
        // With no rows to head, the headers go too, and only the message remains.
        for (wxStaticText* header : headers)
            header->Hide();
    }

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(message, 0, wxALL | wxEXPAND, 5);
    sizer->AddStretchSpacer(1);
    sizer->Add(grid, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    sizer->AddStretchSpacer(1);
    sizer->Add(footnote, 0, wxALL, 5);
    SetSizer(sizer);
    sizer->Fit(this);
}

// A hidden box counts as unticked whatever its value, so with no main image every module reads
// false.
bool SelectUpgradePanel::IsLoadChecked(int module) const
{
    return load[module]->IsShown() && load[module]->GetValue();
}

class CSelectUpgradeStep : public CUpgradeStep
{
public:
    // Works out the decision each time the step is asked, and keeps it for CreatePanel and
    // CanGoNext.
    bool IsNeeded() override
    {
        decision = ConsiderComponents(*setup);
        return decision != ComponentDecision::Skip;
    }

    wxWindow* CreatePanel(wxWindow* parent) override
    {
        page = new SelectUpgradePanel(parent, setup, decision == ComponentDecision::NoMainImage);
        panel = page;
        return page;
    }

    bool CanGoPrevious() override { return true; }
    // With no main image, Next stays disabled and only Previous leads on.
    bool CanGoNext() override { return decision == ComponentDecision::Show; }

    int GetPreviousStep() override { return StepBeforeSelection(*setup); }

    // Writes every module, so hidden rows are stored as not selected.
    int GetNextStep() override
    {
        for (int module = 0; module < MODULE_COUNT; ++module)
            setup->plan.selected[module] = page->IsLoadChecked(module);
        return STEP_NEXT;
    }

private:
    ComponentDecision decision = ComponentDecision::Show;
    SelectUpgradePanel* page = nullptr;
};

std::unique_ptr<CUpgradeStep> MakeSelectUpgradeStep()
{
    return std::make_unique<CSelectUpgradeStep>();
}
