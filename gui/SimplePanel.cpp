/*
 * Builds the shared page with every line hidden. status starts as the label, and ShowDetail sends
 * the detail to text or, when a step has made text the status, to the note. Figures and banner
 * show or hide through ShowOptionalLine. A size handler rewraps the wrapping lines to the new
 * width.
 */
#include "gui/SimplePanel.h"

#include "gui/GaugeEx.h"
#include "gui/WindowIds.h"
#include "gui/WrappingText.h"

#include <wx/intl.h>
#include <wx/sizer.h>

SimplePanel::SimplePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    Create(parent, id, pos, size, wxTAB_TRAVERSAL);
    Hide();

    auto* centred = new wxWrappingText(this, ID_STATICTEXT2, _("Label"), wxALIGN_CENTRE_HORIZONTAL);
    auto* top = new wxWrappingText(this, ID_STATICTEXT1, _("Label"), wxALIGN_LEFT);
    // `centred` and `top` keep their wxWrappingText type for the size handler's WrapTo calls; the
    // members hold them only as wxStaticText.
    text = centred;
    label = top;
    status = label;
    banner = new wxWrappingText(this, wxID_ANY, wxString(), wxALIGN_LEFT, "banner");
    note = new wxWrappingText(this, wxID_ANY, wxString(), wxALIGN_CENTRE_HORIZONTAL, "note");
    gauge = new wxGaugeEx(this, ID_GAUGE1);
    figures = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE, "figures");
    text->Hide();
    gauge->Hide();
    label->Hide();
    banner->Hide();
    note->Hide();
    figures->Hide();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(banner, 0, wxALL | wxEXPAND, 5);
    sizer->Add(label, 0, wxALL | wxEXPAND, 5);
    sizer->AddStretchSpacer(1);
    sizer->Add(text, 0, wxALL | wxEXPAND, 5);
    sizer->Add(note, 0, wxALL | wxEXPAND, 5);
    sizer->AddStretchSpacer(1);
    sizer->Add(gauge, 0, wxALL | wxEXPAND, 5);
    sizer->Add(figures, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    SetSizer(sizer);
    sizer->Fit(this);

    Bind(wxEVT_SIZE, [this, centred, top](wxSizeEvent& event) {
        // Subtracts 10 to allow for the 5-pixel border on each side.
        const int width = event.GetSize().x - 10;
        centred->WrapTo(width);
        top->WrapTo(width);
        banner->WrapTo(width);
        note->WrapTo(width);
        // Skipped so that the default handling still lays out the sizer.
        event.Skip();
    });
}

void SimplePanel::ShowStatus(const wxString& value)
{
    status->SetLabel(value);
}

void SimplePanel::ShowDetail(const wxString& value)
{
    // The cast gives both branches one type; the detail goes to note only when status has been
    // pointed at text.
    ShowOptionalLine(status == text ? static_cast<wxStaticText*>(note) : text, value);
}

void SimplePanel::ShowFigures(const wxString& value)
{
    ShowOptionalLine(figures, value);
}

void SimplePanel::ShowBanner(const wxString& value)
{
    ShowOptionalLine(banner, value);
}
