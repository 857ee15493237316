// The page most steps show: a label at the top, a centred text and a gauge
// at the bottom, all hidden until the step shows the ones it uses. An engine
// step's page also has a banner above the label (which module of how many,
// and to keep the unit on), and the figures of the work under the gauge.
#pragma once

#include "gui/ProgressPage.h"

#include <wx/panel.h>

class wxGaugeEx;
class wxStaticText;
class wxWrappingText;

class SimplePanel : public wxPanel, public CProgressPage
{
public:
    SimplePanel(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // The status goes to status (label unless the step chose text); the
    // detail to text when the status is the label, else to the note under
    // the text.
    void ShowStatus(const wxString& text) override;
    void ShowDetail(const wxString& text) override;
    void ShowFigures(const wxString& text) override;
    wxGaugeEx* GetProgressGauge() override { return gauge; }
    // The banner's text; empty hides it.
    void ShowBanner(const wxString& text);

    wxStaticText* text;
    wxGaugeEx* gauge;
    wxStaticText* label;
    wxStaticText* status;
    wxWrappingText* banner;
    wxWrappingText* note;
    wxStaticText* figures;
};
