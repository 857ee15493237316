#include "app/App.h"

#include "app/LicenseDialog.h"
#include "app/MyLog.h"
#include "app/ProgramConfig.h"
#include "app/Resources.h"
#include "app/UpgradeDialog.h"
#include "app/UpgradeStep.h"
#include "images/EmbeddedBlocks.h"
#include "images/VersionsDialog.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/statusbr.h>

int upgradeApp::startFailure = EXIT_STATUS_OK;
int upgradeApp::runStatus = EXIT_STATUS_OK;

bool upgradeApp::OnInit()
{
    // wxApp::OnInit is left out on purpose: it would parse the command line
    // by its own rules.
    auto* dialog = new upgradeDialog(nullptr);
    if (!stepNames.empty())
        dialog->SetStepNames(stepNames);
    InstallLog(wxMyLog::PathIn(CUpgradeSetup::LogFolderOption(argv.GetArguments())), dialog);

    wxString start = wxString::Format("program start: %s", argv[0]);
    if (AnyStandInBlocks())
        start += " - TEST BUILD: stand-in firmware, do not program a real receiver";
    wxLogMessage("%s", start);

    versionsWindow = CreateVersionsDialog(dialog);

    wxString configError;
    if (!LoadIdCode(dialog->setup.idCode, &configError))
        wxLogError("%s", configError);

    if (!dialog->setup.ParseCommandLine(argc, argv))
        return EndStartUp(EXIT_STATUS_COMMAND_LINE);
    if (!dialog->setup.fromFiles && !ShowAgreement())
    {
        wxLogMessage("agreement declined");
        return EndStartUp(EXIT_STATUS_DECLINED);
    }

    dialog->GoToStep(STEP_WELCOME);
    SetTopWindow(dialog);
    dialog->SetIcons(GetAppIcons());
    dialog->Show();
    return true;
}

bool upgradeApp::EndStartUp(int status)
{
    startFailure = status;
    ShutDownLog();
    return false;
}

bool upgradeApp::ShowAgreement()
{
    LicenseDialog agreement(nullptr);
    agreement.SetIcons(GetAppIcons());
    agreement.html->SetPage(GetAgreementHtml());
    agreement.html->SetFocus();
    return agreement.ShowModal() == wxID_OK;
}

int upgradeApp::OnExit()
{
    ShutDownLog();
    return wxApp::OnExit();
}

void upgradeApp::InstallLog(const wxString& path, wxWindow* dialog)
{
    fileLog = wxMyLog::Open(path, dialog);
    wxLog::SetActiveTarget(fileLog);
    // Lines logged by a worker are kept by the library and handed to this
    // chain on the GUI thread, so the window is only ever touched there.
    logWindow = new wxLogWindow(dialog, _("Log Window"), false, true);

    // Started from the desktop's menu the log is not where the user stands,
    // so the window names the file.
    const wxString full = wxFileName(path).GetAbsolutePath();
    if (wxStatusBar* status = logWindow->GetFrame()->GetStatusBar())
        status->SetStatusText(fileLog->file ? wxString::Format(_("Log file: %s"), full)
                                            : wxString::Format(_("%s could not be opened; the log goes to "
                                                                 "the standard error stream."),
                                                               full));
}

void upgradeApp::ShutDownLog()
{
    if (!fileLog)
        return;
    wxLog::FlushActive();
    wxLog::SetActiveTarget(nullptr);
    delete logWindow; // hands the active target back to the file log
    logWindow = nullptr;
    wxLog::SetActiveTarget(nullptr);
    delete fileLog;
    fileLog = nullptr;
}

int upgradeApp::FilterEvent(wxEvent& event)
{
    if (event.GetEventType() != wxEVT_KEY_UP)
        return Event_Skip;
    const auto& key = static_cast<const wxKeyEvent&>(event);
    if (key.GetModifiers() != (wxMOD_CONTROL | wxMOD_SHIFT))
        return Event_Skip;
    wxWindow* window = nullptr;
    if (key.GetKeyCode() == 'L' && logWindow)
        window = logWindow->GetFrame();
    else if (key.GetKeyCode() == 'V')
        window = versionsWindow;
    if (!window)
        return Event_Skip;
    window->Show(!window->IsShown());
    return Event_Processed;
}
