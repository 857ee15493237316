// The search for the unit and the reading of its identity, run on a step
// without a window against virtual units and silent pseudo-terminals.
#include "OutcomeChecks.h"
#include "LogLines.h"
#include "RecordingView.h"
#include "TempDir.h"
#include "UnitKit.h"

#include "core/UpgradeSetup.h"
#include "core/UpgradeStep.h"
#include "link/ComPort.h"
#include "unit/Pty.h"
#include "core/UnitDetection.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A step with no page of its own: the detection runs on it without a window.
class BareStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow*) override { return nullptr; }
};

// A far end played by a script: each question it hears ("\rKey?\r") gets
// the scripted line back at once, a question without one gets silence, and
// hangUpAfter makes it go away (the cable pulled) once it has heard that key.
class ScriptedPeer
{
public:
    ScriptedPeer(std::map<std::string, std::string> answers, std::string hangUpAfter = "")
        : pty(std::make_unique<CPty>()), path(pty->GetSlavePath()), answers(std::move(answers)),
          hangUpAfter(std::move(hangUpAfter)), worker([this] { Serve(); })
    {}
    ~ScriptedPeer()
    {
        stop = true;
        worker.join();
    }
    const std::string& Path() const { return path; }

private:
    void Serve()
    {
        std::string heard;
        while (!stop && pty)
        {
            char buffer[256];
            heard.append(buffer, pty->Read(buffer, sizeof buffer, 10));
            for (size_t end; (end = heard.find('\r')) != std::string::npos; heard.erase(0, end + 1))
            {
                const std::string command = heard.substr(0, end);
                if (command.empty() || command.back() != '?')
                    continue;
                const std::string key = command.substr(0, command.size() - 1);
                const auto reply = answers.find(key);
                if (reply != answers.end())
                {
                    const std::string line = key + "=" + reply->second + "\r";
                    pty->Write(line.data(), line.size());
                }
                if (key == hangUpAfter)
                {
                    pty.reset();
                    return;
                }
            }
        }
    }

    std::unique_ptr<CPty> pty;
    std::string path;
    std::map<std::string, std::string> answers;
    std::string hangUpAfter;
    std::atomic<bool> stop{false};
    std::thread worker;
};

class Detection : public testing::Test
{
protected:
    void SetUp() override
    {
        OfferPorts(setup, {});
        step.setup = &setup;
        step.view = &view;
        ProbeClock(setup);
    }

    // Pauses at the probe's scale, replies in real time; once the unit is
    // found (the first label) the half-minute power-on wait only counts.
    void ProbeClock(CUpgradeSetup& record)
    {
        record.time.SetPauseScale(kProbeScale);
        view.onFirstLabel = [&record] { record.time.SetPauseScale(kFastScale); };
    }

    // A unit on the port chosen on the COM port page (or with "-com").
    std::unique_ptr<vu::CVirtualUnit> UnitOnChosenPort(const vu::UnitOptions& options,
                                                       vu::UnitMode mode = vu::UnitMode::Normal)
    {
        vu::UnitOptions o = options;
        o.mode = mode;
        auto unit = StartUnit(o);
        step.setup->found.portName = unit->SlavePath();
        return unit;
    }

    int Detect()
    {
        CUnitDetection detection(step);
        return detection.Run();
    }

    // In a child process: a candidate this account may not open. 0 when
    // the detection logs the reason and counts the refusal.
    int DetectWithoutPermission()
    {
        CPty pty;
        const std::string path = pty.GetSlavePath();
        if (chmod(path.c_str(), 0) != 0 || (geteuid() == 0 && setuid(65534) != 0))
            return 2;
        LogLines childLog;
        OfferPorts(setup, {path});
        if (Detect() != STEP_NOT_FOUND)
            return 3;
        const CProbeReport& probe = step.setup->found.probe;
        if (probe.opened != 0 || probe.unopened.size() != 1 || probe.unopened[0].error != EACCES ||
            probe.unopened[0].port != path)
            return 4;
        return childLog.Has("error opening " + path + ": Permission denied") ? 0 : 5;
    }

