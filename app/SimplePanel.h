// The page most steps show: a label at the top, a centred text and a gauge
// at the bottom, all hidden until the step shows the ones it uses.
#pragma once

#include "app/ProgressPage.h"

#include <wx/panel.h>

class wxGaugeEx;
class wxStaticText;

class SimplePanel : public wxPanel, public CProgressPage
{
public:
    SimplePanel(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // The status goes to status (label unless the step chose text), the
    // detail to text when the status is the label.
    void ShowStatus(const wxString& text) override;
    void ShowDetail(const wxString& text) override;
    wxGaugeEx* GetProgressGauge() override { return gauge; }

    wxStaticText* text;
    wxGaugeEx* gauge;
    wxStaticText* label;
    wxStaticText* status;
};
