// Step 2: finds the unit and reads what it is (see CUnitDetection); the
// page shows where the search stands.
#include "app/GaugeEx.h"
#include "app/SimplePanel.h"
#include "app/UpgradeStep.h"
#include "steps/UnitDetection.h"

#include <wx/intl.h>
#include <wx/stattext.h>

class CDetectStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow* parent) override
    {
        page = new SimplePanel(parent);
        wxString text = _("Looking for <MODEL>...");
        text.Replace("<MODEL>", "QWJ2");
        page->text->SetLabel(text);
        page->text->Show();
        page->gauge->Show();
        panel = page;
        return page;
    }

    ExitCode Entry() override
    {
        CUnitDetection detection(*this, page, page ? page->text : nullptr, page ? page->gauge : nullptr);
        Finish(detection.Run());
        return 0;
    }

private:
    SimplePanel* page = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CDetectStep);
};

wxIMPLEMENT_DYNAMIC_CLASS(CDetectStep, CUpgradeStep);
