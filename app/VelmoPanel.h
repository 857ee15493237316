// The network module's page: the module's status text (with a detail line
// under it), one button that starts the upgrade and later cancels it, and a
// gauge. The button belongs to the step: a click disables it at once and
// hands the press on; the step says what the button reads and when it can
// be pressed again.
#pragma once

#include "app/ProgressPage.h"

#include <wx/panel.h>

#include <functional>

class wxButton;
class wxGaugeEx;
class WrappingText;

class VelmoPanel : public wxPanel, public CProgressPage
{
public:
    // onPress: what a click does (on the GUI thread).
    VelmoPanel(wxWindow* parent, std::function<void()> onPress);

    void ShowStatus(const wxString& text) override;
    void ShowDetail(const wxString& text) override;
    void ShowButton(const wxString& label, bool enabled) override;
    wxGaugeEx* GetProgressGauge() override { return gauge; }

    wxGaugeEx* gauge;
    wxButton* button;
    WrappingText* text;

private:
    void OnStartClick(wxCommandEvent& event);
    void ShowText();

    std::function<void()> onPress;
    wxString status;
    wxString detail;
};
