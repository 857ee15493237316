// qwj2-flash as a script runs it (output to pipes, no terminal) against
// virtual units: what detect reports, what update and program write into
// the unit, the settings round trip, the --on-error rows, refused input and
// a unit not found.
#include "FlashKit.h"

#include "core/UpgradeSetup.h"
#include "cli/FlashOptions.h"
#include "unit/Pty.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsFile.h"
#include "core/Selection.h"
#include "unit/UserSettings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace {

using flashtest::CatalogueSettings;
using flashtest::Events;
using flashtest::FlashRun;
using flashtest::S2Record;
using flashtest::SRecordEnd;
using flashtest::StartUnit;

// The component page's rows for what the unit reports, as this program sees
// them: the versions detect must show.
ComponentRows ExpectedRows(const vu::CVirtualUnit& unit)
{
    // A new setup is filled as detection would fill it: the unit's identity and versions go into
    // found.unitBuild, and the target build is set to that same build. ConsiderComponents and
    // GetComponentRows then give the rows the component page would show for this unit.
    CUpgradeSetup s;
    const vu::UnitIdentity id = unit.Identity();
    // v is a copy, so operator[] on a version the unit does not report adds an empty string here
    // and leaves the unit's memory unchanged.
    std::map<std::string, std::string> v = unit.Memory().versions;
    CBuildInfo& b = s.found.unitBuild;
    b.SetModel(id.model);
    b.SetHardwareConfig(id.videoConfig);
    b.SetBuild(id.build);
    b.mainVersion = v["Main.Version"];
    b.dspVersion = v["DSP.Version"];
    b.videoVersion = v["Video.Version"];
    b.videoMcuVersion = v["Video.Version.MCU"];
    b.videoVxpVersion = v["Video.Version.VXP"];
    b.velmoVersion = v["Velmo.Version"];
    b.DetermineDSPBoard();
    s.plan.targetBuild = b;
    ConsiderComponents(s);
    return GetComponentRows(s);
}

TEST(FlashCommands, DetectReportsTheUnitAsJson)
{
    TempDir folder;
    vu::UnitOptions options;
    // A fixed model, serial and DSP version, so the report can be checked against literal values
    // as well as against the unit's Identity().
    options.model = "R440";
    options.serial = "QWJ2000042";
    options.versions["DSP.Version"] = "v1.07";
    auto unit = StartUnit(folder, options);
    // The program runs with its output going to pipes; Wait returns its exit status, and run.err
    // is printed when the assertion fails.
    FlashRun run(folder, {"detect", "--json", "--port", unit->SlavePath()});
    ASSERT_EQ(FLASH_OK, run.Wait()) << run.err;

    // Events gives the JSON events of one type from standard output. One port was given, so
    // exactly one unit event must appear.
    const std::vector<JsonValue> units = Events(run.out, "unit");
    ASSERT_EQ(1u, units.size()) << run.out;
    const JsonValue& u = units[0];
    const vu::UnitIdentity id = unit->Identity();
    EXPECT_EQ(unit->SlavePath(), u["port"].text);
    EXPECT_EQ("normal", u["mode"].text);
    EXPECT_EQ(id.model, u["model"].text);
    EXPECT_EQ(id.build, u["build"].text);
    EXPECT_EQ(id.serial, u["serial"].text);
    EXPECT_EQ(id.videoConfig, u["hardwareConfig"].text);
    EXPECT_TRUE(u["hardwareReported"].boolean);
    std::map<std::string, std::string> versions = unit->Memory().versions;
    EXPECT_EQ(versions["Main.Version"], u["versions"]["main"].text);
    EXPECT_EQ("v1.07", u["versions"]["dsp"].text);
    EXPECT_EQ(versions["Velmo.Version"], u["versions"]["velmo"].text);
    // A module the unit does not have has no version: null, not "".
    EXPECT_EQ(JsonValue::Type::Null, u["versions"]["videoMcu"].type);

    // The component page's rows: the unit's version, this program's, and
    // which are out of date.
    const ComponentRows rows = ExpectedRows(*unit);
    // Only the rows marked shown appear in modules, and in the same order, so they are compared
    // index by index.
    std::vector<const ComponentRow*> shown;
    for (const ComponentRow& row : rows)
        if (row.shown)
            shown.push_back(&row);
    const JsonValue& modules = u["modules"];
    ASSERT_EQ(shown.size(), modules.items.size());
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_EQ(shown[i]->name, modules.items[i]["module"].text);
        EXPECT_EQ(shown[i]->detected, modules.items[i]["detected"].text);
        // The page's footnote mark is no part of the version.
        wxString latest = shown[i]->latest;
        // EndsWith removes the footnote mark: a latest of "v1.08*" becomes "v1.08" with starred
        // true, and then a note string must be present.
        const bool starred = latest.EndsWith("*", &latest);
        EXPECT_EQ(latest, modules.items[i]["latest"].text);
        EXPECT_EQ(starred ? JsonValue::Type::String : JsonValue::Type::Null, modules.items[i]["note"].type);
        EXPECT_EQ(shown[i]->ticked, modules.items[i]["outOfDate"].boolean);
    }
    EXPECT_TRUE(modules.items[0]["outOfDate"].boolean) << "the unit's main firmware v2.10 is older";

    // The detection's progress has no module; nothing was programmed.
    const std::vector<JsonValue> progress = Events(run.out, "progress");
    ASSERT_FALSE(progress.empty());
    // The first progress event has no module, and the last one reaches 100 percent.
    EXPECT_EQ(JsonValue::Type::Null, progress.front()["module"].type);
    EXPECT_EQ(100, progress.back()["percent"].number);
    // No loader reached the unit, so detect programmed nothing.
    EXPECT_EQ(0u, unit->Counters().loadersReceived);
    EXPECT_NE(std::string::npos, run.Log().find("]: found R440 on " + unit->SlavePath()));

    // Another model asked for: shown as asked, the unit's own kept beside
    // it, and the person warned.
    FlashRun forced(folder, {"detect", "--json", "--model", "r410", "--port", unit->SlavePath()});
    ASSERT_EQ(FLASH_OK, forced.Wait()) << forced.err;
    const JsonValue shownAs = Events(forced.out, "unit").at(0);
    EXPECT_EQ("R410", shownAs["model"].text);
    EXPECT_EQ("R440", shownAs["reportedModel"].text);
    EXPECT_NE(std::string::npos, forced.err.find("qwj2-flash: warning: the unit on " + unit->SlavePath() +
                                                 " reports itself as R440, not R410"))
        << forced.err;
}

