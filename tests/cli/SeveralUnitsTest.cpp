// qwj2-flash on several units at once: three virtual units updated by one
// run, one of them with a DSP that fails its first checksum; Ctrl+C at a
// terminal while they are being programmed; and how the units' statuses
// make the run's.
#include "FlashKit.h"
#include "PortFlags.h"

#include "cli/FlashOptions.h"
#include "cli/SeveralUnits.h"
#include "settings/SettingsFile.h"

#include <filesystem>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using flashtest::Events;
using flashtest::FlashRun;
using flashtest::StartUnit;

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(SeveralUnits, StatusOfTheRunFromTheUnits)
{
    const int ok = FLASH_OK, none = FLASH_NOT_FOUND, failed = FLASH_MODULE_FAILED, cannot = FLASH_CANNOT_UPDATE;
    const struct
    {
        std::vector<int> units;
        bool countMissing;
        int run;
    } cases[] = {
        {{ok, ok, ok}, false, ok},
        {{none, none}, false, none},
        {{}, false, none},
        // --all passes over a port without a unit; a port named is missed.
        {{none, ok}, false, ok},
        {{none, ok}, true, none},
        // A failed module anywhere outranks what came before it.
        {{cannot, ok, failed}, false, failed},
        {{none, failed}, true, failed},
        {{ok, cannot, FLASH_CANCELLED}, false, cannot},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.run, CombinedStatus(c.units, c.countMissing)) << ::testing::PrintToString(c.units);
}

