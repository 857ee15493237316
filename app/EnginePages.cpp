// The wizard's pages for the engine steps, installed as the engines' page
// maker when the program starts: the engines themselves know no window.
#include "app/GaugeEx.h"
#include "app/SimplePanel.h"
#include "app/VelmoPanel.h"
#include "app/WrappingText.h"
#include "engines/EnginePage.h"
#include "engines/VelmoStep.h"

#include <wx/stattext.h>

namespace {

wxWindow* MakePage(wxWindow* parent, CUpgradeStep& step, EnginePageKind kind, const wxString& heading)
{
    if (kind == EnginePageKind::Network)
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
        page->gauge->Show();
        return page;
    }
    auto* page = new SimplePanel(parent);
    page->label->SetLabel(heading);
    page->label->Show();
    page->gauge->Show();
    return page;
}

const bool installed = [] {
    SetEnginePageMaker(MakePage);
    return true;
}();

} // namespace