// -q leaves the results, -v adds the log's lines as they are written; the
// log names the command as typed, quoted where a shell needs it.
TEST(FlashCommands, QuietSaysTheResultsAndVerboseTheLogToo)
{
    TempDir folder;
    auto unit = StartUnit(folder);
    const std::string port = unit->SlavePath();
    // The trace path contains a space, so the logged command line must quote it.
    const std::string trace = folder.File("line trace.txt");
    FlashRun quiet(folder, {"detect", "-q", "--port", port, "--trace", trace});
    ASSERT_EQ(FLASH_OK, quiet.Wait()) << quiet.err;
    // The results table's header stays under -q, while the progress lines listed next must not
    // appear.
    EXPECT_NE(std::string::npos, quiet.out.find("Module       On the unit")) << quiet.out;
    for (const char* chatter : {"Found R430", "Checking current versions"})
        EXPECT_EQ(std::string::npos, quiet.out.find(chatter)) << quiet.out;
    // The logged command line also holds the --log and --test-time-scale options that FlashRun
    // adds. Only the trace path is quoted, since it is the only argument with a space.
    EXPECT_NE(std::string::npos, quiet.Log().find("]: command line: " + std::string(QWJ_FLASH) + " detect -q --port " +
                                                  port + " --trace '" + trace + "' --log " + folder.File("log.txt") +
                                                  " --test-time-scale " + flashtest::TestClock() + "\n"))
        << quiet.Log();

    FlashRun verbose(folder, {"detect", "--verbose", "--port", port});
    ASSERT_EQ(FLASH_OK, verbose.Wait()) << verbose.err;
    EXPECT_NE(std::string::npos, verbose.out.find("Checking current versions")) << verbose.out;
    // Every line this run logged, in the order logged.
    const std::string log = verbose.Log();
    // Both runs write to the same log.txt, so rfind finds this verbose run's start line; reading
    // starts a little before it.
    std::istringstream lines(log.substr(log.rfind("]: program start: ") - 20));
    size_t at = 0;
    for (std::string line; std::getline(lines, line);)
    {
        // Each search starts where the previous line was found, so the lines must appear on stderr
        // in the same order as in the log, not merely somewhere in it.
        at = verbose.err.find(line + "\n", at);
        ASSERT_NE(std::string::npos, at) << line << "\nnot in\n" << verbose.err;
    }
}