TEST(SeveralUnits, ThreeUnitsAtOnceOneWithAFaultyDsp)
{
    const struct
    {
        const char* onError;
        int status;
        const char* faultyResult;
    } cases[] = {
        {"retry", FLASH_OK, "Program OK"},
        {"abort", FLASH_MODULE_FAILED, "Checksum Error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.onError);
        TempDir folder;
        const std::vector<std::string> serials{"QWJ2000301", "QWJ2000302", "QWJ2000303"};
        std::vector<std::unique_ptr<vu::CVirtualUnit>> units;
        std::vector<std::string> args{"update", "--json", "--yes", "--on-error", c.onError};
        for (size_t i = 0; i < serials.size(); ++i)
        {
            vu::UnitOptions options;
            options.serial = serials[i];
            options.stateDir = folder.File("unit" + std::to_string(i));
            units.push_back(StartUnit(folder, options));
            args.push_back("--port");
            args.push_back(units.back()->SlavePath());
        }
        vu::CVirtualUnit& faulty = *units[1];
        FlashRun run(folder, args);
        // The fault is set while the faulty unit takes its settings back:
        // its main controller's attempt is over (which drops a one-shot
        // fault) and its DSP's has not begun, so the DSP's first attempt
        // meets it.
        ASSERT_TRUE(run.WaitUntil([&] {
            const vu::UnitCounters counted = faulty.Counters();
            return counted.programmingsCompleted > 0 && counted.settingsApplied > 0;
        }));
        vu::UnitFaults once;
        once.items["dsp-bad-sum"] = 0;
        faulty.SetFaults({}, once);
        ASSERT_EQ(c.status, run.Wait()) << run.err;

        // Every event about a unit names its port and serial number.
        std::map<std::string, std::string> serialOf;
        for (size_t i = 0; i < units.size(); ++i)
            serialOf[units[i]->SlavePath()] = serials[i];
        bool ok = false;
        for (const JsonValue& event : JsonLines(run.out, &ok))
        {
            if (event["event"].text == "run")
                continue;
            ASSERT_TRUE(event.Has("port") && event.Has("serial")) << event["event"].text;
            // Null only while the unit is being found, before it said it.
            if (event["serial"].type == JsonValue::Type::Null)
                EXPECT_EQ(JsonValue::Type::Null, event["module"].type) << event["event"].text;
            else
                EXPECT_EQ(serialOf[event["port"].text], event["serial"].text) << event["event"].text;
        }
        EXPECT_TRUE(ok);

        // The two others end well whatever the faulty one does.
        std::map<std::string, std::vector<std::string>> results;
        for (const JsonValue& result : Events(run.out, "result"))
            results[result["serial"].text].push_back(result["result"].text);
        const std::vector<std::string> good{"Program OK", "Program OK"};
        EXPECT_EQ(good, results[serials[0]]);
        EXPECT_EQ(good, results[serials[2]]);
        EXPECT_EQ((std::vector<std::string>{"Program OK", c.faultyResult}), results[serials[1]]);
        const std::vector<JsonValue> questions = Events(run.out, "question");
        ASSERT_EQ(1u, questions.size());
        EXPECT_EQ(serials[1], questions[0]["serial"].text);
        // Every main controller was programmed once, whatever the DSP did.
        for (const auto& unit : units)
            EXPECT_EQ(1u, unit->Counters().programmingsCompleted);

        // Each unit's log lines carry its port, and its settings file its
        // serial number: three files, each named once.
        const std::string log = run.Log();
        std::set<std::string> files;
        for (size_t i = 0; i < units.size(); ++i)
        {
            const std::string said =
                "]: " + std::string(UnitLogPrefix(units[i]->SlavePath()).utf8_str()) + "user settings saved to ";
            const size_t at = log.find(said);
            ASSERT_NE(std::string::npos, at) << log;
            const std::string file = log.substr(at + said.size(), log.find('\n', at) - at - said.size());
            EXPECT_NE(std::string::npos, file.find("/" + serials[i] + "-")) << file;
            files.insert(file);
            EXPECT_EQ(std::string::npos, log.find(said, at + 1)) << "a second settings file for " << serials[i];
        }
        EXPECT_EQ(3u, files.size());
        // The DSP's retry or stop is in the faulty unit's lines alone.
        const std::string faultyPrefix = std::string(UnitLogPrefix(faulty.SlavePath()).utf8_str());
        size_t lineStart = log.find("checksum error");
        ASSERT_NE(std::string::npos, lineStart) << log;
        lineStart = log.rfind('\n', lineStart) + 1;
        EXPECT_NE(std::string::npos, log.substr(lineStart, log.find('\n', lineStart) - lineStart).find(faultyPrefix));
    }
}

// Three units whose network module is out of date, at a terminal: each
// unit's update is confirmed on its own, the network module's Start is
// asked once, and that answer starts every unit's.
TEST(SeveralUnits, StartIsAskedOnceForEveryUnit)
{
    TempDir folder;
    std::vector<std::unique_ptr<vu::CVirtualUnit>> units;
    std::vector<std::string> args{"update"};
    for (int i = 0; i < 3; ++i)
    {
        vu::UnitOptions options = flashtest::VideoModuleUnit("v9.99", "v9.99", "v9.99", "v3.6.1");
        options.serial = "QWJ200033" + std::to_string(i);
        options.stateDir = folder.File("unit" + std::to_string(i));
        units.push_back(StartUnit(folder, options));
        args.push_back("--port");
        args.push_back(units.back()->SlavePath());
    }
    FlashRun run(folder, args, true);

    // The questions come as the units reach them, one at a time: answered
    // in the order they are asked.
    const std::string confirm = "Program Velmo/OSD now?";
    const std::string start = "[s] Start (or Enter)? ";
    size_t at = 0, confirmed = 0, started = 0;
    for (;;)
    {
        size_t yes = std::string::npos, pressed = std::string::npos;
        if (!run.WaitUntil([&] {
                yes = run.out.find(confirm, at);
                pressed = run.out.find(start, at);
                return yes != std::string::npos || pressed != std::string::npos;
            }))
            break;
        if (yes < pressed)
        {
            at = run.WaitFor("[y] Yes  [n] No? ", yes);
            run.Type("y\n");
            ++confirmed;
            continue;
        }
        EXPECT_NE(std::string::npos, run.out.rfind(": For every unit: To perform a Velmo/OSD upgrade", pressed))
            << run.out;
        for (const auto& unit : units)
            EXPECT_EQ(0u, unit->Counters().loadersReceived) << "nothing goes to a unit before Start";
        at = pressed + start.size();
        run.Type("\n");
        ++started;
    }
    EXPECT_EQ(FLASH_OK, run.Wait()) << run.out;
    EXPECT_EQ(3u, confirmed);
    EXPECT_EQ(1u, started) << run.out;

    const std::string log = run.Log();
    const size_t tableAt = run.out.rfind("3 units:");
    ASSERT_NE(std::string::npos, tableAt) << run.out;
    const std::string table = run.out.substr(tableAt);
    for (const auto& unit : units)
    {
        SCOPED_TRACE(unit->SlavePath());
        EXPECT_EQ(1u, unit->Counters().loadersReceived);
        EXPECT_EQ(1u, Occurrences(log, std::string(UnitLogPrefix(unit->SlavePath()).utf8_str()) +
                                           "Velmo/OSD start pressed\n"))
            << log;
        const size_t row = table.find("\n" + unit->SlavePath() + " ");
        ASSERT_NE(std::string::npos, row) << table;
        EXPECT_NE(std::string::npos, table.substr(row, table.find('\n', row + 1) - row).find("Velmo/OSD: Program OK"))
            << table;
    }
}

// The same device under two names (a by-id link and its tty name) is one
// unit, served once, not a unit found on one name and "no unit found" on
// the other.
TEST(SeveralUnits, OneDeviceNamedTwiceIsOneUnit)
{
    TempDir folder;
    auto unit = StartUnit(folder, vu::UnitOptions());
    const std::string link = folder.File("by-id-link");
    std::filesystem::create_symlink(unit->SlavePath(), link);
    FlashRun detect(folder, {"detect", "--json", "--port", unit->SlavePath(), "--port", link});
    EXPECT_EQ(FLASH_OK, detect.Wait()) << detect.err;
    EXPECT_EQ(1u, flashtest::Events(detect.out, "unit").size()) << detect.out;
    EXPECT_TRUE(flashtest::Events(detect.out, "notFound").empty()) << detect.out;
    EXPECT_NE(std::string::npos, detect.Log().find(link + " is the same device as " + unit->SlavePath()))
        << detect.Log();
}

// Ctrl+C while one unit's question is open and another unit is being
// programmed is the run's Ctrl+C, not that unit's answer: asked once, "go
// on" brings the open question back, yes ends both units.
TEST(SeveralUnits, CtrlCAtOneUnitsQuestionIsForEveryUnit)
{
    TempDir folder;
    std::vector<std::unique_ptr<vu::CVirtualUnit>> units;
    std::vector<std::string> args{"update"};
    for (const char* serial : {"QWJ2000321", "QWJ2000322"})
    {
        vu::UnitOptions options;
        options.serial = serial;
        options.stateDir = folder.File(serial);
        options.pacing = true; // the main image takes about 12 s
        units.push_back(StartUnit(folder, options));
        args.push_back("--port");
        args.push_back(units.back()->SlavePath());
    }
    FlashRun run(folder, args, true);
    const std::string confirm = "[y] Yes  [n] No? ";

    size_t at = run.WaitFor(confirm);
    run.Type("y\n");
    // The first unit's main controller takes its loader while the second
    // unit's question is open.
    at = run.WaitFor(confirm, at);
    ASSERT_TRUE(
        run.WaitUntil([&] { return units[0]->Counters().loadersReceived + units[1]->Counters().loadersReceived > 0; }));
    run.Type("\x03");
    at = run.WaitFor("Stop every unit now? Being programmed: Main on ", at);
    at = run.WaitFor("[y] Yes: stop now  [n] No: go on? ", at);
    run.Type("n\n");
    at = run.WaitFor("Going on.", at);
    at = run.WaitFor(confirm, at);

    run.Type("\x03");
    at = run.WaitFor("Stop every unit now?", at);
    run.Type("y\n");
    EXPECT_EQ(FLASH_CANCELLED, run.Wait()) << run.out;
    const std::string log = run.Log();
    EXPECT_NE(std::string::npos, log.find("program ended by SIGINT, exit status 5")) << log;
    EXPECT_EQ(std::string::npos, log.find("update declined")) << log;
    for (const auto& unit : units)
    {
        EXPECT_EQ(0u, unit->Counters().programmingsCompleted) << unit->SlavePath();
        EXPECT_EQ(0, ExclusiveFlag(unit->SlavePath())) << "the port is free for the next run";
    }
    // The unit whose question was open was never started.
    EXPECT_EQ(1u, units[0]->Counters().loadersReceived + units[1]->Counters().loadersReceived);
}

// Ctrl+C while two units' main controllers and a third unit's DSP are
// being programmed: asked once, yes ends every unit as a single unit's
// confirmed stop does. Each port is released, each unit whose main
// controller had begun names its settings file and the command that
// restores it, and the next run finds all three.
TEST(SeveralUnits, CtrlCAsksOnceAndStopsEveryUnit)
{
    TempDir folder;
    struct Unit
    {
        std::string serial;
        bool mainToo; // else its DSP alone is out of date
        std::unique_ptr<vu::CVirtualUnit> unit;
        std::string port;
    };
    std::vector<Unit> units(3);
    units[0].serial = "QWJ2000311";
    units[1].serial = "QWJ2000312";
    units[2].serial = "QWJ2000313";
    units[0].mainToo = units[2].mainToo = true;
    std::vector<std::string> args{"update"};
    for (size_t i = 0; i < units.size(); ++i)
    {
        vu::UnitOptions options;
        options.serial = units[i].serial;
        options.stateDir = folder.File("unit" + std::to_string(i));
        // At the line's speed the main image takes about 12 s.
        options.pacing = true;
        if (!units[i].mainToo)
            options.versions = {{"Main.Version", "v9.99"}, {"DSP.Version", "v1.03"}};
        units[i].unit = StartUnit(folder, options);
        units[i].port = units[i].unit->SlavePath();
        args.push_back("--port");
        args.push_back(units[i].port);
    }
    FlashRun run(folder, args, true);

    // The confirmation, one per unit.
    size_t at = 0;
    for (size_t i = 0; i < units.size(); ++i)
    {
        at = run.WaitFor("[y] Yes  [n] No? ", at);
        run.Type("y\n");
    }
    // Stopped early in both main images: each unit's line shows 3% or more.
    const auto percent = [&run](const std::string& serial) {
        const std::string phase = serial + "  Main (1 of 2): Loading Main Firmware...";
        const size_t at = run.out.rfind(phase);
        return at == std::string::npos ? 0 : std::atoi(run.out.c_str() + at + phase.size());
    };
    ASSERT_TRUE(run.WaitUntil([&] { return percent(units[0].serial) >= 3 && percent(units[2].serial) >= 3; }));
    for (const Unit& u : units)
        ASSERT_EQ(1, ExclusiveFlag(u.port)) << u.port;

    run.Type("\x03");
    // One question names what each unit is programming.
    at = run.WaitFor("Stop every unit now? Being programmed: Main on " + units[0].port + ", DSP on " + units[1].port +
                         ", Main on " + units[2].port + ". Stopping now can leave those units inoperable",
                     at);
    at = run.WaitFor("[y] Yes: stop now  [n] No: go on? ", at);
    run.Type("y\n");
    EXPECT_EQ(FLASH_CANCELLED, run.Wait()) << run.out;
    EXPECT_EQ(1u, Occurrences(run.out, "Stop every unit now?")) << run.out;

    std::string shown = run.out;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    EXPECT_EQ("Stopped. Exit status 5.", shown.substr(shown.rfind('\n') + 1));
    std::string log = run.Log();
    while (!log.empty() && log.back() == '\n')
        log.pop_back();
    EXPECT_NE(std::string::npos, log.substr(log.rfind('\n') + 1).find("]: program ended by SIGINT, exit status 5"))
        << log;

    const std::string settingsFolder = folder.File("data") + "/qwj2-loader/settings/";
    for (const Unit& u : units)
    {
        SCOPED_TRACE(u.port);
        // The port is free for the next run; no main image was finished.
        EXPECT_EQ(0, ExclusiveFlag(u.port));
        EXPECT_EQ(0u, u.unit->Counters().programmingsCompleted);
        const std::string named = u.port + ": The user settings read before the main controller's upgrade are in ";
        const size_t line = shown.find(named);
        const std::string logged = "[" + u.port + "] user settings not written back: they are in ";
        if (!u.mainToo)
        {
            EXPECT_EQ(std::string::npos, line) << shown;
            EXPECT_EQ(std::string::npos, log.find(logged)) << log;
            EXPECT_NE(std::string::npos, log.find("[" + u.port + "] stopped while DSP was being programmed")) << log;
            continue;
        }
        ASSERT_NE(std::string::npos, line) << shown;
        const size_t from = line + named.size();
        const std::string file = shown.substr(from, shown.find(' ', from) - from);
        EXPECT_EQ(0u, file.find(settingsFolder + u.serial + "-")) << file;
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        const std::string restore = std::string(RestoreCommand(file).utf8_str());
        EXPECT_EQ(from + file.size(), shown.find(" (" + restore + ").", from)) << shown;
        EXPECT_NE(std::string::npos, log.find(logged + file + " (" + restore + ")")) << log;
        EXPECT_NE(std::string::npos, log.find("[" + u.port + "] stopped while Main was being programmed")) << log;
        EXPECT_NE(std::string::npos, shown.find(u.port +
                                                ": Stopped while Main was being programmed: the unit may "
                                                "not work until it is programmed again (qwj2-flash update "
                                                "--port " +
                                                u.port + " --modules main,dsp, or the wizard)."))
            << shown;
    }

    // The units saw the host go: the next run finds every one of them.
    FlashRun detect(folder,
                    {"detect", "--json", "--port", units[0].port, "--port", units[1].port, "--port", units[2].port});
    EXPECT_EQ(FLASH_OK, detect.Wait()) << detect.err;
    std::set<std::string> found;
    for (const JsonValue& unit : flashtest::Events(detect.out, "unit"))
        found.insert(unit["port"].text);
    EXPECT_EQ(3u, found.size()) << detect.out;
}

} // namespace