    CUpgradeSetup setup;
    BareStep step;
    RecordingView view;
    LogLines log;
};

TEST_F(Detection, NormalModeFindsTheUnitPowersItOnAndReadsEveryVersion)
{
    vu::UnitOptions o = UnitWith("R430", "R430_HX904_XM");
    o.versions = {{"Main.Version", "v2.10"},     {"DSP.Version", "v1.03"},  {"Video.Version", "v1.01"},
                  {"Video.Version.MCU", ""},     {"Video.Version.VXP", ""}, {"Velmo.Version", ""},
                  {"UART.Version", "UART v1.04"}};
    auto unit = UnitOnChosenPort(o);
    const std::string port = unit->SlavePath();

    EXPECT_EQ(Detect(), STEP_HARDWARE);

    ASSERT_TRUE(setup.port && setup.port->IsOpen());
    EXPECT_EQ(setup.port->GetName(), port);
    EXPECT_EQ(setup.found.unitMode, UNIT_NORMAL);
    EXPECT_TRUE(unit->Identity().powerOn);
    const CBuildInfo& u = setup.found.unitBuild;
    EXPECT_EQ(u.model, "R430");
    EXPECT_EQ(u.build, "R430_HX904_XM");
    EXPECT_EQ(u.mainVersion, "v2.10");
    EXPECT_EQ(u.dspVersion, "v1.03");
    EXPECT_EQ(u.videoVersion, "v1.01");
    EXPECT_EQ(u.uartVersion, "v1.04"); // "UART " taken off
    EXPECT_EQ(u.videoBoardIndex, 2);
    EXPECT_EQ(u.tunerIndex, 1);
    EXPECT_EQ(u.dspBoardIndex, 1); // the R430's own board
    EXPECT_EQ(setup.plan.targetBuild.build, u.build);
    EXPECT_EQ(setup.plan.targetBuild.mainVersion, u.mainVersion);
    EXPECT_EQ(setup.plan.targetBuild.dspBoardIndex, 1);
    EXPECT_FALSE(setup.found.hardwareGuessed);

    EXPECT_EQ(view.labels, (std::vector<std::string>{"Found R430 on " + port + "\n\nChecking current versions..."}));
    ASSERT_EQ(view.gauge.size(), 101u);
    EXPECT_EQ(view.gauge.front(), 0);
    EXPECT_EQ(view.gauge.back(), 100);

    const std::vector<std::string> expected = {
        port + " selected",
        port + " opened",
        "looking for units in Renesas boot loader",
        "looking for units in normal mode",
        "found R430 on " + port,
        "hardware config: 00000000",
        "main build: R430_HX904_XM",
        "serial number: QWJ2004711",
        "build string: R430_HX904_XM",
        "main version: v2.10",
        "DSP version: v1.03",
        "video version: v1.01",
        "UART version: v1.04",
    };
    EXPECT_EQ(log.Lines(), expected);

    // Besides queries (and the boot-loader probe, garbled at the unit's
    // speed), the unit is only told to power on.
    for (const std::string& line : unit->ReceivedLines())
    {
        const bool text = std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c < 127; });
        if (text)
        {
            EXPECT_TRUE(line.back() == '?' || line == "Main.Power=On") << line;
        }
    }
}

