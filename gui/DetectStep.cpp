// Step 2: finds the unit and reads what it is (see CUnitDetection); the
// page shows where the search stands.
#include "gui/WizardSteps.h"
#include "gui/GaugeEx.h"
#include "gui/SimplePanel.h"
#include "core/UpgradeStep.h"
#include "core/UnitDetection.h"

#include <wx/intl.h>
#include <wx/stattext.h>

class CDetectStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow* parent) override
    {
        auto* page = new SimplePanel(parent);
        wxString text = _("Looking for <MODEL>...");
        text.Replace("<MODEL>", "QWJ2");
        page->text->SetLabel(text);
        page->text->Show();
        page->status = page->text;
        page->gauge->Show();
        panel = page;
        return page;
    }

    ExitCode Entry() override
    {
        CUnitDetection detection(*this);
        Finish(detection.Run());
        return 0;
    }
};

std::unique_ptr<CUpgradeStep> MakeDetectStep()
{
    return std::make_unique<CDetectStep>();
}