TEST(FlashCommands, UpdateProgramsWhatIsOutOfDateAndThenFindsNothing)
{
    TempDir folder;
    auto unit = StartUnit(folder, flashtest::VideoModuleUnit("v2.10", "v1.03", "v1.08", "v3.6.1"));
    unit->SetSetting("Main.Volume", "-33");
    unit->SetSetting("Source1.Name", "Turntable");
    // The literal is split so that the e is not read as part of the hex escape \xDF (\xDFe would
    // be a single escape).
    unit->SetSetting("Source2.Name", "Caf\xE9 Stra\xDF"
                                     "e"); // the unit's bytes, Latin-1
    // Taken before any run, so the settings can be compared after the upgrade rewrites them.
    const std::map<std::string, std::string> before = CatalogueSettings(*unit);
    const ComponentRows rows = ExpectedRows(*unit);

    // Without --yes a script is not asked and nothing is programmed.
    FlashRun unasked(folder, {"update", "--port", unit->SlavePath()});
    // Without --yes and with no terminal, the run ends with the command-line status before any
    // loader is sent.
    EXPECT_EQ(FLASH_COMMAND_LINE, unasked.Wait());
    EXPECT_NE(std::string::npos, unasked.err.find("give --yes")) << unasked.err;
    EXPECT_EQ(0u, unit->Counters().loadersReceived);

    FlashRun first(folder, {"update", "--yes", "--json", "--port", unit->SlavePath()});
    EXPECT_EQ(FLASH_OK, first.Wait()) << first.out << first.err;
    const std::vector<JsonValue> results = Events(first.out, "result");
    std::vector<std::string> programmed;
    for (const JsonValue& r : results)
    {
        programmed.push_back(r["module"].text);
        EXPECT_EQ("Program OK", r["result"].text) << r["module"].text;
    }
    std::vector<std::string> outOfDate;
    for (const ComponentRow& row : rows)
        if (row.shown && row.ticked)
            outOfDate.push_back(row.name.ToStdString());
    EXPECT_EQ((std::vector<std::string>{"Main", "DSP", "Video", "Velmo/OSD"}), outOfDate);
    // The modules are programmed in the order of the page's rows, and only those marked out of
    // date.
    EXPECT_EQ(outOfDate, programmed);
    // --yes pressed the network module's Start.
    const std::vector<JsonValue> started = Events(first.out, "start");
    ASSERT_EQ(1u, started.size());
    EXPECT_EQ("--yes", started[0]["by"].text);
    // Its words say so: nobody is asked to press a button.
    const std::vector<JsonValue> asked = Events(first.out, "startQuestion");
    ASSERT_EQ(1u, asked.size());
    EXPECT_NE(std::string::npos, asked[0]["text"].text.find("The upgrade starts by itself (--yes).")) << first.out;
    EXPECT_EQ(std::string::npos, first.out.find("Start button")) << first.out;
    const std::vector<JsonValue> summary = Events(first.out, "summary");
    ASSERT_EQ(1u, summary.size());
    EXPECT_EQ(FLASH_OK, summary[0]["status"].number);
    EXPECT_GT(summary[0]["bytes"].number, 133120);

    // The unit now reports this program's versions and kept its settings;
    // the settings file the main controller's step left holds them too.
    std::map<std::string, std::string> versions = unit->Memory().versions;
    EXPECT_EQ(rows[MODULE_MAIN].latest.ToStdString(), versions["Main.Version"]);
    EXPECT_EQ(rows[MODULE_DSP].latest.ToStdString(), versions["DSP.Version"]);
    EXPECT_EQ(rows[MODULE_VIDEO].latest.ToStdString(), versions["Video.Version"]);
    // This program's version for Velmo carries the page's footnote mark; the unit reports it
    // without the mark.
    EXPECT_EQ(rows[MODULE_VELMO].latest.ToStdString(), versions["Velmo.Version"] + "*");
    EXPECT_EQ("20000000", unit->Identity().videoConfig);
    EXPECT_EQ(before, CatalogueSettings(*unit));
    const std::string log = first.Log();
    const size_t named = log.find("]: user settings saved to ");
    ASSERT_NE(std::string::npos, named);
    // 26 is the length of "]: user settings saved to ", so the substring is the file path up to
    // the end of that log line.
    const std::string backup = log.substr(named + 26, log.find('\n', named) - named - 26);
    CUnitSettings saved;
    // An Outcome tests as true on success; Reason gives the failure for the assertion message.
    const qwj::Outcome loaded = LoadSettingsFile(backup, saved);
    ASSERT_TRUE(loaded) << loaded.Reason();
    EXPECT_EQ("-33", saved.values["Main.Volume"]);

    // The counters are taken now so the second run can be shown to add nothing to them.
    const vu::UnitCounters counted = unit->Counters();
    FlashRun second(folder, {"update", "--json", "--yes", "--port", unit->SlavePath()});
    EXPECT_EQ(FLASH_OK, second.Wait()) << second.err;
    // All modules are now current, so no result events appear and the summary has 0 bytes and no
    // results.
    EXPECT_TRUE(Events(second.out, "result").empty()) << second.out;
    const std::vector<JsonValue> nothing = Events(second.out, "summary");
    ASSERT_EQ(1u, nothing.size());
    EXPECT_EQ(0, nothing[0]["bytes"].number);
    EXPECT_EQ(0u, nothing[0]["results"].items.size());
    EXPECT_EQ(counted.loadersReceived, unit->Counters().loadersReceived);
    EXPECT_EQ(counted.mainBlocks, unit->Counters().mainBlocks);
    EXPECT_EQ(counted.settingsApplied, unit->Counters().settingsApplied);

    // A module listed is programmed though the unit reports it current, as
    // one stopped half way may: the command the advice after a stop names.
    FlashRun listed(folder, {"update", "--json", "--yes", "--modules", "video", "--port", unit->SlavePath()});
    EXPECT_EQ(FLASH_OK, listed.Wait()) << listed.err;
    const std::vector<JsonValue> relisted = Events(listed.out, "result");
    ASSERT_EQ(1u, relisted.size()) << listed.out;
    EXPECT_EQ("Video", relisted[0]["module"].text);
    EXPECT_EQ("Program OK", relisted[0]["result"].text);
    // The listed module adds exactly one loader to the count.
    EXPECT_EQ(counted.loadersReceived + 1, unit->Counters().loadersReceived);
}