TEST_F(Detection, AUnitInItsBootLoaderIsFoundAtTheSlowSpeedBeforeAnyText)
{
    auto unit = UnitOnChosenPort(UnitWith("R440", "R440_HX21_XM"), vu::UnitMode::BootLoader);
    const std::string port = unit->SlavePath();

    EXPECT_EQ(Detect(), STEP_HARDWARE);

    EXPECT_EQ(setup.found.unitMode, UNIT_BOOT_LOADER);
    ASSERT_TRUE(setup.port && setup.port->IsOpen());
    EXPECT_EQ(unit->Counters().linesReceived, 0u);
    EXPECT_GE(unit->Counters().bootLoaderSyncs, 1u);
    EXPECT_TRUE(log.Has("found Renesas boot loader on " + port));
    EXPECT_FALSE(log.Has("looking for units in normal mode"));
    EXPECT_EQ(view.labels, (std::vector<std::string>{"Found unit on " + port + " in recovery mode."}));
    // The boot loader speaks no text: nothing is known about the unit.
    EXPECT_EQ(setup.found.unitBuild.model, "");
    EXPECT_EQ(setup.found.unitBuild.build, "");
    EXPECT_TRUE(view.gauge.empty());
}

TEST_F(Detection, RecoveryFirmwareIsReadButNotPoweredOn)
{
    auto unit = UnitOnChosenPort(UnitWith("R450", "R450_HX904L_DAB", "30000000"), vu::UnitMode::Recovery);
    const std::string port = unit->SlavePath();

    EXPECT_EQ(Detect(), STEP_HARDWARE);

    EXPECT_EQ(setup.found.unitMode, UNIT_RECOVERY);
    EXPECT_TRUE(log.Has("found unit in recovery mode on " + port));
    EXPECT_EQ(view.labels, (std::vector<std::string>{"Found unit on " + port + " in recovery mode."}));
    EXPECT_TRUE(log.Has("hardware config: 30000000"));
    EXPECT_TRUE(log.Has("main build: R450_HX904L_DAB"));
    EXPECT_FALSE(log.HasPrefix("serial number"));
    EXPECT_FALSE(unit->Identity().powerOn);
    EXPECT_EQ(setup.found.unitBuild.build, "R450_HX904L_DAB");
    EXPECT_EQ(setup.found.unitBuild.videoBoardIndex, 4); // code 3 in the word: KD530
    EXPECT_EQ(setup.plan.targetBuild.build, "R450_HX904L_DAB");
    EXPECT_EQ(setup.plan.targetBuild.hardwareConfig, 0x30000000u);
}

TEST_F(Detection, APortWhereNobodyAnswersEndsOnTheNotFoundPage)
{
    CPty silent;
    ASSERT_TRUE(silent.IsOk());
    setup.found.portName = silent.GetSlavePath();

    EXPECT_EQ(Detect(), STEP_NOT_FOUND);

    EXPECT_EQ(setup.port, nullptr);
    EXPECT_TRUE(log.Has("no unit was found"));
    EXPECT_TRUE(view.labels.empty());
    // The far end saw the whole probe: sixteen zeros and the speed code,
    // twice, then the model question.
    std::string heard(4096, '\0');
    heard.resize(silent.Read(&heard[0], heard.size(), 0));
    EXPECT_EQ(heard.substr(0, 17), std::string(16, '\0') + "\xB0");
    EXPECT_NE(heard.find("\rMain.Model?\r"), std::string::npos);
}

// A run killed as it asked for the user settings leaves the unit sending
// them for two seconds more at the line's speed: its answer to the first
// question comes only after them. The search empties the line and asks
// again before it gives up.
TEST_F(Detection, AUnitStillAnsweringAKilledRunIsFoundAtTheFirstSearch)
{
    vu::UnitOptions o = UnitWith("R430", "R430_HX21_XM");
    o.timeScale = 1.0;
    o.pacing = true;
    auto unit = UnitOnChosenPort(o);
    {
        CComPort killed;
        ASSERT_TRUE(Holds(killed.Open(unit->SlavePath(), 115200)));
        ASSERT_TRUE(killed.SendCommand("Main?\rPreset1?\rPreset2?\rPreset3?\rPreset4?\rPreset5?\rAudyssey?"));
        ASSERT_TRUE(killed.WaitFor("^Main\\.", true, 3000));
    } // the process dies here: its port closes

    EXPECT_EQ(Detect(), STEP_HARDWARE);
    EXPECT_EQ(setup.found.unitBuild.model, "R430");
    EXPECT_TRUE(
        log.InOrder({"no unit answered: emptying the line and asking again", "found R430 on " + unit->SlavePath()}));
}

