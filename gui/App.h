// The application: start-up, the log, the hidden log and versions windows and
// their keyboard shortcuts.
#pragma once

#include "core/StepRow.h"

#include <wx/app.h>
#include <wx/arrstr.h>

#include <string>
#include <vector>

class upgradeDialog;
class wxDialog;
class wxLogWindow;
class wxMyLog;

class upgradeApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
    // Ctrl+Shift+L and Ctrl+Shift+V: the press with exactly Control and
    // Shift held, then the release of the letter, whatever is held then.
    int FilterEvent(wxEvent& event) override;

    // The file log on path and the hidden log window above it, both parented
    // to dialog.
    void InstallLog(const wxString& path, wxWindow* dialog);
    void ShutDownLog();

    wxMyLog* fileLog = nullptr;
    wxLogWindow* logWindow = nullptr;
    wxDialog* versionsWindow = nullptr;
    // The wizard's steps; empty for the program's own. Tests set them.
    std::vector<CStepRow> steps;

    // The exit status when start-up ends the program (OnInit false).
    static int startFailure;
    // The exit status a run asks for when it ends normally (a scripted run
    // whose modules did not all succeed); 0 otherwise.
    static int runStatus;

    // The arguments as the system gave them, set by main before wxWidgets
    // starts: file and port names are taken from these bytes with the same
    // conversion that turns a name back into bytes to open it, whatever the
    // locale. Left empty (tests), argv is taken as it is.
    static std::vector<std::string> systemArguments;

    // SIGINT and SIGTERM, called on the GUI thread: releases every port, logs
    // how the run ended and ends the process with EXIT_STATUS_SIGINT or
    // EXIT_STATUS_SIGTERM, whatever a worker is doing.
    static void OnSignal(int signal);

private:
    bool EndStartUp(int status);
    // The window a shortcut letter toggles; null for any other key.
    wxWindow* ShortcutWindow(int keyCode) const;
    // The command line for ParseCommandLine; false (after saying which, at
    // error level) when an argument is no name in the system's encoding.
    bool ReadArguments(wxArrayString& args, wxString& unreadable);
    static bool ShowAgreement();

    // The shortcut letter pressed with Ctrl+Shift, until it is released.
    int shortcutKey = 0;
};

wxDECLARE_APP(upgradeApp);