// A unit found in recovery mode gets its main controller recovered; one held
// in its boot loader cannot say which firmware fits it.
TEST(FlashCommands, UpdateRecoversAUnitButLeavesOneInItsBootLoaderAlone)
{
    // Recovery mode must end in normal mode with one completed programming; the boot-loader case
    // must end with FLASH_CANNOT_UPDATE, its mode unchanged and nothing completed.
    const struct
    {
        vu::UnitMode mode;
        int status;
        const char* says;
    } cases[] = {
        {vu::UnitMode::Recovery, FLASH_OK, "Main firmware recovered successfully."},
        {vu::UnitMode::BootLoader, FLASH_CANNOT_UPDATE, "update cannot choose its firmware"},
    };
    for (const auto& c : cases)
    {
        // A new folder and unit for each case, so counters and modes do not carry over.
        TempDir folder;
        vu::UnitOptions options;
        options.mode = c.mode;
        options.model = "R440";
        options.build = "R440_HX21_XM";
        auto unit = StartUnit(folder, options);
        FlashRun run(folder, {"update", "--yes", "--port", unit->SlavePath()});
        EXPECT_EQ(c.status, run.Wait()) << run.out << run.err;
        EXPECT_NE(std::string::npos, (run.out + run.err).find(c.says)) << run.out << run.err;
        const bool recovered = c.status == FLASH_OK;
        EXPECT_EQ(recovered ? vu::UnitMode::Normal : c.mode, unit->Identity().mode);
        EXPECT_EQ(recovered ? 1u : 0u, unit->Counters().programmingsCompleted);
    }
}

