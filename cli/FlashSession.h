// One command of qwj2-flash against the unit: the setup record the wizard's
// steps share, the detection and the engine steps run without a window, and
// what the person or the script is told.
#pragma once

#include "core/UnitSession.h"
#include "core/UpgradeSetup.h"
#include "cli/FlashOptions.h"
#include "cli/FlashOutput.h"
#include "cli/FlashView.h"
#include "cli/Prompter.h"
#include "core/Selection.h"

#include <wx/string.h>

#include <functional>
#include <mutex>
#include <vector>

class CUpgradeStep;

// The network module's Start for every unit of a run: asked of the person
// once, by the first unit that needs it; the others take the same answer.
class CStartAnswer
{
public:
    // The answer (a choice's index, or -1), asked with ask the first time.
    int Get(const std::function<int()>& ask);

private:
    std::mutex mutex;
    bool asked = false;
    int answer = -1;
};

class CFlashSession
{
public:
    // program: the program's path as the log's command line names it.
    CFlashSession(const FlashOptions& options, CFlashOutput& output, CPrompter& prompter,
                  const wxString& program = "qwj2-flash");

    // What needs no unit, on the main thread before Run: the module files
    // and the settings file are read, the questions the run will need a
    // person for are checked. FLASH_OK to go on, else the exit status.
    int Prepare();
    // The command, on one thread; its exit status.
    int Run();

    // The unit's run: its record, and this view for every step.
    CUnitSession unit;
    CUpgradeSetup& setup = unit.setup;
    CFlashView view;

    // One unit of several (set before Prepare). quietNotFound: a port
    // without a unit is passed over without a word (--all tries every
    // port); unitLines: detect tells of the unit in lines (a run of several
    // shows one row per unit instead); startAnswer: the Start shared by the
    // run's units.
    bool quietNotFound = false;
    bool unitLines = true;
    CStartAnswer* startAnswer = nullptr;

private:
    int Detect();
    int Update();
    int Program();
    int SaveSettings();
    int RestoreSettings();

    // The wizard's detection on --port (or every port); says why when no
    // unit was found.
    bool FindUnit();
    void ReportNotFound();
    // Identity, hardware and versions, for the person or as one event.
    void ReportUnit(const ComponentRows& rows);
    // The unit, in normal mode, for the settings commands.
    bool UnitHasSettings();
    // Engine steps 7 to 17 on the selection, as the wizard runs them;
    // toldToKeepOn: the person has been told to keep the unit on.
    void RunEngines(bool toldToKeepOn);
    // An unfinished upgrade of the unit found: said before anything else
    // and, when offer is set, finished if --yes or the person says so
    // (setup.plan.resume is then set for the main controller step). FLASH_OK to
    // go on with the command, else the exit status.
    int TellUnfinished(bool offer);
    // Presses the network module's Start when --yes or the person says so.
    void OnButton(const wxString& label);
    // The results; the exit status of an update or a program run.
    int Summary();
    // The command that programs these modules again on the unit found.
    wxString AgainCommand(const std::vector<int>& modules) const;
    // The settings file name, absolute.
    wxString SettingsPath() const;

    const FlashOptions& options;
    CFlashOutput& output;
    CPrompter& prompter;
    const wxString program;
    CUpgradeStep* currentStep = nullptr;
    wxString reportedModel;      // the model the unit reported itself
    bool settingsByHand = false; // settings restore: the file has no header of the program's
};

// The "ports" command.
int ListPorts(CFlashOutput& output);
