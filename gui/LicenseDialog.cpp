/*
 * Builds the agreement dialog: a resizable HTML pane above "I Agree" (wxID_OK) and "I Disagree"
 * (wxID_CANCEL) buttons, with declining as the default. A key hook turns Enter into a decline
 * unless a button has the focus. Nothing in this file fills html.
 */
#include "gui/LicenseDialog.h"

#include "gui/WindowIds.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/sizer.h>

LicenseDialog::LicenseDialog(wxWindow* parent, wxWindowID id)
    : wxDialog(parent, id, _("License Agreement"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxRESIZE_BORDER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The initial size is given in dialog units, so it scales with the dialog's font.
    html = new wxHtmlWindow(this, ID_HTMLWINDOW1, wxDefaultPosition, ConvertDialogToPixels(wxSize(320, 200)),
                            wxHW_SCROLLBAR_AUTO | wxSUNKEN_BORDER);
    sizer->Add(html, 1, wxALL | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    agreeButton = new wxButton(this, wxID_OK, _("I Agree"));
    disagreeButton = new wxButton(this, wxID_CANCEL, _("I Disagree"));
    buttons->Add(agreeButton, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    buttons->Add(disagreeButton, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    sizer->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    // Making the decline button the default means an unconsidered default action does not accept.
    disagreeButton->SetDefault();

    SetSizer(sizer);
    sizer->Fit(this);
    // After Fit, SetSizeHints keeps the resizable dialog from shrinking below its content.
    sizer->SetSizeHints(this);
    Centre();

    Bind(wxEVT_CHAR_HOOK, &LicenseDialog::OnCharHook, this);
}

void LicenseDialog::OnCharHook(wxKeyEvent& event)
{
    // Enter declines, wherever the focus is (the text has it at first), unless
    // the user has moved to a button: then Enter presses that button.
    const int key = event.GetKeyCode();
    // Only a bare Enter counts, so Enter with a modifier held passes through unchanged.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && event.GetModifiers() == wxMOD_NONE &&
        !dynamic_cast<wxButton*>(FindFocus()))
    {
        EndModal(wxID_CANCEL);
        return;
    }
    // Other keys, and Enter while a button has the focus, carry on to normal handling.
    event.Skip();
}
