#include "gui/PageText.h"

#include "gui/WrappingText.h"

#include <algorithm>

namespace {

// Before the page has its size, the dialog's does: the page fills the
// dialog's width less the borders around it.
constexpr int kDialogBorders = 20;

} // namespace

wxStaticText* NewPageText(wxWindow* page, const wxString& text, const wxString& name, int margin, int maxWidth)
{
    auto* label = new wxWrappingText(page, wxID_ANY, text, 0, name);
    auto wrap = [label, margin, maxWidth](int pageWidth) {
        int width = pageWidth - margin;
        if (maxWidth > 0)
            width = std::min(width, maxWidth);
        label->WrapTo(width);
    };
    if (const wxWindow* dialog = page->GetParent())
        wrap(dialog->GetClientSize().x - kDialogBorders);
    page->Bind(wxEVT_SIZE, [wrap](wxSizeEvent& event) {
        wrap(event.GetSize().x);
        event.Skip();
    });
    return label;
}
