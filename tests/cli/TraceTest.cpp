// --trace: a run recorded on the line is replayed by the virtual unit
// against a fresh run of the same command, from the host's trace and from
// the unit's, and comes out the same: exit status, output (but for the
// figures that follow the clock) and log. The boot
// loader's ID code is in neither trace.
#include "FlashKit.h"

#include "cli/FlashOptions.h"
#include "link/LineTrace.h"

#include <filesystem>
#include <regex>
#include <sstream>

namespace {

using flashtest::FlashRun;
using flashtest::S2Record;
using flashtest::SRecordEnd;
using flashtest::StartUnit;

struct Outcome
{
    int status = -1;
    std::string out;
    std::vector<std::string> log;
};

// The log's lines without their time stamps, less those that name what
// differs from run to run: the process ("program start: ... (process N)")
// and the settings backup and its journal (their names hold the time they
// were written).
std::vector<std::string> LogLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
    {
        const size_t text = line.find("]: ");
        if (text == std::string::npos)
            continue;
        line.erase(0, text + 3);
        bool timed = false;
        for (const char* named :
             {"program start: ", "user settings saved to ", "journal: ", "user settings not written back: "})
            timed = timed || line.rfind(named, 0) == 0;
        if (!timed)
            lines.push_back(line);
    }
    return lines;
}

// The output less the figures that follow the clock rather than the
// exchange: the bytes that have left by the line's speed, the rate and the
// time left of the progress lines.
std::string Steady(const std::string& out)
{
    // The rate, the time left and how long a module took depend on the
    // machine, not on what was said on the line.
    static const std::regex figures("  [0-9.]+ (B|kB|MB)(/s)?|  [0-9:]+ left| in [0-9]+:[0-9]{2}\\)");
    return std::regex_replace(out, figures, "");
}

// qwj2-flash with args on the unit at folder/port, tracing to trace.txt;
// its log is then moved aside, so the next run's log starts afresh.
Outcome Flash(const TempDir& folder, std::vector<std::string> args, const std::string& name)
{
    args.insert(args.end(), {"--port", folder.File("port"), "--trace", folder.File("trace.txt")});
    FlashRun run(folder, args);
    Outcome outcome{run.Wait(), run.out, LogLines(run.Log())};
    std::filesystem::rename(folder.File("log.txt"), folder.File(name + "-log.txt"));
    return outcome;
}

struct Recorded
{
    Outcome outcome;
    std::string hostTrace;
    std::string unitTrace;
};

// Runs the command against a unit with these options, then against a unit
// replaying the host's trace and one replaying the unit's: the same status,
// output and log lines, and each replay complete without a difference.
Recorded RecordAndReplay(const TempDir& folder, vu::UnitOptions options, const std::vector<std::string>& args)
{
    Recorded recorded;
    options.linkPath = folder.File("port");
    options.traceFile = folder.File("unit-trace.txt");
    {
        auto unit = StartUnit(folder, options);
        recorded.outcome = Flash(folder, args, "recorded");
        EXPECT_TRUE(Stopped(*unit));
    }
    std::filesystem::rename(folder.File("trace.txt"), folder.File("host-trace.txt"));
    recorded.hostTrace = folder.Read("host-trace.txt");
    recorded.unitTrace = folder.Read("unit-trace.txt");

    for (const char* trace : {"host-trace.txt", "unit-trace.txt"})
    {
        SCOPED_TRACE(trace);
        vu::UnitOptions replay;
        replay.replayFile = folder.File(trace);
        replay.linkPath = folder.File("port");
        replay.stateDir = folder.File("replaying-unit");
        auto unit = StartUnit(folder, replay);
        // The replay runs as on the bench at the maker's: the customer's
        // settings file and journal are not there.
        std::filesystem::remove_all(folder.File("data"));
        const Outcome again = Flash(folder, args, "replayed");
        EXPECT_EQ(recorded.outcome.status, again.status);
        EXPECT_EQ(Steady(recorded.outcome.out), Steady(again.out));
        EXPECT_EQ(recorded.outcome.log, again.log);
        // The unit's trace may hold replies the host never waited for.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(flashtest::kGuardSeconds);
        while (!unit->Replay().complete && !unit->Replay().differs && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const vu::ReplayStatus status = unit->Replay();
        EXPECT_TRUE(status.complete) << status.report;
        EXPECT_FALSE(status.differs) << status.report;
        EXPECT_TRUE(Stopped(*unit));
    }
    return recorded;
}

TEST(FlashTrace, AFailedRunReplaysToTheSameFailureAndLog)
{
    TempDir folder;
    vu::UnitOptions options;
    options.onceFaults.items["mcu-drop-ack"] = 3;
    const std::string image = folder.Write("main.mot", S2Record(0x0E0000, {0x11}) + SRecordEnd());
    const Recorded recorded = RecordAndReplay(folder, options, {"program", "-mcu", image, "--on-error", "abort"});
    EXPECT_EQ(FLASH_MODULE_FAILED, recorded.outcome.status);
    EXPECT_NE(std::string::npos, recorded.outcome.out.find("Main: Program Error")) << recorded.outcome.out;
    EXPECT_NE(recorded.outcome.log.end(),
              std::find(recorded.outcome.log.begin(), recorded.outcome.log.end(), "programming error"));
}

TEST(FlashTrace, TheBootLoaderIdCodeIsMaskedAndTheReplayGoesPastIt)
{
    TempDir folder;
    std::filesystem::create_directories(folder.File("config/qwj2-loader"));
    folder.Write("config/qwj2-loader/qwj2-loader.conf", "[Renesas]\nIdCode=3C5A96A5C30F69\n");
    vu::UnitOptions options;
    options.mode = vu::UnitMode::BootLoader;
    options.idCode = vu::IdCode{0x3C, 0x5A, 0x96, 0xA5, 0xC3, 0x0F, 0x69};
    const std::string image = folder.Write("main.mot", S2Record(0x0E0000, {0x11}) + SRecordEnd());
    const Recorded recorded = RecordAndReplay(folder, options, {"program", "-mcu", image, "--on-error", "abort"});
    EXPECT_EQ(FLASH_OK, recorded.outcome.status) << recorded.outcome.out;
    for (const std::string* trace : {&recorded.hostTrace, &recorded.unitTrace})
    {
        EXPECT_EQ(std::string::npos, trace->find("3C 5A 96 A5 C3 0F 69")) << *trace;
        EXPECT_NE(std::string::npos, trace->find("# ID code masked")) << *trace;
    }
    EXPECT_NE(std::string::npos, recorded.hostTrace.find("H>U F5 DF FF 0F 07 ** ** ** ** ** ** **"));
}

TEST(FlashTrace, ATraceThatCannotBeWrittenEndsTheRunBeforeAnyPortIsOpened)
{
    TempDir folder;
    const std::string trace = folder.File("absent/trace.txt");
    FlashRun run(folder, {"detect", "--port", folder.File("no-such-port"), "--trace", trace});
    EXPECT_EQ(FLASH_NOT_WRITTEN, run.Wait());
    EXPECT_NE(std::string::npos,
              run.err.find("qwj2-flash: cannot write the trace file " + trace + ": No such file or directory"))
        << run.err;
    EXPECT_EQ(std::string::npos, run.Log().find("selected")) << "a port was tried:\n" << run.Log();
}

} // namespace
