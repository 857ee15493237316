/*
 * Keeps the unwrapped label in raw and wraps it again at wrapWidth whenever the label or the width
 * changes.
 */
#include "gui/WrappingText.h"

wxWrappingText::wxWrappingText(wxWindow* parent, wxWindowID id, const wxString& text, long style, const wxString& name)
    : wxStaticText(parent, id, text, wxDefaultPosition, wxDefaultSize, style, name), raw(text)
{}

void wxWrappingText::SetLabel(const wxString& text)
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

void wxWrappingText::WrapTo(int width)
{
    if (width > 0 && width != wrapWidth)
    {
        wrapWidth = width;
        Rewrap();
    }
}

void wxWrappingText::Rewrap()
{
    // Putting raw back first makes each wrap start from the original lines rather than from breaks
    // added by an earlier wrap.
    wxStaticText::SetLabel(raw);
    if (wrapWidth > 0)
    {
        wrapping = true;
        Wrap(wrapWidth);
        wrapping = false;
    }
}

void ShowOptionalLine(wxStaticText* line, const wxString& text)
{
    line->SetLabel(text);
    // When the line's visibility already matches its text, only the label changes and the page is
    // not laid out again.
    if (line->IsShown() == !text.empty())
        return;
    line->Show(!text.empty());
    if (wxWindow* page = line->GetParent())
        page->Layout();
}
