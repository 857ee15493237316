// The main controller's engine against the virtual unit: the three ways in,
// the image on the wire, the user settings around it, the partial transfer,
// the hardware word, every failure with the power-cycle question, and the
// journal: each step on disk before the next, an attempt that ends without
// the restore naming the settings file, an unfinished upgrade finished.
#include "EngineKit.h"
#include "JournalKit.h"

#include "engines/McuStep.h"
#include "link/ByteOrder.h"
#include "link/Crc32.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsFile.h"
#include "settings/UpgradeJournal.h"
#include "unit/UserSettings.h"

#include <wx/defs.h>
#include <wx/dir.h>

#include <atomic>
#include <map>
#include <chrono>
#include <thread>

using namespace enginetest;

namespace {

using Rig = EngineRig<CUpgradeMCUStep>;

vu::UnitOptions Unit(const std::string& mainVersion, vu::UnitMode mode = vu::UnitMode::Normal)
{
    vu::UnitOptions o;
    o.model = "R430";
    o.build = "R430_HX21_XM";
    o.versions["Main.Version"] = mainVersion;
    o.mode = mode;
    return o;
}

std::vector<uint8_t> Image(const CUpgradeSetup& setup)
{
    return Bytes(setup.images.mcuImage.GetImageData(0), setup.images.mcuImage.GetImageSize(0));
}

// Settings a user would have changed, so a restore that forgot them shows.
void Personalise(vu::CVirtualUnit& unit)
{
    unit.SetSetting("Main.Volume", "-35");
    unit.SetSetting("Preset3.Name", "Late film");
    unit.SetSetting("Source2.Name", "Turntable");
    unit.SetSetting("Audyssey.Level.Left", "4");
}

// Every catalogue setting the unit holds after the upgrade is the one read
// before it (as translated for the new firmware), and what the user changed
// survived.
void ExpectSettingsKept(const CUnitSettings& restored, const vu::CVirtualUnit& unit)
{
    const auto after = unit.Settings();
    EXPECT_EQ(restored.values.size(), 771u);
    for (const auto& v : restored.values)
    {
        auto a = after.find(v.first.ToStdString());
        ASSERT_NE(a, after.end()) << v.first;
        EXPECT_EQ(a->second, v.second.ToStdString()) << v.first;
    }
    EXPECT_EQ(unit.Setting("Main.Volume"), "-35");
    EXPECT_EQ(unit.Setting("Preset3.Name"), "Late film");
    EXPECT_EQ(unit.Setting("Source2.Name"), "Turntable");
    EXPECT_EQ(unit.Setting("Audyssey.Level.Left"), "4");
}

TEST(McuEngine, EveryWayInProgramsTheImageAndKeepsTheSettings)
{
    const struct
    {
        const char* name;
        const char* version;
        vu::UnitMode mode;
        bool settings; // read before and written back after
        int target;
        const char* command; // the first thing the unit is told
    } cases[] = {
        {"v2.10: the firmware takes the loader", "v2.10", vu::UnitMode::Normal, true, STEP_NEXT, "Main.Upgrade=Boot"},
        {"v1.19: the first that does", "v1.19", vu::UnitMode::Normal, true, STEP_NEXT, "Main.Upgrade=Boot"},
        {"v1.18: restarted into the boot loader", "v1.18", vu::UnitMode::Normal, true, STEP_NEXT, "Main.Upgrade=R430"},
        {"no version: counts as older", "", vu::UnitMode::Normal, true, STEP_NEXT, "Main.Upgrade=R430"},
        {"found in the boot loader", "v2.10", vu::UnitMode::BootLoader, false, STEP_FINISHED, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.StartUnit(Unit(c.version, c.mode));
        Personalise(*rig.unit);
        rig.setup.plan.selected[MODULE_MAIN] = true;

        EXPECT_EQ(rig.Run(), c.target);

        EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
        EXPECT_TRUE(rig.setup.mainLoaded);
        EXPECT_TRUE(rig.view.questions.empty());
        EXPECT_EQ(rig.unit->Memory().flash["main"], Image(rig.setup));
        EXPECT_EQ(rig.unit->Identity().mode, vu::UnitMode::Normal);
        EXPECT_TRUE(rig.log.InOrder({c.mode == vu::UnitMode::BootLoader ? "start main recover" : "start main upgrade",
                                     "download boot loader OK", "program OK", "checksum OK",
                                     "main upgrade completed successfully"}));
        const auto lines = rig.unit->ReceivedLines();
        if (c.command)
        {
            ASSERT_FALSE(lines.empty());
            const auto first = std::find_if(lines.begin(), lines.end(),
                                            [](const std::string& l) { return l.rfind("Main.Upgrade=", 0) == 0; });
            ASSERT_NE(first, lines.end());
            EXPECT_EQ(*first, c.command);
        }
        EXPECT_EQ(rig.log.Has("retrieve current user settings"), c.settings);
        EXPECT_EQ(rig.log.Has("restore user settings complete"), c.settings);
        if (c.settings)
            ExpectSettingsKept(rig.setup.settings, *rig.unit);
        EXPECT_EQ(rig.view.LastLabel(),
                  c.settings ? "Restoring user settings..." : "Main Firmware Loaded Successfully");
    }
}

} // namespace

namespace {

constexpr long kPowerCycleStyle = wxOK | wxCANCEL | wxICON_ERROR;

// Each failure: the log line and result text, then the power-cycle
// question. Cancelled, the run ends on the summary; retried after a fault
// that struck once, the upgrade goes through.
TEST(McuEngine, EachFailureIsLoggedRecordedAndAskedAbout)
{
    const struct
    {
        const char* fault;
        const char* version; // "" with boot: found in the boot loader
        bool bootLoader;
        const char* logged; // "" for none
        const char* result;
        bool retried = true;      // the unit keeps a fault struck only by probes
        uint64_t brokenAfter = 0; // the host's port fails after so many bytes
    } cases[] = {
        {"renesas-no-b4-echo", "", true, "error setting boot loader to 115200", "Error"},
        {"renesas-id-reject", "", true, "read invalid boot loader status: 80 04", "Error"},
        {"renesas-not-ready", "", true, "read invalid boot loader status: ", "Error"},
        {"silent-loader", "v2.10", false, "download boot loader error", "Error"},
        {"no-upgrade-ok", "v2.10", false, "download boot loader error", "Error"},
        {"renesas-no-sync", "v1.18", false, "", "Error", false},
        {"mcu-drop-ack=5", "v2.10", false, "programming error", "Program Error"},
        {"mcu-drop-ack=129", "v1.18", false, "programming error", "Program Error"},
        {"mcu-bad-crc", "v2.10", false, "checksum error", "Checksum Error"},
        {"mcu-no-crc", "v2.10", false, "timeout reading checksum", "Checksum Error"},
        // The adapter pulled amid the image (after the settings queries, the
        // command and the loader), and at the boot loader's ID check.
        {"", "v2.10", false, "write error: Input/output error", "Program Error", true, 205 + 19 + 2827 + 3000},
        {"", "", true, "write error: Input/output error", "Error", true, 2},
    };
    for (const auto& c : cases)
    {
        for (const bool retry : {false, true})
        {
            if (retry && !c.retried)
                continue;
            SCOPED_TRACE(std::string(c.fault) + (retry ? ", retried" : ", cancelled"));
            Rig rig;
            vu::UnitOptions o = Unit(c.version, c.bootLoader ? vu::UnitMode::BootLoader : vu::UnitMode::Normal);
            std::string name = c.fault;
            long value = -1;
            if (name.find('=') != std::string::npos)
            {
                value = std::stol(name.substr(name.find('=') + 1));
                name = name.substr(0, name.find('='));
            }
            if (!name.empty())
                o.onceFaults.items[name] = value;
            rig.StartUnit(o);
            rig.setup.plan.selected[MODULE_MAIN] = true;
            if (c.brokenAfter)
                rig.setup.port->FailWritesAfter(c.brokenAfter);
            rig.view.answers = {retry ? wxOK : wxCANCEL};
            std::string resultAtQuestion;
            rig.view.beforeAnswer = [&] {
                resultAtQuestion = ResultText(rig.setup.results[MODULE_MAIN]).ToStdString();
                // The power cycle takes a person a while: by the retry a
                // unit that took up a loader has taken the host's silence for
                // the end of the attempt (a boot loader is back at 9,600 baud).
                EXPECT_TRUE(OutOfItsLoaders(*rig.unit));
            };

            const int target = rig.Run();

            EXPECT_EQ(resultAtQuestion, c.result);
            ASSERT_EQ(rig.view.questions.size(), 1u);
            EXPECT_EQ(rig.view.questions[0].caption, "Firmware Load Error - Retry?");
            EXPECT_EQ(rig.view.questions[0].style, kPowerCycleStyle);
            EXPECT_EQ(rig.view.questions[0].text.rfind("An error has occured loading the Main firmware.\n\nUsing the "
                                                       "power switch at the back of the unit, turn off the power",
                                                       0),
                      0u);
            if (*c.logged)
            {
                EXPECT_TRUE(rig.log.HasPrefix(c.logged));
                // The question names it after its own text.
                const std::string& asked = rig.view.questions[0].text;
                const size_t says = asked.find("Press OK to retry.\n\nThe log says: ");
                ASSERT_NE(says, std::string::npos) << asked;
                EXPECT_NE(asked.find(c.logged, says), std::string::npos) << asked;
            }
            if (retry)
            {
                EXPECT_EQ(target, c.bootLoader ? STEP_FINISHED : STEP_NEXT);
                EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
                EXPECT_TRUE(rig.log.InOrder({"retry selected", "main upgrade completed successfully"}));
                EXPECT_EQ(rig.unit->Memory().flash["main"], Image(rig.setup));
            }
            else
            {
                EXPECT_EQ(target, STEP_FINISHED);
                EXPECT_EQ(ResultText(rig.setup.results[MODULE_MAIN]), c.result);
                EXPECT_TRUE(rig.log.Has("retry canceled"));
                EXPECT_FALSE(rig.setup.mainLoaded);
            }
        }
    }
}

// A retry first looks for the boot loader (at 9,600 bits/s), and only then
// asks the running firmware.
TEST(McuEngine, ARetryTriesTheBootLoaderFirstThenTheFirmware)
{
    Rig rig;
    vu::UnitOptions o = Unit("v2.10");
    o.onceFaults.items["mcu-drop-ack"] = 3;
    rig.StartUnit(o);
    rig.setup.plan.selected[MODULE_MAIN] = true;
    rig.view.answers = {wxOK};
    unsigned long garbledAtQuestion = 0;
    size_t linesAtQuestion = 0;
    rig.view.beforeAnswer = [&] {
        garbledAtQuestion = rig.unit->Counters().garbledBytes;
        linesAtQuestion = rig.unit->ReceivedLines().size();
    };

    EXPECT_EQ(rig.Run(), STEP_NEXT);

    EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
    // The sixteen fillers and the speed code went out at the wrong speed for
    // a running unit, before "Main.Model?".
    EXPECT_GE(rig.unit->Counters().garbledBytes, garbledAtQuestion + 17);
    const auto lines = rig.unit->ReceivedLines();
    ASSERT_GT(lines.size(), linesAtQuestion);
    const auto after = std::vector<std::string>(lines.begin() + static_cast<long>(linesAtQuestion), lines.end());
    const auto model = std::find(after.begin(), after.end(), "Main.Model?");
    const auto boot = std::find(after.begin(), after.end(), "Main.Upgrade=Boot");
    EXPECT_NE(model, after.end());
    EXPECT_LT(model - after.begin(), boot - after.begin());
    // The settings were read (twice, to compare) before the first attempt
    // only, and read back once after the restore.
    EXPECT_EQ(rig.log.Count("retrieve current user settings"), 3u);
    EXPECT_TRUE(rig.log.Has("restore user settings complete"));
}

// A unit just switched on may miss the first question after the sync: it
// is asked again, and programmed at the first retry, not asked about again.
TEST(McuEngine, ARetryWaitsForAUnitThatMissesItsFirstQuestion)
{
    Rig rig;
    vu::UnitOptions o = Unit("v2.10");
    o.onceFaults.items["mcu-drop-ack"] = 3;
    rig.StartUnit(o);
    rig.setup.plan.selected[MODULE_MAIN] = true;
    rig.view.answers = {wxOK};
    rig.view.beforeAnswer = [&] {
        vu::UnitFaults deaf;
        deaf.items["deaf"] = static_cast<long>(rig.unit->Counters().queriesIgnored) + 1;
        rig.unit->SetFaults(deaf);
    };

    EXPECT_EQ(rig.Run(), STEP_NEXT);

    EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
    EXPECT_EQ(rig.unit->Counters().queriesIgnored, 1u);
    EXPECT_EQ(rig.view.questions.size(), 1u);
    EXPECT_EQ(rig.unit->Counters().programmingsCompleted, 1u);
}

// A power cut in the middle of the image leaves the controller in its boot
// loader; the retry recovers it there and the settings, read before, go back.
TEST(McuEngine, APowerCutMidImageIsRecoveredThroughTheBootLoader)
{
    Rig rig;
    vu::UnitOptions o = Unit("v2.10");
    o.faults.items["mcu-power-cut"] = 40;
    rig.StartUnit(o);
    Personalise(*rig.unit);
    rig.setup.plan.selected[MODULE_MAIN] = true;
    rig.view.answers = {wxOK};
    vu::UnitMode modeAtQuestion = vu::UnitMode::Normal;
    rig.view.beforeAnswer = [&] { modeAtQuestion = rig.unit->Identity().mode; };

    EXPECT_EQ(rig.Run(), STEP_NEXT);

    EXPECT_EQ(modeAtQuestion, vu::UnitMode::BootLoader);
    EXPECT_TRUE(rig.log.InOrder({"programming error", "retry selected", "synced with Renesas boot loader",
                                 "download boot loader OK", "main upgrade completed successfully",
                                 "restore user settings complete"}));
    EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
    EXPECT_EQ(rig.unit->Memory().flash["main"], Image(rig.setup));
    ExpectSettingsKept(rig.setup.settings, *rig.unit);
    // The copy on disk is still there and whole.
    ASSERT_FALSE(rig.setup.settingsBackup.empty());
    CUnitSettings fromDisk;
    const qwj::Outcome loaded = LoadSettingsFile(rig.setup.settingsBackup, fromDisk);
    ASSERT_TRUE(loaded) << loaded.Reason();
    EXPECT_EQ(fromDisk.values, rig.setup.settings.values);
}

TEST(McuEngine, TheSettingsAreOnDiskBeforeAnythingIsErased)
{
    Rig rig;
    rig.StartUnit(Unit("v2.10"));
    Personalise(*rig.unit);
    rig.setup.plan.selected[MODULE_MAIN] = true;
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    const wxString path = rig.setup.settingsBackup;
    ASSERT_TRUE(rig.log.Has("user settings saved to " + path.ToStdString()));
    EXPECT_TRUE(rig.log.InOrder(
        {"retrieve current user settings", "user settings saved to " + path.ToStdString(), "download boot loader OK"}));
    EXPECT_TRUE(path.StartsWith(rig.setup.settingsBackupFolder + "/QWJ2004711-"));
    CUnitSettings fromDisk;
    const qwj::Outcome loaded = LoadSettingsFile(path, fromDisk);
    ASSERT_TRUE(loaded) << loaded.Reason();
    EXPECT_EQ(fromDisk.values, rig.setup.settings.values);
    EXPECT_EQ(fromDisk.values["Preset3.Name"], "Late film");
}

// Where no file can be written, nothing is erased, and no power cycle helps:
// the question names the folder and the reason, and offers to try again,
// to leave the main firmware as it is, or to stop.
TEST(McuEngine, SettingsThatCannotBeSavedAreAQuestionOfTheirOwn)
{
    const std::string blockedFolder = "/proc/qwj2-no-such-folder";
    const struct
    {
        int answer;
        int target;
        const char* logged;
        ModuleResult result;
    } cases[] = {
        {wxNO, STEP_NEXT, "skip step selected", ModuleResult::Error},
        {wxCANCEL, STEP_FINISHED, "terminate selected", ModuleResult::Error},
        {wxYES, STEP_NEXT, "retry selected", ModuleResult::ProgramOk}, // the folder is mended meanwhile
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logged);
        Rig rig;
        rig.StartUnit(Unit("v2.10"));
        Personalise(*rig.unit);
        rig.setup.plan.selected[MODULE_MAIN] = true;
        const wxString goodFolder = rig.setup.settingsBackupFolder;
        rig.setup.settingsBackupFolder = blockedFolder;
        rig.view.answers = {c.answer};
        rig.view.beforeAnswer = [&] { rig.setup.settingsBackupFolder = goodFolder; };

        EXPECT_EQ(rig.Run(), c.target);
        ASSERT_EQ(rig.view.questions.size(), 1u);
        const auto& question = rig.view.questions[0];
        EXPECT_EQ(question.caption, "User Settings Not Saved");
        EXPECT_EQ(question.style, wxYES_NO | wxCANCEL | wxICON_ERROR);
        EXPECT_EQ(question.text.rfind("The user settings could not be saved in " + blockedFolder +
                                          ": cannot make the folder " + blockedFolder + ": ",
                                      0),
                  0u)
            << question.text;
        EXPECT_NE(question.text.find("Nothing on the unit has been changed."), std::string::npos);
        EXPECT_TRUE(rig.log.Has(c.logged));
        EXPECT_EQ(rig.setup.results[MODULE_MAIN], c.result);
        if (c.answer == wxYES)
        {
            EXPECT_EQ(rig.unit->Setting("Preset3.Name"), "Late film");
            continue;
        }
        EXPECT_TRUE(rig.setup.settingsNotSaved);
        for (const auto& line : rig.unit->ReceivedLines())
            EXPECT_NE(line.rfind("Main.Upgrade", 0), 0u) << line;
        EXPECT_EQ(rig.unit->Counters().loadersReceived, 0u);
    }
}

TEST(McuEngine, WithFastNothingIsReadOrWrittenBack)
{
    Rig rig;
    rig.StartUnit(Unit("v2.10"));
    Personalise(*rig.unit);
    rig.setup.plan.selected[MODULE_MAIN] = true;
    rig.setup.options.fast = true;
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
    EXPECT_FALSE(rig.log.Has("retrieve current user settings"));
    EXPECT_FALSE(rig.log.Has("restore user settings"));
    EXPECT_TRUE(rig.setup.settingsBackup.empty());
    EXPECT_EQ(rig.unit->Setting("Main.Volume"), "-20"); // as new firmware leaves it
}

TEST(McuEngine, WhereTheWizardGoesAfterwards)
{
    const struct
    {
        const char* name;
        vu::UnitMode mode;
        bool configChanged;
        int target;
    } cases[] = {
        {"normal", vu::UnitMode::Normal, false, STEP_NEXT},
        {"hardware configuration changed: detection again", vu::UnitMode::Normal, true, STEP_DETECT},
        {"recovery firmware: the summary", vu::UnitMode::Recovery, false, STEP_FINISHED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.StartUnit(Unit("v2.10", c.mode));
        rig.setup.plan.configChanged = c.configChanged;
        rig.setup.plan.selected[MODULE_MAIN] = c.mode == vu::UnitMode::Normal && !c.configChanged;
        EXPECT_TRUE(rig.step.IsNeeded());
        EXPECT_EQ(rig.Run(), c.target);
        EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
        EXPECT_EQ(rig.unit->Identity().mode, vu::UnitMode::Normal);
    }
}

// "-pages 2": four blocks (the image's last two kilobytes, then erased
// flash), a pause, and the attempt fails.
TEST(McuEngine, APartialTransferSendsFourBlocksAndFails)
{
    Rig rig;
    rig.StartUnit(Unit("v2.10"));
    rig.setup.plan.selected[MODULE_MAIN] = true;
    rig.setup.options.fast = true;
    rig.setup.options.pages = 2;
    rig.view.answers = {wxCANCEL};
    EXPECT_EQ(rig.Run(), STEP_FINISHED);
    EXPECT_EQ(rig.view.questions.size(), 1u);
    const auto image = Image(rig.setup);
    const auto flash = rig.unit->Memory().flash["main"];
    ASSERT_EQ(flash.size(), image.size());
    EXPECT_TRUE(std::equal(image.end() - 2048, image.end(), flash.end() - 2048));
    EXPECT_TRUE(std::all_of(flash.end() - 4096, flash.end() - 2048, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(rig.unit->Counters().mainBlocks, 4u);
}

// "-mcu FILE" without a word: the unit's own hardware word goes into the
// image when the unit reports a valid one.
TEST(McuEngine, TheUnitsHardwareWordIsKeptWhenItIsValid)
{
    const struct
    {
        const char* reported;
        bool kept;
    } cases[] = {{"20000000", true}, {"2000", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reported);
        Rig rig;
        vu::UnitOptions o = Unit("v2.10");
        o.videoConfig = c.reported;
        rig.StartUnit(o);
        rig.setup.plan.selected[MODULE_MAIN] = true;
        rig.setup.options.fast = true;
        rig.setup.options.keepUnitConfig = true;
        const auto stored = Image(rig.setup);
        EXPECT_EQ(rig.Run(), STEP_NEXT);
        EXPECT_FALSE(rig.setup.options.keepUnitConfig);
        EXPECT_TRUE(rig.log.Has(std::string("hardware config: ") + c.reported));
        EXPECT_EQ(rig.log.Has("hardware config OK"), c.kept);
        EXPECT_EQ(rig.log.Has("hardware config error, using default"), !c.kept);
        const auto flash = rig.unit->Memory().flash["main"];
        ASSERT_EQ(flash.size(), stored.size());
        if (c.kept)
            EXPECT_EQ(std::vector<uint8_t>(flash.end() - 40, flash.end() - 36),
                      (std::vector<uint8_t>{0x20, 0x00, 0x00, 0x00}));
        else
            EXPECT_EQ(flash, stored);
    }
}

TEST(McuEngine, AWrongIdCodeIsRefusedAndNeverLogged)
{
    Rig rig;
    vu::UnitOptions o = Unit("", vu::UnitMode::BootLoader);
    o.idCode = vu::IdCode{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    rig.StartUnit(o);
    rig.view.answers = {wxCANCEL};
    EXPECT_EQ(rig.Run(), STEP_FINISHED);
    EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::Error);
    EXPECT_TRUE(rig.log.Has("read invalid boot loader status: 80 04"));

    Rig right;
    o.idCode = vu::IdCode{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    right.StartUnit(o);
    right.setup.idCode = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    EXPECT_EQ(right.Run(), STEP_FINISHED);
    EXPECT_EQ(right.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
    for (const auto& line : right.log.Lines())
    {
        EXPECT_EQ(line.find("123456789ABCDE"), std::string::npos) << line;
        EXPECT_EQ(line.find("12 34 56"), std::string::npos) << line;
    }
}

TEST(McuEngine, ASilentUnitEndsWithAClearLineNotAHang)
{
    Rig rig;
    vu::UnitOptions o = Unit("v2.10");
    o.faults.items["silent"] = -1;
    rig.StartUnit(o);
    rig.setup.plan.selected[MODULE_MAIN] = true;
    rig.setup.options.fast = true;
    rig.view.answers = {wxOK, wxCANCEL};
    EXPECT_EQ(rig.Run(), STEP_FINISHED);
    EXPECT_TRUE(
        rig.log.InOrder({"download boot loader error", "retry selected", "no response from unit", "retry canceled"}));
    EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::Error);
}

} // namespace

namespace {

// The image on the wire, seen by a scripted second-stage loader: the top
// kilobyte first, and never more than eight blocks ahead of the "OK"s.
TEST(McuEngine, BlocksGoTopDownWithEightOutstanding)
{
    CPty pty;
    ASSERT_TRUE(pty.IsOk()) << pty.GetError();
    Rig rig;
    rig.OpenPort(pty.GetSlavePath(), 115200);
    rig.setup.found.unitBuild.SetBuild("R430_HX21_XM");
    rig.setup.found.unitBuild.mainVersion = "v2.10";
    rig.setup.plan.targetBuild = rig.setup.found.unitBuild;
    ASSERT_TRUE(rig.setup.UpdateTargetVersions());
    rig.setup.options.fast = true;
    const auto image = Image(rig.setup);
    ASSERT_EQ(image.size(), 133120u);

    bool result = false;
    std::thread host([&] { result = rig.step.DoUpgrade(); });
    auto receive = [&](size_t n, unsigned ms = 3000) {
        std::string got(n, '\0');
        got.resize(pty.Read(&got[0], n, ms));
        return got;
    };
    auto send = [&](const std::string& bytes) { pty.Write(bytes.data(), bytes.size()); };

    EXPECT_EQ(receive(19), "\rMain.Upgrade=Boot\r");
    send("Main.Upgrade=OK\r");
    EXPECT_EQ(receive(2827).size(), 2827u);
    send("Main.Upgrade=MCU\r");
    const std::string eight = receive(8 * 1024);
    ASSERT_EQ(eight.size(), 8u * 1024);
    EXPECT_EQ(std::vector<uint8_t>(eight.begin(), eight.begin() + 1024),
              std::vector<uint8_t>(image.begin() + 132096, image.end()));
    EXPECT_EQ(receive(1, 300).size(), 0u); // the ninth waits for an "OK"
    send("OK");
    std::string rest = receive(1024);
    EXPECT_EQ(rest.size(), 1024u);
    for (int acknowledged = 1; acknowledged < 130; ++acknowledged)
    {
        send("OK");
        if (eight.size() + rest.size() < image.size())
            rest += receive(1024, 1000);
    }
    const std::vector<uint8_t> wire = Bytes((eight + rest).data(), eight.size() + rest.size());
    ASSERT_EQ(wire.size(), image.size());
    for (size_t b = 0; b < 130; ++b) // block b is the image's kilobyte 129 - b
        EXPECT_TRUE(
            std::equal(wire.begin() + b * 1024, wire.begin() + (b + 1) * 1024, image.begin() + (129 - b) * 1024))
            << "block " << b;
    uint8_t crc[4];
    const uint32_t value = crc32(image.data(), image.size());
    qwj::PutBE32(crc, value);
    send(std::string(reinterpret_cast<const char*>(crc), 4));
    host.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
}

} // namespace

namespace {

// The unit's end of the line goes away in the middle of the image (a pulled
// cable): the attempt fails at once, the log says the unit was lost and why,
// and the question follows; nothing hangs.
TEST(McuEngine, APulledCableEndsTheAttemptWithItsReason)
{
    auto pty = std::make_unique<CPty>();
    ASSERT_TRUE(pty->IsOk()) << pty->GetError();
    Rig rig;
    rig.OpenPort(pty->GetSlavePath(), 115200);
    rig.setup.found.unitBuild.SetBuild("R430_HX21_XM");
    rig.setup.found.unitBuild.mainVersion = "v2.10";
    rig.setup.plan.targetBuild = rig.setup.found.unitBuild;
    ASSERT_TRUE(rig.setup.UpdateTargetVersions());
    rig.setup.options.fast = true;
    rig.setup.plan.selected[MODULE_MAIN] = true;
    rig.view.answers = {wxCANCEL};

    int target = -1;
    std::thread host([&] { target = rig.Run(); });
    std::string got(19, '\0');
    got.resize(pty->Read(&got[0], 19, 3000));
    EXPECT_EQ(got, "\rMain.Upgrade=Boot\r");
    pty->Write("Main.Upgrade=OK\r", 16);
    std::vector<char> loader(2827);
    EXPECT_EQ(pty->Read(loader.data(), loader.size(), 3000), loader.size());
    pty->Write("Main.Upgrade=MCU\r", 17);
    std::vector<char> blocks(4096);
    EXPECT_EQ(pty->Read(blocks.data(), blocks.size(), 3000), blocks.size());
    pty.reset(); // the far end is gone
    host.join();

    EXPECT_EQ(target, STEP_FINISHED);
    EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramError);
    EXPECT_TRUE(rig.log.InOrder({"programming error"}));
    EXPECT_TRUE(rig.log.HasPrefix("lost the unit on " + rig.setup.found.portName.ToStdString() + ": "));
    EXPECT_EQ(rig.view.questions.size(), 1u);
}

} // namespace

namespace {

// A far end that answers everything with noise lines, without end: the
// waits for the unit's replies still end, with the usual log line.
TEST(McuEngine, AUnitThatAnswersGarbageEndsWithAClearLineNotAHang)
{
    CPty pty;
    ASSERT_TRUE(pty.IsOk()) << pty.GetError();
    Rig rig;
    rig.OpenPort(pty.GetSlavePath(), 115200);
    rig.setup.found.unitBuild.SetBuild("R430_HX21_XM");
    rig.setup.found.unitBuild.mainVersion = "v2.10";
    rig.setup.plan.targetBuild = rig.setup.found.unitBuild;
    ASSERT_TRUE(rig.setup.UpdateTargetVersions());
    rig.setup.options.fast = true;
    rig.setup.plan.selected[MODULE_MAIN] = true;
    rig.view.answers = {wxCANCEL};

    std::atomic<bool> stop{false};
    std::thread noise([&] {
        char sink[256];
        while (!stop)
        {
            pty.Write("Main.Upgrade=NOISE\r#%&\r", 23, 200);
            pty.Read(sink, sizeof sink, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int target = rig.Run();
    stop = true;
    noise.join();

    EXPECT_EQ(target, STEP_FINISHED);
    EXPECT_TRUE(rig.log.InOrder({"download boot loader error", "retry canceled"}));
    EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::Error);
}

} // namespace

namespace {

const std::map<std::string, std::string> kPersonal = {
    {"Main.Volume", "-35"}, {"Preset3.Name", "Late film"}, {"Source2.Name", "B\xFCro"}, {"Audyssey.Level.Left", "4"}};

// The unit's bytes as the program holds them.
wxString Held(const std::string& bytes)
{
    wxString text;
    for (char c : bytes)
        text += CComPort::CharOf(static_cast<uint8_t>(c));
    return text;
}

CJournal OnDisk(const Rig& rig)
{
    CJournal journal;
    if (!rig.setup.journal.path.empty())
    {
        EXPECT_TRUE(ReadJournal(rig.setup.journal.path, journal));
    }
    return journal;
}

std::vector<JournalStep> Steps(const Rig& rig)
{
    return OnDisk(rig).steps;
}

TEST(McuJournal, EachStepIsOnDiskBeforeTheNextIsTaken)
{
    Rig rig;
    rig.StartUnit(Unit("v2.10"));
    for (const auto& p : kPersonal)
        rig.unit->SetSetting(p.first, p.second);
    rig.setup.plan.selected[MODULE_MAIN] = true;
    // What the journal on disk says as the first block goes out, and as
    // the restore begins.
    std::vector<JournalStep> atFirstBlock, atRestore;
    bool imageBegun = false;
    rig.view.onStatus = [&](const std::string& status) {
        if (status == "Restoring user settings...")
            atRestore = Steps(rig);
    };
    rig.view.onProgress = [&](int) {
        if (!imageBegun && rig.unit->Counters().loadersReceived > 0)
        {
            imageBegun = true;
            atFirstBlock = Steps(rig);
            EXPECT_EQ(rig.setup.PendingSettings(), rig.setup.settingsBackup);
        }
    };

    EXPECT_EQ(rig.Run(), STEP_NEXT);

    EXPECT_EQ(atFirstBlock, (std::vector<JournalStep>{JournalStep::SettingsSaved, JournalStep::LoaderEntered}));
    EXPECT_EQ(atRestore, (std::vector<JournalStep>{JournalStep::SettingsSaved, JournalStep::LoaderEntered,
                                                   JournalStep::ImageSent, JournalStep::ChecksumGood}));
    const CJournal done = OnDisk(rig);
    EXPECT_EQ(done.steps.back(), JournalStep::Done);
    EXPECT_TRUE(done.Reached(JournalStep::SettingsRestored));
    EXPECT_EQ(done.path, JournalPathFor(rig.setup.settingsBackup));
    EXPECT_EQ(done.settingsFile, rig.setup.settingsBackup);
    EXPECT_EQ(done.serial, "QWJ2004711");
    EXPECT_EQ(done.model, "R430");
    EXPECT_EQ(done.build, "R430_HX21_XM");
    EXPECT_EQ(done.port, rig.setup.found.portName);
    EXPECT_EQ(done.fromVersion, "v2.10");
    EXPECT_EQ(done.toVersion, rig.setup.plan.targetBuild.mainVersion);
    EXPECT_TRUE(rig.setup.settingsRestored);
    EXPECT_TRUE(rig.setup.PendingSettings().empty());
}

// The checksum refused and the retry declined: the log names the file and
// the command that writes it back; the journal stays unfinished.
TEST(McuJournal, AnAttemptThatEndsWithoutTheRestoreNamesTheFile)
{
    Rig rig;
    vu::UnitOptions o = Unit("v2.10");
    o.onceFaults.items["mcu-bad-crc"] = -1;
    rig.StartUnit(o);
    rig.setup.plan.selected[MODULE_MAIN] = true;
    rig.view.answers = {wxCANCEL};

    EXPECT_EQ(rig.Run(), STEP_FINISHED);

    const std::string file = rig.setup.settingsBackup.ToStdString();
    EXPECT_TRUE(rig.log.Has("user settings not written back: they are in " + file + " (qwj2-flash settings restore " +
                            file + "); the next upgrade of this unit offers to finish"));
    EXPECT_EQ(Steps(rig), (std::vector<JournalStep>{JournalStep::SettingsSaved, JournalStep::LoaderEntered,
                                                    JournalStep::ImageSent, JournalStep::ChecksumFailed}));
    EXPECT_EQ(rig.setup.PendingSettings().ToStdString(), file);
    EXPECT_FALSE(rig.setup.settingsRestored);
}

// An earlier run left the journal and the settings file; the unit is as
// that run left it. Finishing programs the main controller unless the unit
// had confirmed the image, then writes the file back and ends the journal.
TEST(McuJournal, AnUnfinishedUpgradeIsFinishedFromItsJournal)
{
    const struct
    {
        const char* name;
        vu::UnitMode mode;
        std::vector<JournalStep> reached;
        bool programs;
        int target;
        bool fromFiles = false;
        bool ownerChanged = false;
    } cases[] = {
        {"confirmed image: the settings alone, then the unit is read afresh",
         vu::UnitMode::Normal,
         {JournalStep::SettingsSaved, JournalStep::LoaderEntered, JournalStep::ImageSent, JournalStep::ChecksumGood},
         false,
         STEP_DETECT},
        {"confirmed image, and the owner changed a setting since: it stays",
         vu::UnitMode::Normal,
         {JournalStep::SettingsSaved, JournalStep::LoaderEntered, JournalStep::ImageSent, JournalStep::ChecksumGood},
         false,
         STEP_DETECT,
         false,
         true},
        {"confirmed image, but a run from files programs its file",
         vu::UnitMode::Normal,
         {JournalStep::SettingsSaved, JournalStep::LoaderEntered, JournalStep::ImageSent, JournalStep::ChecksumGood},
         true,
         STEP_NEXT,
         true},
        {"image not confirmed: programmed again",
         vu::UnitMode::Normal,
         {JournalStep::SettingsSaved, JournalStep::LoaderEntered, JournalStep::ImageSent},
         true,
         STEP_DETECT},
        {"cut in the image: recovered through the boot loader",
         vu::UnitMode::BootLoader,
         {JournalStep::SettingsSaved, JournalStep::LoaderEntered},
         true,
         STEP_FINISHED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        // New firmware and factory settings (or a controller half written).
        rig.StartUnit(Unit("v2.14", c.mode));
        CUnitSettings saved;
        for (const auto& p : kPersonal)
            saved.values[wxString::FromUTF8(p.first)] = Held(p.second);
        LeftUpgrade left;
        left.port = rig.setup.found.portName;
        left.steps = c.reached;
        const CJournal journal = LeaveUpgrade(rig.setup.settingsBackupFolder, saved, left);
        rig.setup.found.unfinished = journal;
        rig.setup.plan.resume = true;
        rig.setup.options.fromFiles = c.fromFiles;
        rig.setup.settings.values = saved.values;
        rig.setup.plan.selected[MODULE_MAIN] = true;
        // Set with the remote after the upgrade: neither the file's value
        // nor the default.
        const std::string changed = "Preset3.Name";
        if (c.ownerChanged)
            rig.unit->SetSetting(changed, "Owner's own");

        EXPECT_EQ(rig.Run(), c.target);

        EXPECT_EQ(rig.unit->Counters().programmingsCompleted, c.programs ? 1u : 0u);
        EXPECT_EQ(rig.unit->Counters().loadersReceived > 0 || c.mode == vu::UnitMode::BootLoader, c.programs);
        EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
        EXPECT_EQ(rig.unit->Identity().mode, vu::UnitMode::Normal);
        for (const auto& p : kPersonal)
            EXPECT_EQ(rig.unit->Setting(p.first), c.ownerChanged && p.first == changed ? "Owner's own" : p.second)
                << p.first;
        CJournal after;
        ASSERT_TRUE(ReadJournal(journal.path, after));
        EXPECT_TRUE(after.Finished()) << rig.setup.settings.NotKeptText();
        EXPECT_EQ(after.steps.back(), JournalStep::Done);
        // Done once: a main controller chosen again is a new upgrade.
        EXPECT_FALSE(rig.setup.plan.resume);
        ASSERT_TRUE(rig.setup.finishedUpgrade);
        EXPECT_EQ(rig.setup.finishedUpgrade->path, journal.path);
        EXPECT_TRUE(rig.setup.journal.path.empty());
        EXPECT_TRUE(rig.log.HasPrefix("finishing the main controller upgrade of QWJ2004711 begun "));
    }
}

// A bit of Main.Volume flipped on the line or in the unit, once or every
// time: the double read heals one on the way out, writing it again one on
// the way in; one that stays is named, and the settings count as not
// written back (file kept, journal not done).
TEST(McuSettingsCheck, AFlippedBitIsHealedOrNamed)
{
    const long volume = vu::CUserSettings().Position("Main.Volume");
    const struct
    {
        const char* fault;
        bool once;
        bool kept;
        const char* logged;
    } cases[] = {
        {"settings-flip-out", true, true, "user settings read 2 differs from read 1 in Main.Volume"},
        {"settings-flip-in", true, true, "user setting Main.Volume reads back \"-34\", written \"-35\": written again"},
        {"settings-flip-stored", true, true,
         "user setting Main.Volume reads back \"-34\", written \"-35\": written again"},
        {"settings-flip-in", false, false,
         "user setting not kept by the unit: Main.Volume reads back \"-34\", written \"-35\""},
        {"settings-flip-stored", false, false,
         "user setting not kept by the unit: Main.Volume reads back \"-34\", written \"-35\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.fault) + (c.once ? " once" : " every time"));
        Rig rig;
        vu::UnitOptions o = Unit("v2.10");
        (c.once ? o.onceFaults : o.faults).items[c.fault] = volume;
        rig.StartUnit(o);
        Personalise(*rig.unit);
        rig.setup.plan.selected[MODULE_MAIN] = true;

        EXPECT_EQ(rig.Run(), STEP_NEXT);

        EXPECT_TRUE(rig.log.Has(c.logged));
        EXPECT_EQ(rig.setup.results[MODULE_MAIN], ModuleResult::ProgramOk);
        EXPECT_TRUE(rig.view.questions.empty());
        CUnitSettings fromDisk;
        ASSERT_TRUE(LoadSettingsFile(rig.setup.settingsBackup, fromDisk));
        EXPECT_EQ(fromDisk.values["Main.Volume"], "-35");
        EXPECT_EQ(rig.setup.settingsRestored, c.kept);
        if (c.kept)
        {
            ExpectSettingsKept(rig.setup.settings, *rig.unit);
            EXPECT_TRUE(rig.setup.causes[MODULE_MAIN].empty());
            EXPECT_EQ(Steps(rig).back(), JournalStep::Done);
            continue;
        }
        EXPECT_EQ(rig.unit->Setting("Main.Volume"), "-34");
        EXPECT_EQ(rig.setup.settings.notKept, (std::vector<CUnitSettings::Mismatch>{{"Main.Volume", "-35", "-34"}}));
        EXPECT_EQ(rig.setup.causes[MODULE_MAIN],
                  "The unit does not hold this user setting as it was written back: Main.Volume reads -34 where -35 "
                  "was written.");
        EXPECT_TRUE(
            rig.log.HasPrefix("user settings not written back: they are in " + rig.setup.settingsBackup.ToStdString()));
        EXPECT_EQ(Steps(rig).back(), JournalStep::ChecksumGood);
        EXPECT_EQ(rig.setup.PendingSettings(), rig.setup.settingsBackup);
    }
}

} // namespace
