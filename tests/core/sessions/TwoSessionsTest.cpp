// Two units served by one process at the same time: each session finds its
// own unit on the ports it was given, programs its main controller with the
// user settings kept around it, and keeps its result, log and settings file
// to itself. scripts/tsan.sh runs this under ThreadSanitizer.
#include "LogLines.h"
#include "RecordingView.h"
#include "ResultPrint.h"
#include "TempDir.h"
#include "UnitChecks.h"

#include "core/UnitSession.h"
#include "settings/SettingsFile.h"
#include "core/flow/StepRunner.h"
#include "core/flow/StepTable.h"
#include "core/UnitDetection.h"
#include "unit/VirtualUnit.h"

#include <wx/log.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Host and unit share one scale while programming, as the engine tests do;
// the detection's power-on wait only counts once the unit has answered.
constexpr double kScale = 0.25;
constexpr double kWaitScale = 0.01;
constexpr unsigned kPauseFloorMs = 100;
constexpr unsigned kBudgetFloorMs = 500; // a unit the machine paused still answers in time

// One session's log: what the threads routed to it wrote, nothing else.
class SessionLog : public wxLog
{
public:
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }
    bool Has(const std::string& text)
    {
        for (const std::string& line : Lines())
            if (line == text)
                return true;
        return false;
    }
    bool Mentions(const std::string& text)
    {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(msg.ToStdString());
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

// A unit with the session that serves it.
struct Served
{
    explicit Served(const std::string& serial, const std::string& presetName) : serial(serial), presetName(presetName)
    {
        vu::UnitOptions o;
        o.model = "R430";
        o.build = "R430_HX21_XM";
        o.versions["Main.Version"] = "v2.10";
        o.serial = serial;
        o.stateDir = state.File("unit");
        o.timeScale = kScale;
        unit = std::make_unique<vu::CVirtualUnit>(o);
        EXPECT_TRUE(Started(*unit));
        unit->SetSetting("Preset3.Name", presetName);
        unit->SetSetting("Main.Volume", "-35");
    }
    ~Served()
    {
        session.setup.port.reset();
        EXPECT_TRUE(Stopped(*unit));
    }

    // The whole run, on the calling thread: detection on the session's own
    // ports, then the main controller step from the step table.
    void Run()
    {
        CUpgradeSetup& setup = session.setup;
        session.log = &log;
        session.view = &view;
        setup.settingsBackupFolder = backups.File("settings");
        const std::string path = unit->SlavePath();
        setup.portSource = [path](wxArrayString& ports) { ports.Add(path); };
        setup.time.SetScale(kScale);
        setup.time.SetPauseFloor(kPauseFloorMs);
        setup.time.SetBudgetFloor(kBudgetFloorMs);
        view.onFirstLabel = [&setup] { setup.time.SetPauseScale(kWaitScale); };

        const CSessionLog routed(session);
        CUpgradeStep finder;
        session.Attach(finder);
        found = CUnitDetection(finder).Run();
        if (found == STEP_NOT_FOUND)
            return;

        setup.time.SetScale(kScale);
        setup.plan.targetBuild = setup.found.unitBuild;
        setup.UpdateTargetVersions();
        setup.plan.selected[MODULE_MAIN] = true;
        const CStepRunner runner(StepTable(), session);
        std::unique_ptr<CUpgradeStep> step = runner.Make(STEP_MCU);
        target = runner.RunHere(*step);
    }

    const std::string serial;
    const std::string presetName;
    TempDir state;
    TempDir backups;
    std::unique_ptr<vu::CVirtualUnit> unit;
    CUnitSession session;
    SessionLog log;
    RecordingView view;
    int found = -1;
    int target = -1;
};

TEST(TwoSessions, EachProgramsItsOwnUnitAndKeepsItsOwnSettingsAndLog)
{
    LogLines processLog;
    Served first("QWJ2000101", "First unit");
    Served second("QWJ2000202", "Second unit");

    std::thread a([&] { first.Run(); });
    std::thread b([&] { second.Run(); });
    a.join();
    b.join();

    const struct
    {
        Served& own;
        Served& other;
    } cases[] = {{first, second}, {second, first}};
    for (const auto& c : cases)
    {
        Served& own = c.own;
        SCOPED_TRACE(own.serial);
        const CUpgradeSetup& setup = own.session.setup;
        ASSERT_NE(own.found, STEP_NOT_FOUND);
        EXPECT_EQ(setup.found.portName.ToStdString(), own.unit->SlavePath());
        EXPECT_EQ(setup.found.unitSerial.ToStdString(), own.serial);
        EXPECT_EQ(own.target, STEP_NEXT);
        EXPECT_EQ(setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
        EXPECT_TRUE(own.view.questions.empty());

        // The settings file is the unit's own, named by its serial, in the
        // session's own folder, holding what that unit held.
        const std::string backup = setup.settingsBackup.ToStdString();
        EXPECT_EQ(backup.rfind(setup.settingsBackupFolder.ToStdString() + "/" + own.serial + "-", 0), 0u) << backup;
        CUnitSettings fromDisk;
        const qwj::Outcome loaded = LoadSettingsFile(setup.settingsBackup, fromDisk);
        ASSERT_TRUE(loaded) << loaded.Reason();
        EXPECT_EQ(fromDisk.values["Preset3.Name"], own.presetName);
        EXPECT_EQ(own.unit->Setting("Preset3.Name"), own.presetName);
        EXPECT_EQ(own.unit->Setting("Main.Volume"), "-35");

        // The log tells this unit's run and nothing of the other's.
        EXPECT_TRUE(own.log.Has("user settings saved to " + backup));
        EXPECT_TRUE(own.log.Has("main upgrade completed successfully"));
        EXPECT_TRUE(own.log.Has("restore user settings complete"));
        EXPECT_TRUE(own.log.Mentions(own.unit->SlavePath()));
        EXPECT_FALSE(own.log.Mentions(c.other.serial));
        EXPECT_FALSE(own.log.Mentions(c.other.unit->SlavePath()));
    }
    EXPECT_NE(first.session.setup.settingsBackup, second.session.setup.settingsBackup);
    // Nothing of either run reached the process's own log.
    EXPECT_FALSE(processLog.Has("main upgrade completed successfully"));
}

} // namespace
