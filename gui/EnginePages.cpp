// The wizard's pages for the engine steps, made from their rows: the engines
// themselves know no window.
#include "gui/WizardSteps.h"

#include "gui/GaugeEx.h"
#include "core/UpgradeSetup.h"
#include "gui/SimplePanel.h"
#include "gui/VelmoPanel.h"
#include "gui/WrappingText.h"
#include "engines/VelmoStep.h"
#include "core/flow/StepRunner.h"

#include <wx/intl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <vector>

namespace {

// Which module of how many the step programs, and what the person must not
// do meanwhile.
wxString Banner(CUpgradeStep& step, const CStepRunner& runner)
{
    const wxString keepOn = _("Keep the unit switched on and connected until the end.");
    if (!step.setup)
        return keepOn;
    const int module = step.Module();
    const std::vector<int> plan = runner.ModulePlan();
    const auto at = std::find(plan.begin(), plan.end(), module);
    if (at == plan.end())
        return keepOn;
    return wxString::Format(_("Module %d of %d: %s."), int(at - plan.begin()) + 1, int(plan.size()),
                            step.setup->plan.targetBuild.GetModuleName(module)) +
           " " + keepOn;
}

} // namespace

wxWindow* MakeEnginePage(wxWindow* parent, CUpgradeStep& step, const CStepRunner& runner)
{
    if (step.row && step.row->page == PageKind::Network)
    {
        // The dialog deletes the step and then its page, handling no event
        // in between, so a click always finds the step.
        auto* velmo = dynamic_cast<CUpgradeVelmoStep*>(&step);
        auto* page = new VelmoPanel(parent, [velmo] {
            if (velmo)
                velmo->Press();
        });
        page->text->SetLabel(wxString());
        page->text->Show();
        page->ShowBanner(Banner(step, runner));
        page->gauge->Show();
        return page;
    }
    auto* page = new SimplePanel(parent);
    page->label->SetLabel(step.row ? step.row->Heading() : wxString());
    page->label->Show();
    page->ShowBanner(Banner(step, runner));
    page->gauge->Show();
    return page;
}
