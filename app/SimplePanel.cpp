/*
 * Builds the page most steps show and sends a step's status and detail text to its labels. The
 * constructor creates the three controls hidden and stacks them with stretch space between. A size
 * handler rewraps both texts to the panel's width minus the 5-pixel border on each side.
 */
#include "app/SimplePanel.h"

#include "app/GaugeEx.h"
#include "app/WindowIds.h"
#include "app/WrappingText.h"

#include <wx/intl.h>
#include <wx/sizer.h>

SimplePanel::SimplePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    Create(parent, id, pos, size, wxTAB_TRAVERSAL);
    Hide();

    auto* centred = new WrappingText(this, ID_STATICTEXT2, _("Label"), wxALIGN_CENTRE_HORIZONTAL);
    auto* top = new WrappingText(this, ID_STATICTEXT1, _("Label"), wxALIGN_LEFT);
    text = centred;
    label = top;
    // status starts as label. A step that points it at text turns ShowDetail into a no-op, since
    // both calls would otherwise write the same control.
    status = label;
    gauge = new wxGaugeEx(this, ID_GAUGE1);
    text->Hide();
    gauge->Hide();
    label->Hide();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, 0, wxALL | wxEXPAND, 5);
    sizer->AddStretchSpacer(1);
    sizer->Add(text, 0, wxALL | wxEXPAND, 5);
    sizer->AddStretchSpacer(1);
    sizer->Add(gauge, 0, wxALL | wxEXPAND, 5);
    SetSizer(sizer);
    sizer->Fit(this);

    Bind(wxEVT_SIZE, [this, centred, top](wxSizeEvent& event) {
        const int width = event.GetSize().x - 10;
        centred->WrapTo(width);
        top->WrapTo(width);
        event.Skip();
    });
}

void SimplePanel::ShowStatus(const wxString& value)
{
    status->SetLabel(value);
}

void SimplePanel::ShowDetail(const wxString& value)
{
    if (status == text)
        return;
    text->SetLabel(value);
    text->Show(!value.empty());
}
