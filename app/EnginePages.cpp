// The wizard's pages for the engine steps, installed as the engines' page
// maker when the program starts: the engines themselves know no window.
#include "app/GaugeEx.h"
#include "app/SimplePanel.h"
#include "engines/EnginePage.h"

#include <wx/stattext.h>

namespace {

wxWindow* MakePage(wxWindow* parent, CUpgradeStep&, EnginePageKind, const wxString& heading)
{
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