TEST(FlashCommands, SettingsSavedAndRestoredGiveBackEveryCatalogueKey)
{
    TempDir folder;
    auto unit = StartUnit(folder);
    unit->SetSetting("Main.Volume", "-27");
    unit->SetSetting("Zone2.Source", "4");
    unit->SetSetting("Source3.Name", "Tape Deck");
    unit->SetSetting("Source4.Name", "B\xFCro TV"); // the unit's own bytes, Latin-1
    const std::map<std::string, std::string> before = CatalogueSettings(*unit);
    const std::string file = folder.File("kept/settings.txt");
    std::filesystem::create_directories(folder.File("kept"));

    FlashRun save(folder, {"settings", "save", file, "--port", unit->SlavePath()});
    ASSERT_EQ(FLASH_OK, save.Wait()) << save.err;
    // A unit started with default options reports model R430 and serial QWJ2004711, and the file
    // holds 771 settings.
    EXPECT_NE(std::string::npos, save.out.find("Saved 771 user settings of R430 QWJ2004711 to " + file));

    // Several keys are changed, including one that was never set, so the restore has to write more
    // than one value back; the ASSERT_NE confirms the change took effect.
    unit->SetSetting("Main.Volume", "-5");
    unit->SetSetting("Source3.Name", "Other");
    unit->SetSetting("Source4.Name", "B_ro TV");
    unit->SetSetting("iPod.Shuffle", "On");
    ASSERT_NE(before, CatalogueSettings(*unit));

    FlashRun restore(folder, {"settings", "restore", file, "--json", "--port", unit->SlavePath()});
    ASSERT_EQ(FLASH_OK, restore.Wait()) << restore.err;
    // The whole catalogue must match the values before the change, not only the keys that were
    // changed.
    EXPECT_EQ(before, CatalogueSettings(*unit));
    const std::vector<JsonValue> restored = Events(restore.out, "settingsRestored");
    ASSERT_EQ(1u, restored.size());
    EXPECT_EQ(771, restored[0]["settings"].number);
    EXPECT_EQ(100, Events(restore.out, "progress").back()["percent"].number);
}

// A setting the unit stores with a bit flipped, whenever it is written: the
// upgrade and the restore of a file name it, keep the file and end with 4.
TEST(FlashCommands, ASettingTheUnitDoesNotKeepIsNamedAndTheRunEndsWithFour)
{
    // The position of Main.Volume among the user settings is where the fault is aimed.
    const long volume = vu::CUserSettings().Position("Main.Volume");
    const struct
    {
        bool restore; // settings restore FILE, or an upgrade
        const char* event;
    } cases[] = {{false, "settingsLeft"}, {true, "settingsRestored"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.event);
        TempDir folder;
        vu::UnitOptions options;
        options.versions = {{"Main.Version", "v2.10"}};
        auto unit = StartUnit(folder, options);
        unit->SetSetting("Main.Volume", "-35");
        const std::string file = folder.File("settings.txt");
        if (c.restore)
        {
            FlashRun save(folder, {"settings", "save", file, "--port", unit->SlavePath()});
            ASSERT_EQ(FLASH_OK, save.Wait()) << save.err;
        }
        // From now on the unit stores Main.Volume with a bit flipped, so -35 written is read back
        // as -34.
        unit->SetFaults({{{"settings-flip-in", volume}}});
        const std::vector<std::string> args =
            c.restore ? std::vector<std::string>{"settings", "restore", file, "--json", "--port", unit->SlavePath()}
                      : std::vector<std::string>{"update", "--yes",  "--json",         "--modules",
                                                 "main",   "--port", unit->SlavePath()};
        FlashRun run(folder, args);
        // The run ends with FLASH_MODULE_FAILED even in the upgrade case, where the module itself
        // reports Program OK (checked below).
        EXPECT_EQ(FLASH_MODULE_FAILED, run.Wait()) << run.out << run.err;

        const std::string named =
            "The unit does not hold this user setting as it was written back: Main.Volume reads -34 where -35 was "
            "written.";
        EXPECT_NE(std::string::npos, run.err.find(named)) << run.err;
        EXPECT_NE(std::string::npos, run.Log().find("user setting not kept by the unit: Main.Volume reads back "
                                                    "\"-34\", written \"-35\""));
        // The upgrade reports the setting under settingsLeft, and the restore under
        // settingsRestored; each names the key, the written value and the value read back.
        const std::vector<JsonValue> events = Events(run.out, c.event);
        ASSERT_EQ(1u, events.size()) << run.out;
        const JsonValue& notKept = events[0]["notKept"];
        ASSERT_EQ(1u, notKept.items.size()) << run.out;
        EXPECT_EQ("Main.Volume", notKept.items[0]["key"].text);
        EXPECT_EQ("-35", notKept.items[0]["written"].text);
        EXPECT_EQ("-34", notKept.items[0]["read"].text);
        if (!c.restore)
        {
            const JsonValue main = Events(run.out, "summary").at(0)["results"].items.at(0);
            EXPECT_EQ("Program OK", main["result"].text);
            EXPECT_EQ(named, main["cause"].text);
            // The settings file named in the event is left on disk.
            EXPECT_TRUE(std::filesystem::exists(events[0]["file"].text));
        }
    }
}

