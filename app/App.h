// The application: start-up, the log, the hidden log and versions windows and
// their keyboard shortcuts.
#pragma once

#include <wx/app.h>
#include <wx/arrstr.h>

class upgradeDialog;
class wxDialog;
class wxLogWindow;
class wxMyLog;

class upgradeApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
    // Ctrl+Shift+L and Ctrl+Shift+V, on key release.
    int FilterEvent(wxEvent& event) override;

    // The file log on path and the hidden log window above it, both parented
    // to dialog.
    void InstallLog(const wxString& path, wxWindow* dialog);
    void ShutDownLog();

    wxMyLog* fileLog = nullptr;
    wxLogWindow* logWindow = nullptr;
    wxDialog* versionsWindow = nullptr;
    // The wizard's step list; empty for the program's own. Tests set it.
    wxArrayString stepNames;

    // The exit status when start-up ends the program (OnInit false).
    static int startFailure;
    // The exit status a run asks for when it ends normally (a scripted run
    // whose modules did not all succeed); 0 otherwise.
    static int runStatus;

private:
    bool EndStartUp(int status);
    static bool ShowAgreement();
};

wxDECLARE_APP(upgradeApp);
