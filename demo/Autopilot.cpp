// The autopilot of the demo program (qwj2-loader-demo, never installed):
// with QWJ2_AUTOPILOT=<folder> in the environment the wizard walks through
// its pages by itself, programs what the component page offers, answers
// every question a person would (skip a module that fails, cancel the main
// controller's retry), presses the network module's Start, saves a picture
// of each page in the folder and closes on the summary. It lets the main job
// be seen on a machine without a display (run under Xvfb). Without the
// variable nothing here does anything.
#include "gui/SimplePanel.h"
#include "gui/UpgradeDialog.h"
#include "core/UpgradeStep.h"
#include "gui/WindowIds.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/module.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <cstdio>

namespace {

constexpr int kTickMs = 250;
// A page is photographed once it has settled, and left a little later.
constexpr long kSettleMs = 1000;
constexpr long kLeaveMs = 1500;
// A page with a running worker is photographed again this late, to show
// how the work goes on.
constexpr long kSecondShotMs = 10000;
// The name of a page's button that starts work the page waits for.
const char kStartButtonName[] = "ID_START";

void Say(const wxString& text)
{
    std::printf("autopilot: %s\n", static_cast<const char*>(text.utf8_str()));
    std::fflush(stdout);
}

// The window as it is on the screen, taken from the X server itself
// (ImageMagick's import): what the user would see, drawn by GTK.
bool SaveShot(wxWindow* window, const wxString& path)
{
    window->Update();
    const wxRect rect = window->GetScreenRect();
    const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d +repage \"%s\"", rect.width,
                                              rect.height, rect.x, rect.y, path);
    wxArrayString output, errors;
    return wxExecute(command, output, errors, wxEXEC_BLOCK) == 0 && wxFileExists(path);
}

upgradeDialog* FindWizard()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<upgradeDialog*>(window))
            if (!wxPendingDelete.Member(dialog))
                return dialog;
    return nullptr;
}

} // namespace

class CAutopilot : public wxEvtHandler, public wxModalDialogHook
{
public:
    explicit CAutopilot(const wxString& folder) : folder(folder), timer(this)
    {
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        Say("screenshots go to " + folder);
        Bind(wxEVT_TIMER, &CAutopilot::OnTick, this);
        timer.Start(kTickMs);
        Register();
    }

    ~CAutopilot() override { Unregister(); }

private:
    // Modal windows: the agreement is shown, photographed and accepted;
    // message boxes are answered at once and their text printed: No to a
    // question (a failed module is skipped, Exit is not confirmed), Cancel
    // to the main controller's power-cycle retry, OK to anything else.
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
        {
            const long style = box->GetMessageDialogStyle();
            const int answer = (style & wxYES_NO) ? wxID_NO : (style & wxCANCEL) ? wxID_CANCEL : wxID_OK;
            Say(wxString::Format("message box \"%s\" answered %s", box->GetMessage(),
                                 answer == wxID_NO       ? "No"
                                 : answer == wxID_CANCEL ? "Cancel"
                                                         : "OK"));
            return answer;
        }
        if (!modal)
        {
            modal = dialog;
            modalWatch.Start();
        }
        return wxID_NONE;
    }

    void Exit(wxDialog* dialog) override
    {
        if (dialog == modal)
            modal = nullptr;
    }

    void OnTick(wxTimerEvent&)
    {
        if (modal)
        {
            if (modalWatch.Time() >= kSettleMs && modal->IsShown())
            {
                Shoot(modal, "agreement");
                Say("agreement accepted");
                modal->EndModal(wxID_OK);
                modal = nullptr;
            }
            return;
        }

        upgradeDialog* dialog = FindWizard();
        if (!dialog)
        {
            if (seenWizard)
                timer.Stop();
            return;
        }
        seenWizard = true;

        CUpgradeStep* step = dialog->GetCurrentStep();
        wxWindow* page = dialog->GetPage();
        if (!step || !page)
            return;
        // The weak reference empties when the page goes, so a new page at
        // the old one's address still counts as new.
        if (!currentPage || currentPage.get() != page)
        {
            currentPage = page;
            pageWatch.Start();
            shots = 0;
            pressed = false;
        }
        const long age = pageWatch.Time();
        const wxString name = step->row ? step->row->name : "";
        if (shots == 0 && age >= kSettleMs)
        {
            Shoot(dialog, name);
            shots = 1;
        }
        if (dialog->IsWorkerRunning())
        {
            if (shots == 1 && age >= kSecondShotMs)
            {
                Shoot(dialog, name + "-working");
                shots = 2;
            }
            // A page that waits for a person to start the work (the network
            // module's Start) gets its button pressed.
            if (wxWindow* start = page->FindWindow(kStartButtonName); start && start->IsEnabled() && !pressed)
            {
                Say("Start on " + name);
                wxCommandEvent click(wxEVT_BUTTON, start->GetId());
                click.SetEventObject(start);
                start->GetEventHandler()->AddPendingEvent(click);
                pressed = true;
            }
            quietWatch.Start();
            return;
        }
        // A worker that has just ended has its page changed by an event that
        // may still be on its way.
        if (shots == 0 || age < kLeaveMs || quietWatch.Time() < kLeaveMs)
            return;

        // "Auto Detect" would open every serial port of this machine (one
        // may be its console): the port must come with "-com". The summary
        // is where the run ends.
        const bool mayGoOn = name != "CComPortStep" && name != "CFinishedStep";
        wxWindow* next = dialog->FindWindow(ID_NEXT);
        if (mayGoOn && next && next->IsEnabled())
        {
            Say("Next on " + name);
            wxCommandEvent click(wxEVT_BUTTON, ID_NEXT);
            click.SetEventObject(next);
            next->GetEventHandler()->AddPendingEvent(click);
            return;
        }
        Say("stopped on " + name + "; the pictures are in " + folder);
        timer.Stop();
        dialog->Destroy();
    }

    void Shoot(wxWindow* window, const wxString& what)
    {
        const wxString path = wxFileName(folder, wxString::Format("%02d-%s.png", ++shotCount, what)).GetFullPath();
        if (SaveShot(window, path))
            Say("saved " + path);
        else
            Say("could not save " + path);
    }

    wxString folder;
    wxTimer timer;
    wxDialog* modal = nullptr;
    wxStopWatch modalWatch;
    bool seenWizard = false;
    wxWeakRef<wxWindow> currentPage;
    wxStopWatch pageWatch;
    wxStopWatch quietWatch; // since a worker was last seen running
    int shots = 0;
    int shotCount = 0;
    bool pressed = false;
};

class CAutopilotModule : public wxModule
{
public:
    bool OnInit() override
    {
        wxString folder;
        if (wxGetEnv("QWJ2_AUTOPILOT", &folder) && !folder.empty())
            autopilot = new CAutopilot(wxFileName(folder).GetAbsolutePath());
        return true;
    }

    void OnExit() override
    {
        delete autopilot;
        autopilot = nullptr;
    }

private:
    CAutopilot* autopilot = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CAutopilotModule);
};

wxIMPLEMENT_DYNAMIC_CLASS(CAutopilotModule, wxModule);