TEST_F(Detection, AutoDetectOpensEveryCandidateInOrderAndKeepsOnlyTheUnitsPort)
{
    CPty first, second;
    auto unit = StartUnit(UnitWith("R420", "R420_QWJ1_DAB"));
    const std::string missing = "/dev/qwj2-no-such-port";
    std::vector<std::string> candidates = {unit->SlavePath(), second.GetSlavePath(), missing, first.GetSlavePath()};
    OfferPorts(setup, candidates);
    std::sort(candidates.begin(), candidates.end());

    EXPECT_EQ(Detect(), STEP_HARDWARE);

    EXPECT_EQ(setup.found.portName, unit->SlavePath());
    ASSERT_TRUE(setup.port);
    EXPECT_EQ(setup.port->GetName(), unit->SlavePath());
    std::vector<std::string> opening;
    for (const std::string& line : log.Lines())
        if (line.find(" opened") != std::string::npos || line.compare(0, 14, "error opening ") == 0)
            opening.push_back(line);
    std::vector<std::string> expected;
    for (const std::string& c : candidates)
        expected.push_back(c == missing ? "error opening " + c + ": No such file or directory" : c + " opened");
    EXPECT_EQ(opening, expected);
    EXPECT_TRUE(log.Has("Auto Detect selected"));
    EXPECT_EQ(setup.found.probe.opened, 3u);
    ASSERT_EQ(setup.found.probe.unopened.size(), 1u);
    EXPECT_EQ(setup.found.probe.unopened[0].port, missing);
    EXPECT_EQ(setup.found.probe.unopened[0].error, ENOENT);

    // The other candidates were closed again: they can be opened at once.
    CComPort again;
    EXPECT_TRUE(Holds(again.Open(first.GetSlavePath(), 9600)));
}

TEST_F(Detection, AModelOutsideTheTableOrRecoverInLowerCaseIsNoUnitButIsLogged)
{
    // Ports answering by hand: neither is a unit, and the answer refused is
    // kept for the log and the not-found page.
    for (const char* model : {"R460", "recover"})
    {
        SCOPED_TRACE(model);
        ScriptedPeer peer({{"Main.Model", std::string(model)}});
        setup.found.portName = peer.Path();
        LogLines caseLog;

        EXPECT_EQ(Detect(), STEP_NOT_FOUND);

        EXPECT_TRUE(caseLog.Has("unknown model on " + peer.Path() + ": Main.Model=" + model));
        ASSERT_EQ(setup.found.probe.unknownModels.size(), 1u);
        EXPECT_EQ(setup.found.probe.unknownModels[0].port, peer.Path());
        EXPECT_EQ(setup.found.probe.unknownModels[0].text, model);
    }
}