// The settings file cannot be written (here its folder's place is taken by
// a file): the main controller is left alone, the reason names the folder,
// and the run ends with the status of a file that could not be written.
TEST(FlashCommands, ASettingsFileThatCannotBeWrittenLeavesTheMainControllerAlone)
{
    TempDir folder;
    vu::UnitOptions options;
    options.versions = {{"Main.Version", "v2.10"}};
    auto unit = StartUnit(folder, options);
    // A file named data takes the place where the settings folder would be made, so the settings
    // cannot be saved.
    folder.Write("data", "not a folder");
    FlashRun run(folder, {"update", "--yes", "--modules", "main", "--port", unit->SlavePath()});
    EXPECT_EQ(FLASH_NOT_WRITTEN, run.Wait()) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find("The user settings could not be saved in " + folder.File("data")))
        << run.out;
    // The main controller was never touched, so the run gives no advice to power the unit off.
    EXPECT_EQ(std::string::npos, run.out.find("turn off the power")) << run.out;
    EXPECT_EQ(0u, unit->Counters().loadersReceived);
    EXPECT_EQ("v2.10", unit->Memory().versions["Main.Version"]);
}

TEST(FlashCommands, AFailedAttemptIsRetriedOrEndsTheRunAsOnErrorSays)
{
    const struct
    {
        const char* onError;
        int status;
        const char* answer;
        const char* result;
    } cases[] = {
        {"retry", FLASH_OK, "retry", "Program OK"},
        {"abort", FLASH_MODULE_FAILED, "terminate", "Program Error"},
    };
    for (const auto& c : cases)
    {
        TempDir folder;
        vu::UnitOptions options;
        // The fault makes the first attempt fail, which is why exactly one question is asked in
        // each case.
        options.onceFaults.items["mcu-drop-ack"] = 3;
        auto unit = StartUnit(folder, options);
        // The image has a single S2 record and an end record.
        const std::string image = folder.Write("main.mot", S2Record(0x0E0000, {0x11}) + SRecordEnd());
        FlashRun run(folder,
                     {"program", "-mcu", image, "--json", "--on-error", c.onError, "--port", unit->SlavePath()});
        EXPECT_EQ(c.status, run.Wait()) << c.onError << "\n" << run.err;
        const std::vector<JsonValue> questions = Events(run.out, "question");
        ASSERT_EQ(1u, questions.size()) << c.onError;
        EXPECT_EQ(c.answer, questions[0]["answer"].text);
        EXPECT_EQ("Firmware Load Error - Retry?", questions[0]["caption"].text);
        // The question and the summary name what failed as the log said it,
        // and a failed run names the command that programs the module again.
        EXPECT_EQ("programming error", questions[0]["cause"].text);
        EXPECT_NE(std::string::npos, questions[0]["text"].text.find("The log says: programming error"));
        const std::vector<JsonValue> results = Events(run.out, "result");
        ASSERT_EQ(1u, results.size());
        EXPECT_EQ(c.result, results[0]["result"].text);
        const JsonValue summary = Events(run.out, "summary").at(0);
        if (c.status == FLASH_OK)
        {
            // Nothing failed in the end: no cause, no command to run again.
            EXPECT_EQ(JsonValue::Type::Null, results[0]["cause"].type);
            // A run that ends OK has no cause on its result and no command to run again in its
            // summary.
            EXPECT_EQ(JsonValue::Type::Null, summary["again"].type);
        }
        else
        {
            EXPECT_EQ("programming error", results[0]["cause"].text);
            EXPECT_EQ("programming error", summary["results"].items.at(0)["cause"].text);
            // The command to run again repeats the module option and port, but not --json or
            // --on-error.
            EXPECT_EQ("qwj2-flash program -mcu " + image + " --port " + unit->SlavePath(), summary["again"].text);
        }
        EXPECT_EQ(c.status == FLASH_OK ? 1u : 0u, unit->Counters().programmingsCompleted) << c.onError;
        // The settings file carries the unit's serial number; a run that
        // ends without writing it back names it and the command.
        const std::string folderName = folder.File("data") + "/qwj2-loader/settings/";
        const std::string log = run.Log();
        const size_t saved = log.find("]: user settings saved to " + folderName + "QWJ2004711-");
        ASSERT_NE(std::string::npos, saved) << log;
        // The same 26-character prefix as in the update test is skipped to reach the path.
        const std::string file = log.substr(saved + 26, log.find('\n', saved) - saved - 26);
        const std::vector<JsonValue> left = Events(run.out, "settingsLeft");
        // settingsLeft appears only when the run failed; then the event and stderr both name the
        // restore command.
        ASSERT_EQ(c.status == FLASH_OK ? 0u : 1u, left.size()) << c.onError;
        if (c.status != FLASH_OK)
        {
            EXPECT_EQ(file, left[0]["file"].text);
            EXPECT_EQ("qwj2-flash settings restore " + file, left[0]["command"].text);
            EXPECT_NE(std::string::npos, run.err.find("qwj2-flash settings restore " + file)) << run.err;
        }
    }
}

