/*
 * Keeps a static text wrapped to the width of the page it sits on, wrapping again from the
 * unwrapped text whenever that width changes. NewPageText builds a CPageText, which wraps once to
 * the parent dialog's client width less the borders and its margin, because the page has no size
 * of its own yet. After that, each size event of the page wraps it to the page width less the
 * margin. A later SetLabel stores the new text and wraps it at the width last used.
 */
#include "steps/PageText.h"

#include <wx/stattext.h>

#include <algorithm>

namespace {

// Before the page has its size, the dialog's does: the page fills the
// dialog's width less the borders around it.
constexpr int kDialogBorders = 20;

class CPageText : public wxStaticText
{
public:
    // Example: dialog 600 wide, margin 30, maxWidth 400: the first wrap asks for 600 − 20 − 30 =
    // 550, and WrapTo clips that to 400.
    CPageText(wxWindow* page, const wxString& text, const wxString& name, int margin, int maxWidth)
        : wxStaticText(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, name),
          raw(text), margin(margin), maxWidth(maxWidth)
    {
        const wxWindow* dialog = page->GetParent();
        if (dialog)
            WrapTo(dialog->GetClientSize().x - kDialogBorders - margin);
        page->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            WrapTo(event.GetSize().x - this->margin);
            event.Skip();
        });
    }

    void SetLabel(const wxString& text) override
    {
        // Wrap() hands its result back through this same call.
        if (wrapping)
        {
            wxStaticText::SetLabel(text);
            return;
        }
        raw = text;
        const int width = wrapWidth;
        // Resetting wrapWidth stops WrapTo from skipping the new text because the width is
        // unchanged.
        wrapWidth = -1;
        WrapTo(width);
    }

private:
    void WrapTo(int width)
    {
        if (maxWidth > 0)
            width = std::min(width, maxWidth);
        // A page not laid out yet gives a width of zero or less, which wraps nothing.
        if (width <= 0 || width == wrapWidth)
            return;
        wrapWidth = width;
        wxStaticText::SetLabel(raw);
        wrapping = true;
        Wrap(width);
        wrapping = false;
    }

    wxString raw;
    int margin;
    int maxWidth;
    int wrapWidth = -1;
    bool wrapping = false;
};

} // namespace

wxStaticText* NewPageText(wxWindow* page, const wxString& text, const wxString& name, int margin, int maxWidth)
{
    return new CPageText(page, text, name, margin, maxWidth);
}
