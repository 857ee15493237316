// Long texts on the selection pages: wrapped to the page's width, again
// whenever the page is resized, so nothing runs past the dialog's edge.
#pragma once

#include <wx/string.h>

class wxStaticText;
class wxWindow;

// A static text on page that keeps its lines within the page (less margin
// pixels), or within maxWidth pixels when that is narrower (0: no limit).
wxStaticText* NewPageText(wxWindow* page, const wxString& text, const wxString& name, int margin = 10,
                          int maxWidth = 0);