TEST(FlashCommands, RefusedInputEndsWithTheReasonBeforeAnyPortIsOpened)
{
    TempDir folder;
    folder.Write("bad.mot", "S2050E000011DB\nS2 this is no record\n");
    // Cut at a line end: without the end record a run would program the
    // rest of the module blank and say "Program OK".
    folder.Write("cut.mot", "S00600004844521B\nS20510000011D9\n");
    folder.Write("cut.hex", ":0100000011EE\n");
    folder.Write("cut.txt", "# QWJ2 user settings: R430\nMain.Volume=-20\n");
    // A name that is no UTF-8 (Latin-1 "é"): opened by its bytes all the same.
    folder.Write("caf\xE9.txt", "# QWJ2 user settings: R430\nMain.Volume=-20\n");
    // A single line of 5 MiB of digits, longer than the unit sends.
    folder.Write("long.txt", "Main.Volume=" + std::string(5 * 1024 * 1024, '9') + "\n# end: 1 settings\n");
    folder.Write("euro.txt", "Source1.Name=5 \xE2\x82\xAC\n# end: 1 settings\n");
    // A FIFO is not a regular file, so the restore refuses it before reading.
    ASSERT_EQ(0, mkfifo(folder.File("fifo").c_str(), 0600));
    const std::string noPort = folder.File("no-such-port");
    const struct
    {
        std::vector<std::string> args;
        std::string reason;
        // Most cases end with the command-line status; the two save cases end with
        // FLASH_NOT_WRITTEN.
        int status = FLASH_COMMAND_LINE;
    } cases[] = {
        {{"program", "-mcu", folder.File("missing.mot")}, "Cannot use the file given with -mcu"},
        {{"program", "-mcu", folder.File("bad.mot")}, "bad.mot"},
        {{"program", "-kd550", folder.File("cut.mot")}, "cut.mot has no termination record (S7, S8 or S9)"},
        {{"program", "-uart", folder.File("cut.hex")}, "cut.hex has no end-of-file record"},
        {{"program", "-kd560-vxp", folder.File("one.bin")}, "program: -kd560-vxp needs two FILEs"},
        {{"program", "-fast"}, "at least one module option"},
        {{"settings", "restore", folder.File("cut.txt")}, "is incomplete"},
        {{"settings", "restore", folder.File("caf\xE9.txt")}, "is incomplete"},
        {{"settings", "restore", folder.File("long.txt")}, "line 1: longer than any line the unit sends"},
        {{"settings", "restore", folder.File("euro.txt")}, "cannot take the character"},
        {{"settings", "restore", folder.File("fifo")}, "not a regular file"},
        {{"settings", "restore", folder.File("none.txt")}, "cannot be read"},
        {{"update", "--modules", "uart"}, "unknown module \"uart\""},
        {{"update", "--on-error", "ask"}, "--on-error ask needs a terminal"},
        // What would only go wrong after the search for the unit.
        {{"update"}, "there is no terminal to ask at: give --yes"},
        {{"settings", "save", folder.File("absent/settings.txt")},
         "the folder " + folder.File("absent") + " does not exist (it is not made for you)",
         FLASH_NOT_WRITTEN},
        {{"settings", "save", folder.File("kept")}, "kept is a folder", FLASH_NOT_WRITTEN},
    };
    // kept is made here for the "kept is a folder" case; absent is never made, and the check after
    // the loop confirms the run did not make it either.
    std::filesystem::create_directories(folder.File("kept"));
    for (const auto& c : cases)
    {
        std::vector<std::string> args = c.args;
        args.push_back("--port");
        args.push_back(noPort);
        // Each case gets a port that does not exist, so reaching the search would show up in the
        // log.
        FlashRun run(folder, args);
        EXPECT_EQ(c.status, run.Wait()) << c.reason;
        EXPECT_NE(std::string::npos, run.err.find(c.reason)) << run.err;
        // find must return 0: stderr begins with the program's name.
        EXPECT_EQ(0u, run.err.find("qwj2-flash: ")) << "an error names the program:\n" << run.err;
        // The log has no "selected" line, so no port was tried for any refused input.
        EXPECT_EQ(std::string::npos, run.Log().find("selected")) << "a port was tried:\n" << run.Log();
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("absent")));
}

