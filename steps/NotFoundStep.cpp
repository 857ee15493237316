// Step 3: no unit answered. Only Previous, back to the COM port page.
#include "app/SimplePanel.h"
#include "app/UpgradeSetup.h"
#include "app/UpgradeStep.h"

#include <wx/intl.h>
#include <wx/stattext.h>

class CNotFoundStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow* parent) override
    {
        auto* page = new SimplePanel(parent);
        wxString text = _("No <MODEL> was found.\n\nPlease double check the connection to the PC and the COM "
                          "port selection.  Using the power switch at the back of the unit, turn off the "
                          "power, wait at least 5 seconds, turn the power back on, and then wait at least "
                          "another 5 seconds.\n\n");
        // The usual first-run trouble on Linux: the account may not open
        // serial ports at all.
        if (setup->portsDenied)
            text += _("You do not have permission to open the serial port: your user account must be a "
                      "member of the \"dialout\" group (then log out and back in).\n\n");
        text += _("Press the previous button to retry.\n");
        text.Replace("<MODEL>", "QWJ2");
        page->label->SetLabel(text);
        page->label->Show();
        panel = page;
        return page;
    }

    int GetPreviousStep() override { return STEP_COM_PORT; }
    bool CanGoPrevious() override { return true; }

    wxDECLARE_DYNAMIC_CLASS(CNotFoundStep);
};

wxIMPLEMENT_DYNAMIC_CLASS(CNotFoundStep, CUpgradeStep);
