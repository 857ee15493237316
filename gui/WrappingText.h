// A static text that keeps its lines within a width: it wraps again when its
// label changes (also through a worker's SetPanelLabel) and when its owner
// hands it a new width.
#pragma once

#include <wx/stattext.h>

class wxWrappingText : public wxStaticText
{
public:
    wxWrappingText(wxWindow* parent, wxWindowID id, const wxString& text, long style = 0,
                   const wxString& name = wxASCII_STR(wxStaticTextNameStr));

    void SetLabel(const wxString& text) override;
    // Wraps at width pixels from now on; a width of 0 or less (not known yet)
    // changes nothing.
    void WrapTo(int width);

private:
    void Rewrap();

    wxString raw;
    bool wrapping = false;
    int wrapWidth = -1;
};

// A line a page shows only while it has something to say: the text becomes
// its label, and the page is laid out again when the line appears or goes.
void ShowOptionalLine(wxStaticText* line, const wxString& text);
