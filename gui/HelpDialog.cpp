/*
 * Builds the command-line help window as a two-column grid, with option syntax on the left and its
 * translated description on the right, and a single OK button below. The window is sized to its
 * content and centred. ShowCommandLineHelp runs it modally and destroys it once it closes.
 */
#include "gui/HelpDialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxDialog* CreateHelpDialog()
{
    // The options "-pages" and "-dx710-boot" are for service use and stay
    // unlisted.
    const wxString rows[][2] = {
        {"-h", _("Show this help screen.")},
        {"-auto", _("Attempt to perform steps automatically.")},
        {"-model <model>", _("Force specific model bypassing auto detect.")},
        {"-com <port>", _("Specify COM port to use.")},
        {"-mcu <file> [video config]", _("Program MCU from file.")},
        {"-dsp <master file> [slave file]",
         _("Program DSP board from file(s).\n<master file> can be \"NULL\" to only program slave "
           "DSP.")},
        {"-dx740 <file>", _("Program DX740 from file.")},
        {"-kd510 <file>", _("Program KD510 from file.")},
        {"-kd550 <file>", _("Program KD550 from file.")},
        {"-kd560-mcu <file>", _("Program KD560 MCU from file.")},
        {"-kd560-vxp <file> <file>", _("Program KD560 VXP from files.")},
        {"-kd570 [mcu] [flash1] [flash2]",
         _("Program KD570 from file(s).\nFilename(s) can be \"NULL\" to skip component.")},
        {"-velmo", _("Perform Velmo/OSD upgrade.")},
        {"-uart <file>", _("Program UART from file.")},
        {"-log-settings", _("Perform additional logging when transfering user settings.")},
        {"-fast", _("Skip save/restore of user settings and automatically exit after program from file.")},
        {"-log-dir <folder>", _("Write log.txt in this folder (created if missing) instead of the working "
                                "directory.")},
        {"-trace <file>", _("Record every byte on the serial line with its time and direction in this file, "
                            "for support (the boot loader's ID code is masked).")},
    };

    // The style has no resize border, so the window keeps the size SetSizerAndFit gives it. With
    // no parent, it is a top-level window of its own.
    auto* dialog = new wxDialog(nullptr, wxID_ANY, _("Command Line Options"), wxDefaultPosition, wxDefaultSize,
                                wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(dialog, wxID_ANY, _("The valid command line options are as follows:")), 0, wxALL, 5);
    // Every row adds exactly two cells, so the grid's order of Add calls is its row order, read
    // left to right.
    auto* grid = new wxFlexGridSizer(2);
    for (const auto& row : rows)
    {
        grid->Add(new wxStaticText(dialog, wxID_ANY, row[0]), 0, wxALL, 5);
        grid->Add(new wxStaticText(dialog, wxID_ANY, row[1]), 0, wxALL, 5);
    }
    sizer->Add(grid, 0, wxALL, 5);
    // A button with the stock wxID_OK ends the modal loop through the dialog's default handler,
    // with no handler of its own.
    sizer->Add(new wxButton(dialog, wxID_OK), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    dialog->SetSizerAndFit(sizer);
    dialog->Centre();
    return dialog;
}

void ShowCommandLineHelp()
{
    wxDialog* dialog = CreateHelpDialog();
    dialog->ShowModal();
    // A top-level window is destroyed with Destroy rather than delete.
    dialog->Destroy();
}
