/*
 * Builds the versions window: a caption line, an HTML view of the page from GetVersionsPageHtml,
 * and an OK button, in a resizable dialog. OK and a close that can be vetoed only hide the window,
 * so the same window can be shown again later.
 */
#include "gui/VersionsDialog.h"

#include "images/VersionsPage.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxDialog* CreateVersionsDialog(wxWindow* parent)
{
    auto* dialog = new wxDialog(parent, wxID_ANY, _("Versions"), wxDefaultPosition, wxDefaultSize,
                                wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(dialog, wxID_ANY, _("This upgrade program contains the following versions:")), 0, wxALL,
               5);
    auto* html =
        new wxHtmlWindow(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO | wxSUNKEN_BORDER);
    html->SetPage(GetVersionsPageHtml());
    sizer->Add(html, 1, wxEXPAND | wxALL, 5);
    sizer->Add(new wxButton(dialog, wxID_OK), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    dialog->SetSizer(sizer);

    // Modeless and long-lived: OK and the close box only hide it.
    dialog->Bind(
        wxEVT_BUTTON, [dialog](wxCommandEvent&) { dialog->Hide(); }, wxID_OK);
    dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent& event) {
        // A close that can be vetoed, such as from the close box, becomes a hide. A forced close
        // cannot be vetoed, so it is skipped on and the dialog is destroyed.
        if (event.CanVeto())
        {
            event.Veto();
            dialog->Hide();
        }
        else
            event.Skip();
    });

    // The size is given in dialog units, 400 by 300, so the window scales with the font rather
    // than being a fixed number of pixels.
    dialog->SetClientSize(dialog->ConvertDialogToPixels(wxSize(400, 300)));
    dialog->Layout();
    dialog->Centre();
    return dialog;
}
