// The network module's page: the module's status text (with a detail line
// under it), one button that starts the upgrade and later cancels it, and a
// gauge. The button belongs to the step: a click disables it at once and
// hands the press on; the step says what the button reads and when it can
// be pressed again. A banner above the text and the figures of the work
// under the gauge are as on the other engine pages.
#pragma once

#include "gui/ProgressPage.h"

#include <wx/panel.h>

#include <functional>

class wxButton;
class wxGaugeEx;
class wxStaticText;
class wxWrappingText;

class VelmoPanel : public wxPanel, public CProgressPage
{
public:
    // onPress: what a click does (on the GUI thread).
    VelmoPanel(wxWindow* parent, std::function<void()> onPress);

    void ShowStatus(const wxString& text) override;
    void ShowDetail(const wxString& text) override;
    void ShowButton(const wxString& label, bool enabled) override;
    void ShowFigures(const wxString& text) override;
    wxGaugeEx* GetProgressGauge() override { return gauge; }
    // The line above the text (which module of how many, and to keep the
    // unit on); empty hides it.
    void ShowBanner(const wxString& text);

    wxGaugeEx* gauge;
    wxButton* button;
    wxWrappingText* text;
    wxWrappingText* banner;
    wxStaticText* figures;

private:
    void OnStartClick(wxCommandEvent& event);
    void ShowText();

    std::function<void()> onPress;
    wxString status;
    wxString detail;
};
