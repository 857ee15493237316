#include "app/SimplePanel.h"

#include "app/GaugeEx.h"
#include "app/WindowIds.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// A static text that keeps its lines within the page: it wraps again when
// its label changes (a worker's SetPanelLabel) and when the page is resized.
class CWrappingText : public wxStaticText
{
public:
    CWrappingText(wxWindow* parent, wxWindowID id, const wxString& text, long style)
        : wxStaticText(parent, id, text, wxDefaultPosition, wxDefaultSize, style), raw(text)
    {
    }

    void SetLabel(const wxString& text) override
    {
        // Wrap() sets the wrapped text through this same call.
        if (wrapping)
        {
            wxStaticText::SetLabel(text);
            return;
        }
        raw = text;
        Rewrap();
    }

    void WrapTo(int width)
    {
        if (width > 0 && width != wrapWidth)
        {
            wrapWidth = width;
            Rewrap();
        }
    }

private:
    void Rewrap()
    {
        wxStaticText::SetLabel(raw);
        if (wrapWidth > 0)
        {
            wrapping = true;
            Wrap(wrapWidth);
            wrapping = false;
        }
    }

    wxString raw;
    bool wrapping = false;
    int wrapWidth = -1;
};

} // namespace

SimplePanel::SimplePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    Create(parent, id, pos, size, wxTAB_TRAVERSAL);
    Hide();

    auto* centred = new CWrappingText(this, ID_STATICTEXT2, _("Label"), wxALIGN_CENTRE_HORIZONTAL);
    auto* top = new CWrappingText(this, ID_STATICTEXT1, _("Label"), wxALIGN_LEFT);
    text = centred;
    label = top;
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

    gauge->SetSegments(std::vector<double>{1.0});
}
