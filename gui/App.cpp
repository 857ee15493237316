#include "gui/App.h"

#include "gui/LicenseDialog.h"
#include "gui/MyLog.h"
#include "core/ProgramConfig.h"
#include "gui/Resources.h"
#include "gui/UpgradeDialog.h"
#include "core/UpgradeStep.h"
#include "firmware/EmbeddedBlocks.h"
#include "gui/VersionsDialog.h"

#include "link/ComPort.h"
#include "settings/SettingsFile.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/statusbr.h>
#include <wx/strconv.h>

#include <csignal>

#include <unistd.h>

int upgradeApp::startFailure = EXIT_STATUS_OK;
int upgradeApp::runStatus = EXIT_STATUS_OK;
std::vector<std::string> upgradeApp::systemArguments;

bool upgradeApp::OnInit()
{
    // wxApp::OnInit is left out on purpose: it would parse the command line
    // by its own rules.
    auto* dialog = new upgradeDialog(nullptr);
    if (!steps.empty())
        dialog->SetSteps(steps);
    // The arguments as the system gave them; one that cannot be read as a
    // name is reported once the log is there.
    wxArrayString args;
    wxString unreadable;
    const bool readable = ReadArguments(args, unreadable);
    const wxString logPath = wxMyLog::PathIn(CUpgradeSetup::LogFolderOption(args));
    InstallLog(logPath, dialog);
    // The summary page names the file.
    if (fileLog && fileLog->file)
        dialog->setup.logFile = wxFileName(logPath).GetAbsolutePath();
    // From here on an interrupted run leaves a last line and no port locked.
    SetSignalHandler(SIGINT, &upgradeApp::OnSignal);
    SetSignalHandler(SIGTERM, &upgradeApp::OnSignal);

    // The process id tells the lines of two runs in one folder apart.
    wxString start = wxString::Format("program start: %s (process %ld)", argv[0], static_cast<long>(getpid()));
    if (AnyStandInBlocks())
        start += " - TEST BUILD: stand-in firmware, do not program a real receiver";
    wxLogMessage("%s", start);

    versionsWindow = CreateVersionsDialog(dialog);

    wxString configError;
    if (!LoadIdCode(dialog->setup.idCode, &configError))
        wxLogError("%s", configError);

    if (!readable)
        wxLogError("%s", unreadable);
    if (!readable || !dialog->setup.ParseCommandLine(args))
        return EndStartUp(EXIT_STATUS_COMMAND_LINE);
    if (!dialog->setup.options.fromFiles && !ShowAgreement())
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

bool upgradeApp::ReadArguments(wxArrayString& args, wxString& unreadable)
{
    if (systemArguments.empty())
    {
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        return true;
    }
    bool readable = true;
    for (size_t i = 0; i < systemArguments.size(); ++i)
    {
        const std::string& bytes = systemArguments[i];
        const wxString arg(bytes.c_str(), *wxConvFileName);
        if (arg.empty() && !bytes.empty())
        {
            // Shown byte for byte, so the user can tell which one it is.
            if (readable)
                unreadable = wxString::Format(_("Argument %zu of the command line (\"%s\") cannot be read as a "
                                                "name in this system's encoding of file names."),
                                              i, wxString(bytes.c_str(), wxConvISO8859_1));
            readable = false;
        }
        args.push_back(arg);
    }
    return readable;
}

void upgradeApp::OnSignal(int signal)
{
    CComPort::ReleaseAllForExit();
    const bool interrupt = signal == SIGINT;
    const int status = interrupt ? EXIT_STATUS_SIGINT : EXIT_STATUS_SIGTERM;
    // Lines a worker logged before now are written first; any it logs from
    // here on would follow the end line, so none does.
    wxLog::FlushActive();
    if (auto* dialog = dynamic_cast<upgradeDialog*>(wxGetApp().GetTopWindow()))
        if (const wxString pending = dialog->setup.PendingSettings(); !pending.empty())
            wxLogMessage("user settings not written back: they are in %s (%s)", pending, RestoreCommand(pending));
    const wxString last =
        wxString::Format("program ended by %s, exit status %d", interrupt ? "SIGINT" : "SIGTERM", status);
    if (wxMyLog* log = wxGetApp().fileLog)
        log->WriteLastLine(last);
    else
        wxLogMessage("%s", last);
    wxLog::FlushActive();
    upgradeDialog::endProcess(status);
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
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP)
        return Event_Skip;
    const auto& key = static_cast<const wxKeyEvent&>(event);
    const int code = key.GetKeyCode();
    // People, and xdotool, often let go of Ctrl and Shift before the letter:
    // its release then comes without them. So the press decides and the
    // release of that same key acts, once however long the key repeats.
    if (type == wxEVT_KEY_UP)
    {
        if (code != shortcutKey)
            return Event_Skip;
        shortcutKey = 0;
        wxWindow* window = ShortcutWindow(code);
        if (window)
            window->Show(!window->IsShown());
        return Event_Processed;
    }
    // The chord's press is the program's and goes no further than here;
    // any other press cancels it.
    const bool chord = key.GetModifiers() == (wxMOD_CONTROL | wxMOD_SHIFT) && ShortcutWindow(code);
    shortcutKey = chord ? code : 0;
    return chord ? Event_Processed : Event_Skip;
}

wxWindow* upgradeApp::ShortcutWindow(int keyCode) const
{
    if (keyCode == 'L')
        return logWindow ? logWindow->GetFrame() : nullptr;
    if (keyCode == 'V')
        return versionsWindow;
    return nullptr;
}