// Busy (another program, or another copy of this one), a file that is no
// serial port, a name that does not exist: each is logged with its reason,
// noted for the not-found page, and never written to.
TEST_F(Detection, PortsThatCannotBeOpenedAreReportedAndNeverProbed)
{
    CPty held;
    CComPort holder;
    ASSERT_TRUE(holder.Open(held.GetSlavePath(), 9600));
    TempDir dir;
    const std::string file = dir.Write("not-a-port", "");
    struct Case
    {
        std::string port;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {held.GetSlavePath(), EBUSY, "Device or resource busy"},
        {file, ENOTTY, "Inappropriate ioctl for device"},
        {dir.File("no-such-port"), ENOENT, "No such file or directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.port);
        setup.found.portName = c.port;
        LogLines caseLog;

        EXPECT_EQ(Detect(), STEP_NOT_FOUND);

        EXPECT_TRUE(caseLog.Has("error opening " + c.port + ": " + c.reason));
        EXPECT_FALSE(caseLog.HasPrefix("looking for units"));
        EXPECT_EQ(setup.found.probe.opened, 0u);
        ASSERT_EQ(setup.found.probe.unopened.size(), 1u);
        EXPECT_EQ(setup.found.probe.unopened[0].port, c.port);
        EXPECT_EQ(setup.found.probe.unopened[0].error, c.error);
    }
    char heard[64];
    EXPECT_EQ(held.Read(heard, sizeof heard, 0), 0u) << "the busy port was written to";
    EXPECT_EQ(dir.Read("not-a-port"), "");
}

// Another device on another port streams bytes without line ends: the
// search still ends, and finds the unit on the next port.
TEST_F(Detection, APortThatNeverStopsTalkingDoesNotHoldTheSearch)
{
    CPty noisy;
    std::atomic<bool> stop{false};
    std::thread talker([&] {
        const std::string noise(512, '\x55');
        while (!stop)
            noisy.Write(noise.data(), noise.size(), 100);
    });
    auto unit = StartUnit(UnitWith("R430", "R430_HX21_XM"));
    // Named so that the noisy port is examined first.
    TempDir dir;
    const std::string first = dir.File("a-noisy"), second = dir.File("b-unit");
    ASSERT_EQ(symlink(noisy.GetSlavePath().c_str(), first.c_str()), 0);
    ASSERT_EQ(symlink(unit->SlavePath().c_str(), second.c_str()), 0);
    OfferPorts(setup, {second, first});

    CUnitDetection detection(step);
    EXPECT_TRUE(detection.ProbePorts());

    EXPECT_EQ(setup.found.portName, second);
    EXPECT_TRUE(log.Has("found R430 on " + second));
    stop = true;
    talker.join();
}

// A slow unit whose word comes after its budget: the hardware page gets a
// guess, and is told so.
TEST_F(Detection, WithoutTheHardwareWordTheHardwareIsMarkedAsAGuess)
{
    std::map<std::string, std::string> answers = {
        {"Main.Model", "R430"}, {"Main.Build", "R430_HX21_XM"}, {"Main.Serial", "QWJ2000001"}};
    for (const char* key : {"Main.Version", "DSP.Version", "Video.Version", "Video.Version.MCU", "Video.Version.VXP",
                            "Velmo.Version", "UART.Version"})
        answers[key] = "";
    ScriptedPeer peer(answers);
    setup.found.portName = peer.Path();

    EXPECT_EQ(Detect(), STEP_HARDWARE);

    EXPECT_TRUE(setup.found.hardwareGuessed);
    EXPECT_TRUE(log.Has("no hardware word reported: the hardware shown is a guess"));
    EXPECT_FALSE(log.HasPrefix("no usable build string"));
}

// The unit goes away (the cable pulled) while it is being read: no made-up
// hardware page, but the not-found page with the reason.
TEST_F(Detection, AUnitThatGoesAwayWhileItIsReadIsLostWithItsReason)
{
    ScriptedPeer peer({{"Main.Model", "R430"}, {"Video.Config", "00000000"}}, "Video.Config");
    setup.found.portName = peer.Path();

    EXPECT_EQ(Detect(), STEP_NOT_FOUND);

    EXPECT_EQ(setup.port, nullptr);
    EXPECT_TRUE(log.Has("found R430 on " + peer.Path()));
    EXPECT_TRUE(log.HasPrefix("lost the unit on " + peer.Path() + ": "));
    EXPECT_FALSE(log.HasPrefix("serial number")) << "nothing more is asked of a unit that went away";
    ASSERT_EQ(setup.found.probe.lost.size(), 1u);
    EXPECT_EQ(setup.found.probe.lost[0].port, peer.Path());
    EXPECT_FALSE(setup.found.probe.lost[0].text.empty());
    EXPECT_TRUE(view.gauge.empty()) << "no power-on wait";
}

TEST_F(Detection, FromFilesTheBootLoaderIsLookedForOnlyWhenTheMainControllerIsProgrammed)
{
    struct Case
    {
        bool main;
        vu::UnitMode mode;
        int unitMode; // as found; -1: not found
    };
    const Case cases[] = {
        {false, vu::UnitMode::Normal, UNIT_NORMAL},
        {false, vu::UnitMode::BootLoader, -1}, // never asked at 9,600 bits/s
        {true, vu::UnitMode::BootLoader, UNIT_BOOT_LOADER},
        {true, vu::UnitMode::Normal, UNIT_NORMAL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "main " << c.main << ", mode " << vu::ModeName(c.mode));
        CUpgradeSetup files;
        files.options.fromFiles = true;
        // A second pass keeps the record: what the first found must not stick.
        files.found.unitMode = UNIT_BOOT_LOADER;
        files.plan.selected[c.main ? MODULE_MAIN : MODULE_DSP] = true;
        files.plan.targetBuild.videoBoardIndex = 6; // as "-kd550" leaves it
        // Nor what it did: its settings file, journal, restore and results.
        files.settingsBackup = "/tmp/first-pass.txt";
        files.journal.path = "/tmp/first-pass.journal";
        files.settingsRestored = true;
        files.results[MODULE_MAIN] = ModuleResult::ProgramOk;
        files.SetPendingSettings("/tmp/first-pass.txt");
        step.setup = &files;
        OfferPorts(files, {});
        ProbeClock(files);
        LogLines caseLog;
        vu::UnitOptions o = UnitWith("R430", "R430_HX21_XM");
        o.versions = {{"Main.Version", "v2.11"}};
        auto unit = UnitOnChosenPort(o, c.mode);

        const int target = Detect();

        EXPECT_EQ(caseLog.Has("looking for units in Renesas boot loader"), c.main);
        if (c.mode == vu::UnitMode::Normal && !c.main)
        {
            EXPECT_EQ(unit->Counters().garbledBytes, 0u); // nothing was sent at 9,600 bits/s
        }
        if (c.unitMode < 0)
        {
            EXPECT_EQ(target, STEP_NOT_FOUND);
            continue;
        }
        EXPECT_EQ(target, STEP_HARDWARE);
        EXPECT_EQ(files.found.unitMode, c.unitMode);
        // Only the main version is read, and nothing is reset.
        EXPECT_EQ(files.found.unitBuild.mainVersion, c.unitMode == UNIT_NORMAL ? "v2.11" : "");
        EXPECT_EQ(files.found.unitBuild.build, "");
        EXPECT_FALSE(unit->Identity().powerOn);
        EXPECT_TRUE(files.plan.selected[c.main ? MODULE_MAIN : MODULE_DSP]);
        EXPECT_EQ(files.plan.targetBuild.videoBoardIndex, 6);
        EXPECT_TRUE(files.settingsBackup.empty());
        EXPECT_TRUE(files.journal.path.empty());
        EXPECT_FALSE(files.settingsRestored);
        EXPECT_EQ(files.results[MODULE_MAIN], ModuleResult::None);
        EXPECT_TRUE(files.PendingSettings().empty());
    }
}

TEST_F(Detection, AForcedModelReplacesTheDetectedOneButNotTheTarget)
{
    auto unit = UnitOnChosenPort(UnitWith("R430", "R430_HX21_XM"));
    setup.options.forcedModel = "R440";

    Detect();

    EXPECT_EQ(setup.found.unitBuild.model, "R440");
    EXPECT_EQ(setup.found.unitBuild.modelIndex, 3);
    EXPECT_EQ(setup.plan.targetBuild.model, "R430");
    EXPECT_TRUE(log.Has("forcing model R440"));
}

TEST_F(Detection, AForcedModelEqualToTheDetectedOneIsNotLogged)
{
    auto unit = UnitOnChosenPort(UnitWith("R430", "R430_HX21_XM"));
    setup.options.forcedModel = "R430";
    Detect();
    EXPECT_FALSE(log.HasPrefix("forcing model"));
}

TEST_F(Detection, ReDetectionReadsTheSameUnitAgainWithoutProbing)
{
    vu::UnitOptions o = UnitWith("R430", "R430_HX904_XM", "00100000");
    o.versions = {{"Main.Version", "v2.14"}};
    auto unit = UnitOnChosenPort(o);
    setup.port = std::make_unique<CComPort>();
    ASSERT_TRUE(setup.port->Open(setup.found.portName, 115200));
    CComPort* const open = setup.port.get();
    setup.plan.configChanged = true;
    setup.found.unitBuild.SetModel("R430");
    setup.found.unitBuild.mainVersion = "v2.10"; // before the main controller was programmed
    setup.plan.selected[MODULE_DSP] = true;

    EXPECT_EQ(Detect(), STEP_COMPONENTS);

    EXPECT_FALSE(setup.plan.configChanged);
    EXPECT_EQ(setup.port.get(), open);
    EXPECT_EQ(view.labels, (std::vector<std::string>{"Checking current versions..."}));
    EXPECT_FALSE(log.HasPrefix("looking for units"));
    EXPECT_FALSE(log.Has(unit->SlavePath() + " selected"));
    EXPECT_EQ(setup.found.unitBuild.mainVersion, "v2.14");
    EXPECT_EQ(setup.found.unitBuild.hardwareConfig, 0x00100000u);
    EXPECT_EQ(setup.plan.targetBuild.hardwareConfig, 0x00100000u);
    EXPECT_TRUE(setup.plan.selected[MODULE_DSP]); // no reset
}

TEST_F(Detection, WithoutAUsableBuildStringOneIsComposed)
{
    struct Case
    {
        const char* model;
        const char* build; // as reported; rejected by the parser
        std::map<std::string, std::string> versions;
        const char* amStep;
        const char* composed;
    };
    const Case cases[] = {
        {"R440", "R440_KD999_DAB", {{"Video.Version", "v1.02"}}, "10", "R440_HX904_DAB"},
        {"R410", "R410_KD999_XM", {{"Video.Version.MCU", "v1.06"}}, "10", "R410_VXP_XM"},
        {"R430", "R430_KD999_XM", {}, "10", "R430_QWJ1_XM"},
        {"R450", "R450_KD999_NONE", {}, "9", "R450_HX21_DAB"}, // no digital mode: the AM step decides
        {"R420", "R420_KD999_NONE", {}, "10", "R420_QWJ1_XM"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.composed);
        CUpgradeSetup fresh;
        step.setup = &fresh;
        OfferPorts(fresh, {});
        ProbeClock(fresh);
        LogLines caseLog;
        vu::UnitOptions o = UnitWith(c.model, c.build);
        o.versions = c.versions;
        auto unit = UnitOnChosenPort(o);
        unit->SetSetting("Tuner.AMStep", c.amStep);

        Detect();

        EXPECT_EQ(fresh.found.unitBuild.build, c.composed);
        EXPECT_EQ(fresh.plan.targetBuild.build, c.composed);
        EXPECT_TRUE(caseLog.Has(std::string("build string: ") + c.composed));
        EXPECT_TRUE(fresh.found.hardwareGuessed);
        EXPECT_TRUE(caseLog.Has("no usable build string reported: the hardware shown is a guess"));
    }
}

// Root opens any device, so the child drops to "nobody" (65534) first.
TEST_F(Detection, APortThatMayNotBeOpenedIsLoggedWithItsReasonAndCounted)
{
    // A fresh process, not a copy of this one with the unit's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(DetectWithoutPermission()), testing::ExitedWithCode(0), "");
}

} // namespace
