// The page most steps show: a label at the top, a centred text and a gauge
// at the bottom, all hidden until the step shows the ones it uses.
#pragma once

#include <wx/panel.h>

class wxGaugeEx;
class wxStaticText;

class SimplePanel : public wxPanel
{
public:
    SimplePanel(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    wxStaticText* text;
    wxGaugeEx* gauge;
    wxStaticText* label;
};
