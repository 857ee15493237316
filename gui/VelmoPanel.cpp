/*
 * Builds the network module's page and keeps its text in two parts, a status and a detail, joined
 * into one wrapping label. The banner, text, gauge and figures start hidden. ShowBanner and
 * ShowFigures show their line only while it has text, through ShowOptionalLine. The Start button
 * is disabled when built and on every click, so only ShowButton from the step enables it again; an
 * enabled click hands the press on to onPress.
 */
#include "gui/VelmoPanel.h"

#include "gui/GaugeEx.h"
#include "gui/WindowIds.h"
#include "gui/WrappingText.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

VelmoPanel::VelmoPanel(wxWindow* parent, std::function<void()> onPress) : onPress(std::move(onPress))
{
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "wxID_ANY");
    Hide();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    banner = new wxWrappingText(this, wxID_ANY, wxString(), wxALIGN_LEFT, "banner");
    banner->Hide();
    sizer->Add(banner, 0, wxALL | wxEXPAND, 5);
    text = new wxWrappingText(this, ID_STATICTEXT1, _("Label"), wxALIGN_LEFT, "ID_STATICTEXT1");
    text->Hide();
    sizer->Add(text, 1, wxALL | wxEXPAND, 5);
    // The text and this spacer both have proportion 1, so they share the spare height equally and
    // the button, gauge and figures sit lower on the page.
    sizer->AddStretchSpacer(1);
    button =
        new wxButton(this, ID_START, _("Start"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_START");
    // Until the step offers it: a click before would be lost.
    button->Disable();
    sizer->Add(button, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    gauge = new wxGaugeEx(this, ID_GAUGE1, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL, "ID_GAUGE1");
    gauge->Hide();
    sizer->Add(gauge, 0, wxALL | wxEXPAND, 5);
    figures = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE, "figures");
    figures->Hide();
    sizer->Add(figures, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    SetSizer(sizer);
    sizer->Fit(this);
    sizer->SetSizeHints(this);

    Bind(wxEVT_BUTTON, &VelmoPanel::OnStartClick, this, ID_START);
    // Each resize rewraps both wrapping lines to the new width less 10 pixels, which is the
    // 5-pixel border on either side. Skip lets the sizer lay the page out as usual.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        text->WrapTo(event.GetSize().x - 10);
        banner->WrapTo(event.GetSize().x - 10);
        event.Skip();
    });
}

void VelmoPanel::ShowStatus(const wxString& value)
{
    status = value;
    ShowText();
}

void VelmoPanel::ShowDetail(const wxString& value)
{
    detail = value;
    ShowText();
}

void VelmoPanel::ShowButton(const wxString& label, bool enabled)
{
    button->SetLabel(label);
    button->Enable(enabled);
}

void VelmoPanel::ShowFigures(const wxString& value)
{
    ShowOptionalLine(figures, value);
}

void VelmoPanel::ShowBanner(const wxString& value)
{
    ShowOptionalLine(banner, value);
}

void VelmoPanel::ShowText()
{
    // An empty detail leaves the status alone; otherwise a blank line separates the two, so
    // "Connecting" and "Port 3" become "Connecting\n\nPort 3". The wrapping label rewraps this at
    // its last width.
    text->SetLabel(detail.empty() ? status : status + "\n\n" + detail);
}

void VelmoPanel::OnStartClick(wxCommandEvent&)
{
    // Disabling before the callback runs means a second click cannot reach the step until the step
    // enables the button again.
    button->Disable();
    // With an empty callback, a click only disables the button.
    if (onPress)
        onPress();
}
