// The unit's text protocol as the loader sees it: detection in each mode,
// queries, group dumps, echoed settings, and the state kept between runs.
#include "UnitChecks.h"
#include "UnitHost.h"

#include "settings/SettingsCatalogue.h"

#include <fstream>
#include <set>

using namespace vutest;

namespace {

struct ModeCase
{
    vu::UnitMode mode;
    bool bootLoaderAnswers;
    const char* model; // the reply to "Main.Model?", "" for none
};

class Detection : public UnitHost, public ::testing::WithParamInterface<ModeCase>
{};

// The loader's detection order: the boot loader probe at 9,600 baud first,
// then "Main.Model?" at 115,200.
TEST_P(Detection, AnswersTheProbeOfItsMode)
{
    // The unit always starts listening at 9,600 baud, whatever its mode, so the first probe goes
    // out at the boot loader's speed, as the loader's detection does.
    vu::UnitOptions o = Options();
    o.mode = GetParam().mode;
    Start(o, 9600);

    // In Normal and Recovery the sync at 9,600 must fail; only then does the host move to 115,200
    // and try the text query.
    EXPECT_EQ(GetParam().bootLoaderAnswers, SyncBootLoader());
    if (GetParam().bootLoaderAnswers)
        return; // a unit in its boot loader cannot hear 115,200 baud
    port.SetBaudRate(115200);
    // The boot-loader row's empty model is never compared, because that row returns above.
    EXPECT_EQ(wxString(GetParam().model), Query("Main.Model"));
}

// The unit is held in its boot loader but started without the 9,600 argument, so the text query
// reaches it at a speed it cannot read. It gives no reply and counts the bytes as garbled, and the
// sync afterwards shows the garbage did not upset the loader.
TEST_F(UnitHost, BootLoaderIgnoresTextAtTheWrongSpeed)
{
    vu::UnitOptions o = Options();
    o.mode = vu::UnitMode::BootLoader;
    Start(o);
    EXPECT_EQ("", Query("Main.Model"));
    EXPECT_GT(unit->Counters().garbledBytes, 0u);
    EXPECT_TRUE(SyncBootLoader());
}

INSTANTIATE_TEST_SUITE_P(Modes, Detection,
                         ::testing::Values(ModeCase{vu::UnitMode::Normal, false, "R430"},
                                           ModeCase{vu::UnitMode::Recovery, false, "Recover"},
                                           ModeCase{vu::UnitMode::BootLoader, true, ""}),
                         [](const auto& info) {
                             // ModeName gives "boot-loader" for the boot loader, and googletest
                             // parameter names allow no hyphen, so that mode is renamed; the other
                             // modes keep their ModeName text.
                             return std::string(vu::ModeName(info.param.mode)) == "boot-loader"
                                        ? std::string("BootLoader")
                                        : std::string(vu::ModeName(info.param.mode));
                         });

TEST_F(UnitHost, AnswersEveryIdentityKeyAndNothingElse)
{
    vu::UnitOptions o = Options();
    o.model = "R440";
    o.build = "R440_HX904_DAB";
    o.videoConfig = "00100000";
    o.serial = "SN42";
    o.versions = {{"Video.Version", "v1.01"}, {"Video.Version.MCU", "v1.05"}, {"Video.Version.VXP", "v0.99"}};
    Start(o);

    EXPECT_EQ("R440", Query("Main.Model"));
    EXPECT_EQ("R440_HX904_DAB", Query("Main.Build"));
    EXPECT_EQ("00100000", Query("Video.Config"));
    EXPECT_EQ("SN42", Query("Main.Serial"));
    // Main.Version, DSP, Velmo, UART, tuner and volume are not set in the options above, so these
    // expected values are the default unit's.
    EXPECT_EQ("v2.10", Query("Main.Version"));
    EXPECT_EQ("v1.03", Query("DSP.Version"));
    EXPECT_EQ("v1.01", Query("Video.Version"));
    EXPECT_EQ("v1.05", Query("Video.Version.MCU"));
    EXPECT_EQ("v0.99", Query("Video.Version.VXP"));
    EXPECT_EQ("v3.6.1", Query("Velmo.Version"));
    EXPECT_EQ("UART v1.04", Query("UART.Version"));
    EXPECT_EQ("DAB", Query("Tuner.DigitalMode"));
    EXPECT_EQ("10", Query("Tuner.AMStep"));
    EXPECT_EQ("-20", Query("Main.Volume"));

    // The unknown query is sent first and the echoed power command after it. Once the echo has
    // been read, NoLine proves that the unknown query drew no reply of its own.
    port.SendCommand("Main.Nonsense?");
    port.SendCommand("Main.Power=On");
    EXPECT_TRUE(port.WaitFor("^Main\\.Power=On$", true, kAnswerMs));
    EXPECT_TRUE(NoLine());
}

// Recovery firmware answers the model, build and video word, but no version. The group query and
// the upgrade request that follow both go unanswered.
TEST_F(UnitHost, RecoveryFirmwareKnowsOnlyWhoItIs)
{
    vu::UnitOptions o = Options();
    o.mode = vu::UnitMode::Recovery;
    Start(o);
    EXPECT_EQ("Recover", Query("Main.Model"));
    EXPECT_EQ("R430_HX21_XM", Query("Main.Build"));
    EXPECT_EQ("00000000", Query("Video.Config"));
    EXPECT_EQ("", Query("Main.Version"));
    port.SendCommand("Main?");
    port.SendCommand("Main.Upgrade=Boot");
    EXPECT_TRUE(NoLine());
}

TEST_F(UnitHost, UnreportedVersionGetsNoAnswer)
{
    Start(); // the default unit has no video board
    EXPECT_EQ("", Query("Video.Version"));
    EXPECT_EQ("v2.10", Query("Main.Version"));
}

// The batch the loader sends before the main controller is programmed.
const char kGroupBatch[] =
    "Main?\rZone2?\rZone3?\rZone4?\rSource1?\rSource2?\rSource3?\rSource4?\rSource5?\rSource6?\rSource7?\r"
    "Source8?\rSource9?\rSource10?\rPreset1?\rPreset2?\rPreset3?\rPreset4?\rPreset5?\rAudyssey?\rDirac?\r"
    "Tuner?\riPod?\rTerminal?\r";

TEST_F(UnitHost, GroupQueriesListEverySettingOnceThenFallSilent)
{
    Start();
    unit->SetSetting("Preset3.Name", "Cinema");
    // A single send with CR between the queries delivers all 24 group queries at once, as the
    // loader's batch does.
    port.SendCommand(kGroupBatch);
    std::vector<std::string> lines = LinesUntilQuiet();

    size_t count = 0;
    const SettingDefault* catalogue = GetSettingsCatalogue(&count);
    std::map<std::string, std::string> got;
    // Every line must be KEY=VALUE, and emplace failing means a key arrived twice.
    for (const auto& l : lines)
    {
        size_t eq = l.find('=');
        ASSERT_NE(std::string::npos, eq) << l;
        EXPECT_TRUE(got.emplace(l.substr(0, eq), l.substr(eq + 1)).second) << "twice: " << l;
    }
    for (size_t i = 0; i < count; ++i)
    {
        // Every catalogue key must come back with its default, except the one changed above.
        std::string expected = std::string(catalogue[i].key) == "Preset3.Name" ? "Cinema" : catalogue[i].value;
        EXPECT_EQ(expected, got[catalogue[i].key]) << catalogue[i].key;
    }
    EXPECT_EQ("115200", got["Terminal.Baud"]);
    // Beyond one line per catalogue entry exactly three more arrive, and since no key repeats,
    // those three carry keys outside the catalogue.
    EXPECT_EQ(count + 3, lines.size());
    // The batch names Main, Zone2 to Zone4, Source1 to Source10, Preset1 to Preset5, Audyssey,
    // Dirac, Tuner, iPod and Terminal: 1 + 3 + 10 + 5 + 5 = 24.
    EXPECT_EQ(24u, unit->Counters().groupQueries);
}

// Firmware at "v1.18" reports the back speakers as Config1/Config2 instead of Mode/Config. For
// example, Mode=Mono shows as Config1=1 and a preset's Config=Off as Config1=0.
TEST_F(UnitHost, OlderFirmwareReportsTheBackSpeakersAsAPair)
{
    vu::UnitOptions o = Options();
    o.versions["Main.Version"] = "v1.18";
    Start(o);
    unit->SetSetting("Main.Speaker.Back.Mode", "Mono");
    unit->SetSetting("Preset1.Speaker.Back.Config", "Off");
    port.SendCommand("Main?\rPreset1?\rAudyssey?\rZone2?");
    std::set<std::string> lines;
    for (const auto& l : LinesUntilQuiet())
        lines.insert(l);

    EXPECT_TRUE(lines.count("Main.Speaker.Back.Config1=1"));
    EXPECT_TRUE(lines.count("Main.Speaker.Back.Config2=Small"));
    EXPECT_TRUE(lines.count("Preset1.Speaker.Back.Config1=0"));
    EXPECT_TRUE(lines.count("Audyssey.Speaker.Back.Config1=Unknown"));
    EXPECT_TRUE(lines.count("Audyssey.Speaker.Back.Config2=Unknown"));
    for (const auto& l : lines)
    {
        EXPECT_EQ(std::string::npos, l.find("Speaker.Back.Config=")) << l;
        EXPECT_EQ(std::string::npos, l.find("Speaker.Back.Mode=")) << l;
    }

    // The mapping works both ways: writing Config1=2 through the older form sets the unit's Mode
    // to Stereo.
    port.SendCommand("Main.Speaker.Back.Config1=2");
    EXPECT_TRUE(port.WaitFor("^Main\\.Speaker\\.Back\\.Config1=2$", true, kAnswerMs));
    EXPECT_EQ("Stereo", unit->Setting("Main.Speaker.Back.Mode"));
}

TEST_F(UnitHost, SettingsAreAppliedAndEchoed)
{
    Start();
    port.SendCommand("Zone2.Volume=-35");
    EXPECT_TRUE(port.WaitFor("^Zone2\\.Volume=-35$", true, kAnswerMs));
    EXPECT_EQ("-35", unit->Setting("Zone2.Volume"));
    // The unit's own letter case in the echo.
    port.SendCommand("zone2.mute=On");
    EXPECT_TRUE(port.WaitFor("^Zone2\\.Mute=On$", false, kAnswerMs));
    port.SendCommand("Terminal.Echo=On");
    EXPECT_TRUE(port.WaitFor("^Terminal\\.Echo=On$", false, kAnswerMs));

    // Unknown keys and calibration values without the unlock go unanswered.
    port.SendCommand("Main.NoSuchThing=1");
    port.SendCommand("Audyssey.Level.Left=4");
    EXPECT_TRUE(NoLine());
    EXPECT_EQ("Unknown", unit->Setting("Audyssey.Level.Left"));

    // "Audyssey.Upgrade=Yes" opens the next calibration value, one only.
    port.SendCommand("Audyssey.Upgrade=Yes");
    port.SendCommand("Audyssey.Level.Left=4");
    EXPECT_TRUE(port.WaitFor("^Audyssey\\.Level\\.Left=4$", false, kAnswerMs));
    port.SendCommand("Audyssey.Level.Right=4");
    EXPECT_TRUE(NoLine());
    EXPECT_EQ("Unknown", unit->Setting("Audyssey.Level.Right"));
    EXPECT_EQ(1u, unit->Counters().audysseyUnlocks);
    // This count matches the four settings whose echo was awaited above; the refused lines add
    // nothing.
    EXPECT_EQ(4u, unit->Counters().settingsApplied);
}

TEST_F(UnitHost, StrayBytesComeBeforeEveryReply)
{
    vu::UnitOptions o = Options();
    o.faults.items["stray-bytes"] = 3;
    Start(o);
    port.SendCommand("Main.Model?");
    uint8_t noise[5];
    // With the fault at 3, the first five bytes before the reply are noise ending in CR LF at
    // indices 3 and 4. The reply line comes after them.
    ASSERT_TRUE(port.Read(noise, 5, nullptr, kAnswerMs));
    EXPECT_EQ(0xFE, noise[0]);
    EXPECT_EQ('\r', noise[3]);
    EXPECT_EQ('\n', noise[4]);
    EXPECT_TRUE(port.WaitFor("^Main\\.Model=R430$", false, kAnswerMs));
    // The loader's query skips the noise line.
    EXPECT_EQ("R430_HX21_XM", Query("Main.Build"));
}

// A "silent" fault of -1 stays until cleared: neither the query nor the upgrade request gets an
// answer. Once SetFaults clears it, the unit replies again.
TEST_F(UnitHost, SilentUnitAnswersNothingInAnyMode)
{
    vu::UnitOptions o = Options();
    o.faults.items["silent"] = -1;
    Start(o);
    EXPECT_EQ("", Query("Main.Model"));
    port.SendCommand("Main.Upgrade=Boot");
    EXPECT_TRUE(NoLine());
    unit->SetFaults({});
    EXPECT_EQ("R430", Query("Main.Model"));
    // Lines heard while silent are still counted: two Main.Model queries and the upgrade request
    // make three.
    EXPECT_EQ(3u, unit->Counters().linesReceived);
}

TEST_F(UnitHost, UpgradeWithTheModelRestartsIntoTheBootLoader)
{
    Start();
    // Naming the model in the upgrade command restarts the unit into its boot loader, which
    // listens at 9,600 baud.
    port.SendCommand("Main.Upgrade=R430");
    ASSERT_TRUE(WaitUntil([&] { return unit->Identity().mode == vu::UnitMode::BootLoader; }));
    EXPECT_EQ(9600u, unit->UnitBaud());
    EXPECT_TRUE(SyncBootLoader());
}

TEST_F(UnitHost, NoUpgradeOkFault)
{
    vu::UnitOptions o = Options();
    o.faults.items["no-upgrade-ok"] = -1;
    Start(o);
    // With the OK suppressed, the unit gives no answer and stays in its normal firmware, still
    // answering queries.
    port.SendCommand("Main.Upgrade=Boot");
    EXPECT_TRUE(NoLine());
    EXPECT_EQ("R430", Query("Main.Model"));
}

// On stop, the first run saves the model, DSP version, ID code and a changed setting. The second
// run's options add only a serial, which takes effect on top of the saved state.
TEST(UnitState, KeptBetweenRunsWithOptionsOnTop)
{
    TempDir dir;
    {
        vu::UnitOptions o;
        o.stateDir = dir.path.string();
        o.model = "R450";
        o.versions["DSP.Version"] = "v1.05a";
        o.idCode = vu::IdCode{1, 2, 3, 4, 5, 6, 7};
        vu::CVirtualUnit unit(o);
        ASSERT_TRUE(Started(unit));
        unit.SetSetting("Zone3.Volume", "-7");
        EXPECT_TRUE(Stopped(unit));
    }
    vu::UnitOptions o;
    o.stateDir = dir.path.string();
    o.serial = "S2";
    vu::CVirtualUnit unit(o);
    ASSERT_TRUE(Started(unit));
    vu::UnitIdentity id = unit.Identity();
    EXPECT_EQ("R450", id.model);
    // The build is not saved as given but follows the saved model, R450 here.
    EXPECT_EQ("R450_HX21_XM", id.build);
    EXPECT_EQ("S2", id.serial);
    // FormatIdCode writes two hex digits per byte, so {1,2,3,4,5,6,7} becomes "01020304050607".
    EXPECT_EQ("01020304050607", vu::FormatIdCode(id.idCode));
    EXPECT_EQ("v1.05a", unit.Memory().versions["DSP.Version"]);
    EXPECT_EQ("-7", unit.Setting("Zone3.Volume"));
}

TEST(UnitState, BadFilesAreReportedNotGuessed)
{
    TempDir dir;
    std::ofstream(dir.File("unit.txt")) << "model=R430\nmode=sideways\n";
    vu::UnitOptions o;
    o.stateDir = dir.path.string();
    vu::CVirtualUnit unit(o);
    // A state file that cannot be read makes Start fail, and its reason names the offending line
    // instead of choosing a default.
    std::string error = std::string(unit.Start().Reason().utf8_str());
    EXPECT_NE(std::string::npos, error.find("mode=sideways")) << error;

    // unit.txt is rewritten in valid form so that only settings.txt can fail; its second line
    // lacks '=', hence "settings.txt:2".
    std::ofstream(dir.File("unit.txt")) << "model=R430\n";
    std::ofstream(dir.File("settings.txt")) << "Main.Volume=-3\nno equals sign here\n";
    vu::CVirtualUnit second(o);
    error = std::string(second.Start().Reason().utf8_str());
    EXPECT_NE(std::string::npos, error.find("settings.txt:2")) << error;
}

} // namespace
