// Step 1: how to connect the unit, and which port to use ("Auto Detect"
// tries them all). Passed by when "-com" named the port.
#include "gui/WizardSteps.h"
#include "core/UpgradeStep.h"
#include "gui/PageText.h"
#include "gui/Pages.h"
#include "core/PortList.h"

#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_CLASS(ComPortPanel, wxPanel);
wxBEGIN_EVENT_TABLE(ComPortPanel, wxPanel) wxEND_EVENT_TABLE()

    ComPortPanel::ComPortPanel(wxWindow* parent, CUpgradeSetup* setup)
    : setup(setup)
{
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);

    wxString text = _("Please make sure the <MODEL> is plugged into an AC outlet and the power switch at "
                      "the back of the unit is turned on.\n\nConnect the PC to the RS232 port of the "
                      "<MODEL> using a straight through serial cable. Select the corresponding COM port "
                      "below and press Next to continue.");
    text.Replace("<MODEL>", "QWJ2");
    message = NewPageText(this, _("Label"), "ID_STATICTEXT1");
    message->SetLabel(text);
    portLabel = new wxStaticText(this, wxID_ANY, _("COM Port"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2");

    wxArrayString entries;
    entries.Add(_("Auto Detect"));
    for (const wxString& port : ListSerialPorts(setup->portSource))
        entries.Add(port);
    portField = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, entries, wxCB_DROPDOWN,
                               wxDefaultValidator, "ID_COMPORT");
    portField->SetSelection(0);
    // Room for a typed device path, not only for "Auto Detect".
    portField->SetMinSize(wxSize(portField->FromDIP(220), -1));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(message, 1, wxALL | wxEXPAND, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(portLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    row->Add(portField, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    sizer->Add(row, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    sizer->AddStretchSpacer(1);
    SetSizer(sizer);
    sizer->Fit(this);
}

class CComPortStep : public CUpgradeStep
{
public:
    bool IsNeeded() override
    {
        if (setup->options.portOption.empty())
            return true;
        // Passed by, this is still the start of a new pass: a hardware change
        // of an earlier pass must not make detection skip its search.
        setup->found.portName = setup->options.portOption;
        setup->plan.configChanged = false;
        return false;
    }

    wxWindow* CreatePanel(wxWindow* parent) override
    {
        page = new ComPortPanel(parent, setup);
        panel = page;
        return page;
    }

    bool CanGoPrevious() override { return true; }
    bool CanGoNext() override { return true; }

    int GetNextStep() override
    {
        // A typed name is used as typed: device paths are case-sensitive.
        if (page->portField->GetSelection() == 0)
            setup->found.portName.clear();
        else
            setup->found.portName = page->portField->GetValue();
        setup->plan.configChanged = false;
        return STEP_NEXT;
    }

private:
    ComPortPanel* page = nullptr;
};

std::unique_ptr<CUpgradeStep> MakeComPortStep()
{
    return std::make_unique<CComPortStep>();
}
