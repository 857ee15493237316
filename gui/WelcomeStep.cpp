// Step 0: what the program is for. Passed by with "-auto" or when modules
// come from files.
#include "gui/WizardSteps.h"
#include "gui/SimplePanel.h"
#include "core/UpgradeSetup.h"
#include "core/UpgradeStep.h"

#include <wx/intl.h>
#include <wx/stattext.h>

// The first page, which only shows text and lets the user go on.
class CWelcomeStep : public CUpgradeStep
{
public:
    // The page is shown only when neither auto mode nor modules from files is set; either one
    // skips it.
    bool IsNeeded() override { return !setup->options.autoMode && !setup->options.fromFiles; }

    wxWindow* CreatePanel(wxWindow* parent) override
    {
        auto* page = new SimplePanel(parent);
        wxString text = _("Welcome to the <MODEL> firmware loader application.");
        text += _("\n\nThis program is used to upgrade the <MODEL> firmware or to load the correct "
                  "firmware after installing an ZRM upgrade.");
        text += _("\n\nIt is recommended that speakers and other outputs are disconnected while "
                  "performing an upgrade.\n\nPlease press Next to continue.");
        // The placeholder is replaced after the three translated parts are joined, so every
        // occurrence in them becomes the model name.
        text.Replace("<MODEL>", "QWJ2");
        page->label->SetLabel(text);
        page->label->Show();
        panel = page;
        return page;
    }

    // There is nothing to choose on this page, so Next is always allowed.
    bool CanGoNext() override { return true; }
};

std::unique_ptr<CUpgradeStep> MakeWelcomeStep()
{
    return std::make_unique<CWelcomeStep>();
}
