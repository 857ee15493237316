// The one record every step of the wizard shares: command-line options, the
// connection to the unit, what was detected and chosen, the results, the saved
// user settings and the nine firmware image objects.
#pragma once

#include "core/ModuleResult.h"
#include "images/UpgradeData.h"
#include "link/BuildInfo.h"
#include "link/ComPort.h"
#include "link/LineTrace.h"
#include "link/RenesasBoot.h"
#include "link/Timing.h"
#include "settings/UnitSettings.h"
#include "settings/UpgradeJournal.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// How the unit was found (unitMode).
enum UnitMode
{
    UNIT_NORMAL = 0,
    UNIT_BOOT_LOADER = 1,
    UNIT_RECOVERY = 2
};

// What the last search for the unit met besides silence, so that the
// not-found page can say it instead of blaming the cable.
struct CProbeReport
{
    struct Entry
    {
        wxString port;
        wxString text; // the system's reason, or the model answered
        int error = 0; // errno of a refused open
    };
    std::vector<Entry> unopened;      // could not be opened: busy, missing ...
    std::vector<Entry> unknownModels; // answered with a model we do not know
    std::vector<Entry> lost;          // hung up or failed while in use
    size_t opened = 0;                // candidates that did open

    void Clear() { *this = CProbeReport(); }
};

// What the command line asked for, as the option table reads it.
struct RunOptions
{
    bool logSettings = false;
    bool fast = false;
    bool dx710Boot = false;
    bool autoMode = false;
    bool fromFiles = false;
    bool keepUnitConfig = false;
    // Nobody is there to press a Cancel button (a script): waits that only a
    // person could end are bounded instead.
    bool unattended = false;
    int32_t pages = -1;
    wxString forcedModel;
    wxString portOption; // kept as typed: a device path is case-sensitive
};

// What the search for the unit found: where it answers, in which mode, what
// it reported, and an upgrade of it left unfinished.
struct FoundUnit
{
    wxString portName; // where the unit answered; Reset keeps it
    // Why the last detection found no unit, beyond silence.
    CProbeReport probe;
    // The unit did not report its build string or its hardware word, so the
    // hardware page preselects a guess and must say so.
    bool hardwareGuessed = false;
    int32_t unitMode = UNIT_NORMAL;
    CBuildInfo unitBuild;
    wxString unitSerial; // "Main.Serial" as the unit reported it
    // The unfinished main-controller upgrades the detection found for the
    // unit, newest first: its own (at most one) when it said its serial
    // number; every unit's on this computer when it could not (boot loader,
    // recovery, no serial: unfinishedByPort), for the person to choose from.
    std::vector<CJournal> offers;
    // The one offered (a unit with a serial) or chosen by the person.
    std::optional<CJournal> unfinished;
    bool unfinishedByPort = false;
};

// What this pass is to do: the modules chosen, the build they are brought
// to, and whether an unfinished upgrade is finished.
struct UpgradePlan
{
    bool selected[MODULE_COUNT] = {};
    CBuildInfo targetBuild;
    bool configChanged = false;
    // The front end chose to finish the unfinished upgrade found: the main controller step programs
    // it if need be and writes back the settings of its file.
    bool resume = false;
};

class CUpgradeSetup
{
public:
    CUpgradeSetup();
    virtual ~CUpgradeSetup();
    CUpgradeSetup(const CUpgradeSetup&) = delete;
    CUpgradeSetup& operator=(const CUpgradeSetup&) = delete;

    // Fills the record from the program's arguments (element 0 is the
    // program path). False when the program must end: after the help window
    // for a wrong command line, at once when a file or the video
    // configuration is refused.
    bool ParseCommandLine(int argc, const wxChar* const* argv);
    bool ParseCommandLine(const wxArrayString& args);
    // The folder given with "-log-dir" (the last one), read before the log
    // opens; empty without one.
    static wxString LogFolderOption(const wxArrayString& args);

    // Starts the support trace (-trace, --trace): every byte on the line to
    // the unit, from the next port opened on. Failed with the file and the
    // system's reason.
    qwj::Outcome OpenTrace(const wxString& path);

    // Clears what one pass over the unit found and chose; the command-line
    // fields stay.
    void Reset();
    // Clears what a pass did (results, causes, its settings file, journal
    // and restore): every pass, a run from files' second one too, starts
    // with none of an earlier pass's. Reset does this as well.
    void BeginPass();

    // Every selected module was programmed (true when none was).
    bool AllSelectedProgrammed() const;

    bool UpdateTargetVersions() { return images.UpdateTargetVersions(plan.targetBuild, found.unitMode); }

    // The nine firmware images: the ones carried by the program, or the
    // files the command line gave.
    CUpgradeImages images;

    // What the command line asked for; Reset leaves it alone.
    RunOptions options;
    // Where the search for the unit gets the names of the ports to try:
    // the system's list when empty. Tests hand in their pseudo-terminals,
    // so that nothing opens a real port.
    std::function<void(wxArrayString&)> portSource;
    // The clock of every pause and time-out of the run (tests speed it up).
    // Declared before port, which counts on it until it is closed.
    qwj::CTimeBase time;
    // The support trace, when one was asked for: every port detection opens
    // writes to it. Declared before port, which does so until it is closed.
    std::unique_ptr<qwj::CLineTrace> trace;
    std::unique_ptr<CComPort> port; // closed when the record goes
    // What the last search for the unit found.
    FoundUnit found;
    // What this pass is to do.
    UpgradePlan plan;
    // The seven bytes sent in the boot loader's ID check: a setting (see
    // ProgramConfig.h), never logged or shown.
    renesas::IdCode idCode = renesas::kDefaultIdCode;
    ModuleResult results[MODULE_COUNT] = {};
    // Why a module's last attempt failed, in the log's words ("download boot
    // loader error"); empty once an attempt succeeded.
    wxString causes[MODULE_COUNT];
    bool mainLoaded = false;
    CUnitSettings settings;
    // Where the main controller engine keeps the settings it read before
    // anything is erased: the folder (the user's data folder unless a test
    // says otherwise) and this pass's file, empty until written.
    wxString settingsBackupFolder;
    wxString settingsBackup;
    // The settings file of this pass could not be written (the main
    // controller was then left alone): a front end says so in its status.
    bool settingsNotSaved = false;
    // The unit confirmed every setting written back in this pass.
    bool settingsRestored = false;
    // The earlier upgrade this pass finished (its settings are back): told
    // on the summary. Finishing is done once: plan.resume is then cleared,
    // and a main controller chosen again is a new upgrade of its own.
    std::optional<CJournal> finishedUpgrade;
    // Why a step of this pass's journal could not be written (empty when
    // every one was): the run ends as one that could not keep the settings
    // safe, and the front ends say so.
    wxString journalNotWritten;
    // The journal of this pass's main-controller upgrade (its path empty
    // while there is none): the new one, or the one being finished.
    CJournal journal;

    // The settings file of this pass that has not been written back yet
    // (empty when none), for a front end's other thread: what Ctrl+C or Exit
    // must name. The main controller step keeps it up to date.
    wxString PendingSettings() const;
    void SetPendingSettings(const wxString& path);

    // Shows the command-line help window. The GUI sets it; left empty, a
    // wrong command line just makes ParseCommandLine return false, so the
    // parser runs without a display.
    std::function<void()> showHelp;
    // The log file of the run, for the pages that name it; empty when the
    // log has no file.
    wxString logFile;

private:
    mutable std::mutex pendingMutex;
    wxString pendingSettings;

    bool Fail();
};
