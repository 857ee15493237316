// The agreement the user must accept before the wizard starts.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxHtmlWindow;

class LicenseDialog : public wxDialog
{
public:
    LicenseDialog(wxWindow* parent, wxWindowID id = -1);

    wxHtmlWindow* html;
    wxButton* agreeButton;
    wxButton* disagreeButton;

private:
    void OnCharHook(wxKeyEvent& event);
};
