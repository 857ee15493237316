// The autopilot: with QWJ2_AUTOPILOT=<folder> in the environment the wizard
// walks through its pages by itself, saves a picture of each page in the
// folder, and stops before anything would be programmed. It lets the main
// job be seen on a machine without a display (run under Xvfb). Without the
// variable nothing here does anything.
#include "app/SimplePanel.h"
#include "app/UpgradeDialog.h"
#include "app/UpgradeStep.h"
#include "app/WindowIds.h"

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
    const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d +repage \"%s\"",
                                              rect.width, rect.height, rect.x, rect.y, path);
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

// Stands in for every upgrade step while the autopilot drives: it says what
// would be programmed, and nothing is.
class CAutopilotStop : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow* parent) override
    {
        auto* page = new SimplePanel(parent);
        wxString modules;
        for (int module = 0; module < MODULE_COUNT; ++module)
            if (setup->selected[module])
                modules += (modules.empty() ? "" : ", ") + setup->targetBuild.GetModuleName(module);
        if (modules.empty())
            modules = _("nothing");
        page->label->SetLabel(
            wxString::Format(_("The autopilot stops here, before programming.\n\nThe wizard would now load: "
                               "%s.\n\nRun without QWJ2_AUTOPILOT to program the unit."),
                             modules));
        page->label->Show();
        panel = page;
        return page;
    }

    wxDECLARE_DYNAMIC_CLASS(CAutopilotStop);
};

wxIMPLEMENT_DYNAMIC_CLASS(CAutopilotStop, CUpgradeStep);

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
    // message boxes are answered at once and their text printed.
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
        {
            const long style = box->GetMessageDialogStyle();
            const int answer = (style & wxYES_NO) ? wxID_NO : wxID_OK;
            Say(wxString::Format("message box \"%s\" answered %s", box->GetMessage(),
                                 answer == wxID_NO ? "No" : "OK"));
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
        if (!seenWizard)
        {
            seenWizard = true;
            // Nothing is programmed while the autopilot drives.
            wxArrayString names = upgradeDialog::DefaultStepNames();
            for (int i = STEP_FIRST_UPGRADE; i <= STEP_LAST_UPGRADE && i < int(names.size()); ++i)
                names[i] = "CAutopilotStop";
            dialog->SetStepNames(names);
        }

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
        }
        const long age = pageWatch.Time();
        const wxString name = step->GetClassInfo()->GetClassName();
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
            quietWatch.Start();
            return;
        }
        // A worker that has just ended has its page changed by an event that
        // may still be on its way.
        if (shots == 0 || age < kLeaveMs || quietWatch.Time() < kLeaveMs)
            return;

        // "Auto Detect" would open every serial port of this machine (one
        // may be its console): the port must come with "-com".
        const bool mayGoOn = name != "CAutopilotStop" && name != "CComPortStep";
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
        const wxString path =
            wxFileName(folder, wxString::Format("%02d-%s.png", ++shotCount, what)).GetFullPath();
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
