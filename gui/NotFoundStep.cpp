// Step 3: no unit answered. The page says what the search met (ports that
// could not be opened, a model we do not know, a unit that went away) and
// what to check; only Previous, back to the COM port page.
#include "gui/WizardSteps.h"
#include "gui/SimplePanel.h"
#include "core/UpgradeSetup.h"
#include "core/UpgradeStep.h"
#include "core/ProbeText.h"

#include <wx/intl.h>
#include <wx/stattext.h>

namespace {

wxString NotFoundText(const CProbeReport& probe)
{
    wxString text = _("No <MODEL> was found.\n\n");
    for (const CProbeReport::Entry& entry : probe.unopened)
        text += UnopenedPortText(entry) + "\n\n";
    for (const CProbeReport::Entry& entry : probe.unknownModels)
        text += UnknownModelText(entry) + "\n\n";
    for (const CProbeReport::Entry& entry : probe.lost)
        text += LostUnitText(entry) + "\n\n";
    // Cable and power are worth checking only where a port did open; when
    // none did, the reasons above are the whole story.
    if (probe.opened > 0 || probe.unopened.empty())
        text += _("Please double check the connection to the PC and the COM port selection.  Using the power "
                  "switch at the back of the unit, turn off the power, wait at least 5 seconds, turn the power "
                  "back on, and then wait at least another 5 seconds.\n\n");
    text += _("Press the previous button to retry.\n");
    text.Replace("<MODEL>", "QWJ2");
    return text;
}

} // namespace

class CNotFoundStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow* parent) override
    {
        auto* page = new SimplePanel(parent);
        page->label->SetLabel(NotFoundText(setup->found.probe));
        page->label->Show();
        panel = page;
        return page;
    }

    int GetPreviousStep() override { return STEP_COM_PORT; }
    bool CanGoPrevious() override { return true; }
};

std::unique_ptr<CUpgradeStep> MakeNotFoundStep()
{
    return std::make_unique<CNotFoundStep>();
}