TEST(FlashCommands, NoUnitFoundSaysWhyAndExitsTwo)
{
    TempDir folder;
    // The pseudo-terminal opens but never answers, which gives the second reason: a port that
    // opened but had no unit.
    CPty silent;
    ASSERT_TRUE(silent.IsOk());
    const struct
    {
        std::string port;
        const char* reason;
    } cases[] = {
        {folder.File("no-such-port"), "does not exist"},
        {silent.GetSlavePath(), "Please double check the connection"},
    };
    for (const auto& c : cases)
    {
        FlashRun run(folder, {"detect", "--port", c.port});
        EXPECT_EQ(FLASH_NOT_FOUND, run.Wait()) << run.err;
        // Both cases name the one port tried, followed by its own reason.
        EXPECT_NE(std::string::npos, run.err.find("qwj2-flash: No QWJ2 was found. Port tried: " + c.port + "."))
            << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.reason)) << run.err;
    }
}

TEST(FlashCommands, SigtermEndsTheRunAtOnceWithALastLine)
{
    TempDir folder;
    auto unit = StartUnit(folder);
    FlashRun run(folder, {"detect", "--port", unit->SlavePath()});
    // Waits until the virtual unit is powered on, so the signal arrives while the run is working
    // with it.
    while (unit->Identity().powerOn == false)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(run.pid, SIGTERM);
    EXPECT_EQ(FLASH_TERMINATED, run.Wait());
    // 143 is 128 plus SIGTERM's signal number 15, the usual shell status for a process ended by
    // that signal.
    EXPECT_NE(std::string::npos, run.err.find("Stopped. Exit status 143.")) << run.err;
    std::string log = run.Log();
    // Trailing newlines are removed so that rfind('\n') finds the start of the last logged line.
    while (!log.empty() && log.back() == '\n')
        log.pop_back();
    EXPECT_NE(std::string::npos, log.substr(log.rfind('\n')).find("]: program ended by SIGTERM, exit status 143"))
        << log;
}

// The program must run where there is no desktop: nothing of GTK or X.
TEST(FlashCommands, LinksNoWindowLibrary)
{
    // ldd lists the shared libraries the program loads; pclose must return 0 for the list to
    // count.
    FILE* pipe = popen(("ldd " + std::string(QWJ_FLASH)).c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string libraries;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        libraries += buffer;
    ASSERT_EQ(0, pclose(pipe));
    // The program must load wx's base library, so the missing GUI libraries show that it was built
    // without them, not that the list is empty.
    EXPECT_NE(std::string::npos, libraries.find("libwx_baseu"));
    for (const char* gui : {"gtk", "gdk", "libX11", "libwx_gtk"})
        EXPECT_EQ(std::string::npos, libraries.find(gui)) << gui << " in\n" << libraries;
}

} // namespace
