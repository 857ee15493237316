// The main controller from the unit's side: the Renesas boot loader, the
// second-stage loader through it or through the running firmware, and the
// main image, to success and to each injected failure.
#include "UnitChecks.h"
#include "UnitHost.h"

#include <fstream>
#include <sstream>

using namespace vutest;

namespace {

const std::vector<uint8_t> kStage1 = Bytes(139, 11, StandIn("loader_mcu_stage1.bin", "-"));
const std::vector<uint8_t> kStage2 = Bytes(2827, 12, StandIn("loader_mcu_stage2.bin", "-"));

// An R440 image with the hardware word 0x20000000 written in, as the loader
// sends it.
std::vector<uint8_t> MakeMainImage()
{
    std::vector<uint8_t> image = Bytes(133120, 13, StandIn("mcu_R440_HX904L_DAB.bin", "v2.14"));
    image[image.size() - 40] = 0x20;
    image[image.size() - 39] = image[image.size() - 38] = image[image.size() - 37] = 0;
    return image;
}

class MainImage : public UnitHost
{
protected:
    void StartIn(vu::UnitMode mode, const vu::UnitFaults& faults = {})
    {
        vu::UnitOptions o = Options();
        o.mode = mode;
        o.faults = faults;
        Start(o, mode == vu::UnitMode::BootLoader ? 9600 : 115200);
    }

    // One attempt of the loader's main controller step, the way the unit's
    // mode asks for; the result as the loader would log it.
    std::string Attempt(bool throughBootLoader)
    {
        if (throughBootLoader)
        {
            if (!SyncBootLoader())
                return "no sync";
            std::string failure = BootLoaderDownload(vu::kDefaultIdCode, kStage1, kStage2);
            if (!failure.empty())
                return failure;
        }
        else
        {
            port.SetBaudRate(115200);
            if (!DownloadMainLoader(kStage2))
                return "download boot loader error";
        }
        return SendMainImage(image);
    }

    const std::vector<uint8_t> image = MakeMainImage();
};

TEST_F(MainImage, ProgrammedThroughTheRunningFirmware)
{
    StartIn(vu::UnitMode::Normal);
    unit->SetSetting("Zone2.Volume", "-44");
    ASSERT_EQ("program OK", Attempt(false));
    EndAttempt();

    // The new firmware names itself, keeps the word it was given and starts
    // with factory settings.
    EXPECT_EQ("v2.14", Query("Main.Version"));
    EXPECT_EQ("R440", Query("Main.Model"));
    EXPECT_EQ("R440_HX904L_DAB", Query("Main.Build"));
    EXPECT_EQ("20000000", Query("Video.Config"));
    EXPECT_EQ("-20", unit->Setting("Zone2.Volume"));
    EXPECT_EQ(image, unit->Memory().flash["main"]);
    vu::UnitCounters c = unit->Counters();
    EXPECT_EQ(130u, c.mainBlocks);
    EXPECT_EQ(1u, c.programmingsCompleted);
    EXPECT_EQ(1u, c.loadersReceived);
}

struct FaultRow
{
    bool throughBootLoader;
    const char* fault;
    long value;
    const char* outcome;
    bool heldAfter; // the unit is in its boot loader after the attempt
};

class MainImageFaults : public MainImage, public ::testing::WithParamInterface<FaultRow>
{};

// Each failure of the loader's table, then a clean attempt: the unit has
// left the broken exchange and programs normally. A power cut, or a failure
// before the image was stored whole, leaves it in its boot loader, which
// then takes the image; a wrong checksum report does not undo the image.
TEST_P(MainImageFaults, FailsWhereTheLoaderExpectsThenRecovers)
{
    const FaultRow& row = GetParam();
    vu::UnitFaults faults;
    if (*row.fault)
        faults.items[row.fault] = row.value;
    StartIn(row.throughBootLoader ? vu::UnitMode::BootLoader : vu::UnitMode::Normal, faults);

    EXPECT_EQ(row.outcome, Attempt(row.throughBootLoader));
    EndAttempt();
    unit->SetFaults({});
    const bool heldInBootLoader = unit->Identity().mode == vu::UnitMode::BootLoader;
    EXPECT_EQ(row.heldAfter, heldInBootLoader);

    EXPECT_EQ("program OK", Attempt(heldInBootLoader));
    EndAttempt();
    EXPECT_EQ(vu::UnitMode::Normal, unit->Identity().mode);
    port.SetBaudRate(115200);
    EXPECT_EQ("v2.14", Query("Main.Version"));
}

std::string RowName(const ::testing::TestParamInfo<FaultRow>& info)
{
    return TestName(std::string(info.param.throughBootLoader ? "boot_" : "firmware_") +
                        (*info.param.fault ? info.param.fault : "none"),
                    info.param.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MainImageFaults,
    ::testing::Values(FaultRow{false, "", -1, "program OK", false},
                      FaultRow{false, "no-upgrade-ok", -1, "download boot loader error", false},
                      FaultRow{false, "silent-loader", -1, "download boot loader error", false},
                      FaultRow{false, "silent-loader", 2827, "download boot loader error", false},
                      FaultRow{false, "mcu-drop-ack", 0, "programming error", false},
                      FaultRow{false, "mcu-drop-ack", 129, "programming error", false},
                      FaultRow{false, "mcu-bad-crc", -1, "checksum error", false},
                      FaultRow{false, "mcu-no-crc", -1, "timeout reading checksum", false},
                      FaultRow{false, "mcu-power-cut", 3, "programming error", true},
                      FaultRow{true, "", -1, "program OK", false},
                      FaultRow{true, "renesas-no-sync", -1, "no sync", true},
                      FaultRow{true, "renesas-no-b4-echo", -1, "error setting boot loader to 115200", true},
                      FaultRow{true, "renesas-id-reject", -1, "read invalid boot loader status: 80 04", true},
                      FaultRow{true, "renesas-not-ready", -1, "read invalid boot loader status: 00 0C", true},
                      FaultRow{true, "silent-loader", -1, "download boot loader error", true},
                      FaultRow{true, "mcu-drop-ack", 7, "programming error", true},
                      FaultRow{true, "mcu-bad-crc", -1, "checksum error", false},
                      FaultRow{true, "mcu-power-cut", 0, "programming error", true}),
    RowName);

struct FirmwareRow
{
    const char* mainVersion;
    bool takesMainLoader;
};

class MainLoaderByFirmware : public MainImage, public ::testing::WithParamInterface<FirmwareRow>
{};

// Main firmware from "v1.19" on, compared as plain text, runs the second
// stage sent after "Main.Upgrade=Boot". Older firmware still answers
// "Main.Upgrade=OK" and runs module loaders, but not that one: the host
// must restart it into its boot loader with the model's name instead.
TEST_P(MainLoaderByFirmware, OnlyNewEnoughFirmwareRunsTheSecondStage)
{
    vu::UnitOptions o = Options();
    o.versions["Main.Version"] = GetParam().mainVersion;
    Start(o);
    if (GetParam().takesMainLoader)
    {
        EXPECT_EQ("program OK", Attempt(false));
        return;
    }
    EXPECT_EQ("download boot loader error", Attempt(false));
    EndAttempt();
    EXPECT_EQ(0u, unit->Counters().sessionsRun);
    EXPECT_EQ(GetParam().mainVersion, Query("Main.Version")) << "the unit stays as it was";

    port.SendCommand("Main.Upgrade=Boot");
    ASSERT_TRUE(port.WaitFor("^Main\\.Upgrade=OK$", true, kAnswerMs));
    std::vector<uint8_t> uartLoader = Bytes(3049, 6);
    port.Write(uartLoader.data(), uartLoader.size());
    EXPECT_TRUE(port.WaitFor("^Main\\.Upgrade=UART$", true, kAnswerMs));
    EndAttempt();

    port.SendCommand("Main.Upgrade=R430");
    ASSERT_TRUE(WaitUntil([&] { return unit->Identity().mode == vu::UnitMode::BootLoader; }));
    EXPECT_EQ("program OK", Attempt(true));
}

INSTANTIATE_TEST_SUITE_P(Table, MainLoaderByFirmware,
                         ::testing::Values(FirmwareRow{"v2.10", true}, FirmwareRow{"v1.19", true},
                                           FirmwareRow{"v1.2", true}, // '2' comes after '1'
                                           FirmwareRow{"v1.18", false}, FirmwareRow{"", false},
                                           FirmwareRow{"v1.100", false}, // '0' comes before '9'
                                           FirmwareRow{"V2.14", false}), // 'V' comes before 'v'
                         [](const ::testing::TestParamInfo<FirmwareRow>& info) {
                             std::string name = std::string("main_") + info.param.mainVersion;
                             return TestName(name, -1);
                         });

TEST_F(MainImage, BootLoaderVersionAndSpeed)
{
    // A slower unit clock here: the host's look at the garbled line must end
    // well within the unit's silence limit.
    vu::UnitOptions o = Options();
    o.mode = vu::UnitMode::BootLoader;
    o.timeScale = 0.5;
    Start(o, 9600);
    uint8_t status[2];
    ASSERT_TRUE(SyncBootLoader(status));
    EXPECT_EQ(0x80, status[0]);
    EXPECT_EQ(0x00, status[1]); // no ID check yet
    port.WriteByte(0xFB);
    char version[9] = {};
    ASSERT_TRUE(port.Read(version, 8, nullptr, kAnswerMs));
    EXPECT_STREQ("VER.2.01", version);

    port.WriteByte(0xB4);
    ASSERT_TRUE(port.ExpectByte(0xB4, kAnswerMs));
    ASSERT_TRUE(WaitUntil([&] { return unit->UnitBaud() == 115200; }));
    // A host still at 9,600 is not understood.
    port.WriteByte(0x70);
    EXPECT_TRUE(Silent(100));
    port.SetBaudRate(115200);
    EXPECT_TRUE(ReadStatus(status));

    // Silent at 115,200: the boot loader starts again at 9,600.
    EXPECT_TRUE(WaitUntil([&] { return unit->UnitBaud() == 9600; }));
    EXPECT_TRUE(SyncBootLoader());
}

TEST_F(MainImage, BootLoaderRunsOnlyAVerifiedWellSummedFirstStage)
{
    vu::UnitOptions o = Options();
    o.mode = vu::UnitMode::BootLoader;
    o.idCode = vu::IdCode{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
    Start(o, 9600);

    ASSERT_TRUE(SyncBootLoader());
    EXPECT_EQ("read invalid boot loader status: 80 04", BootLoaderDownload(vu::kDefaultIdCode, kStage1, kStage2));
    EndAttempt();

    // A bad sum: the status says so, and nothing runs.
    ASSERT_TRUE(SyncBootLoader());
    port.WriteByte(0xB4);
    ASSERT_TRUE(port.ExpectByte(0xB4, kAnswerMs));
    port.SetBaudRate(115200);
    std::vector<uint8_t> check = {0xF5, 0xDF, 0xFF, 0x0F, 0x07, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
    port.Write(check.data(), check.size());
    std::vector<uint8_t> download = {0xFA, 139, 0, 0x00};
    download.insert(download.end(), kStage1.begin(), kStage1.end());
    port.Write(download.data(), download.size());
    uint8_t status[2];
    ASSERT_TRUE(ReadStatus(status));
    EXPECT_EQ(0x0C, status[1]); // ID verified, checksum not matched
    EXPECT_TRUE(Silent());
    EndAttempt();

    // Another program than the first stage does not run either.
    ASSERT_TRUE(SyncBootLoader());
    EXPECT_EQ("download boot loader error",
              BootLoaderDownload(*o.idCode, Bytes(139, 99, StandIn("loader_dsp.bin", "-")), kStage2));
    EndAttempt();

    ASSERT_TRUE(SyncBootLoader());
    EXPECT_EQ("", BootLoaderDownload(*o.idCode, kStage1, kStage2));
    EXPECT_EQ("program OK", SendMainImage(image));
}

TEST_F(MainImage, OneShotFaultSpoilsOnlyTheFirstAttempt)
{
    vu::UnitOptions o = Options();
    o.onceFaults.items["mcu-drop-ack"] = 2;
    Start(o);
    EXPECT_EQ("programming error", Attempt(false));
    EndAttempt();
    EXPECT_EQ("program OK", Attempt(false));
}

TEST_F(MainImage, UnknownLoaderIsIgnored)
{
    StartIn(vu::UnitMode::Normal);
    port.SendCommand("Main.Upgrade=Boot");
    ASSERT_TRUE(port.WaitFor("^Main\\.Upgrade=OK$", true, kAnswerMs));
    std::vector<uint8_t> block = Bytes(1000, 5);
    port.Write(block.data(), block.size());
    ASSERT_TRUE(OutOfItsLoaders(*unit));
    EXPECT_TRUE(NoLine());
    EXPECT_EQ("R430", Query("Main.Model"));
    EXPECT_EQ(0u, unit->Counters().sessionsRun);
}

TEST(MainImageState, ProgrammedImageAndPowerCutOutliveTheProgram)
{
    TempDir dir;
    const std::vector<uint8_t> image = MakeMainImage();
    // Two runs: the unit stops (and saves) in between.
    {
        Host h;
        vu::UnitOptions o = h.Options();
        o.stateDir = dir.path.string();
        o.faults.items["mcu-power-cut"] = 10;
        h.Start(o);
        ASSERT_TRUE(h.DownloadMainLoader(kStage2));
        EXPECT_EQ("programming error", h.SendMainImage(image));
        h.EndAttempt();
        h.TearDown();
    }
    {
        // Back held in its boot loader; programmed there, it runs again.
        Host h;
        vu::UnitOptions o = h.Options();
        o.stateDir = dir.path.string();
        h.Start(o, 9600);
        EXPECT_EQ(vu::UnitMode::BootLoader, h.unit->Identity().mode);
        ASSERT_TRUE(h.SyncBootLoader());
        ASSERT_EQ("", h.BootLoaderDownload(vu::kDefaultIdCode, kStage1, kStage2));
        EXPECT_EQ("program OK", h.SendMainImage(image));
        h.EndAttempt();
        h.TearDown();
    }
    std::ifstream unitFile(dir.File("unit.txt"));
    std::stringstream text;
    text << unitFile.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("mode=normal")) << text.str();
    std::ifstream flash(dir.File("flash/main.bin"), std::ios::binary);
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(flash)), std::istreambuf_iterator<char>());
    EXPECT_EQ(image, stored);

    vu::UnitOptions o;
    o.stateDir = dir.path.string();
    vu::CVirtualUnit unit(o);
    ASSERT_TRUE(Started(unit));
    EXPECT_EQ("v2.14", unit.Memory().versions["Main.Version"]);
}

// A power cut: the unit falls silent on the same line and comes back as its
// state folder has it. Settings changed since the folder was written are
// gone; a main flash that had begun to be rewritten brings it back in its
// boot loader.
TEST(MainImageState, APowerCutKeepsOnlyWhatTheStateFolderHolds)
{
    TempDir dir;
    const std::vector<uint8_t> image = MakeMainImage();
    Host h;
    vu::UnitOptions o = h.Options();
    o.stateDir = dir.path.string();
    h.Start(o);
    h.unit->SetSetting("Zone2.Volume", "-44");
    ASSERT_EQ("", h.unit->SaveState());
    h.unit->SetSetting("Zone3.Volume", "-9");

    ASSERT_TRUE(h.unit->PowerCut());
    EXPECT_EQ("", h.Query("Main.Model")) << "a unit without power answers nothing";
    ASSERT_TRUE(h.unit->PowerOn());
    EXPECT_EQ("R430", h.Query("Main.Model"));
    EXPECT_EQ("-44", h.unit->Setting("Zone2.Volume"));
    EXPECT_EQ("0", h.unit->Setting("Zone3.Volume"));

    // Cut once the first kilobyte of the image has been taken.
    ASSERT_TRUE(h.DownloadMainLoader(kStage2));
    ASSERT_TRUE(h.port.Write(image.data() + image.size() - 1024, 1024));
    const uint8_t ok[2] = {'O', 'K'};
    ASSERT_TRUE(h.port.Expect(ok, sizeof ok, kAnswerMs));
    ASSERT_TRUE(h.unit->PowerCut());
    ASSERT_TRUE(h.unit->PowerOn());
    EXPECT_EQ(vu::UnitMode::BootLoader, h.unit->Identity().mode);
    EXPECT_EQ(9600u, h.unit->UnitBaud());
    h.port.SetBaudRate(9600);
    EXPECT_TRUE(h.SyncBootLoader());
    h.TearDown();
}

TEST_F(MainImage, TraceShowsBothDirections)
{
    TempDir dir;
    vu::UnitOptions o = Options();
    o.traceFile = dir.File("trace.txt");
    Start(o);
    EXPECT_EQ("R430", Query("Main.Model"));
    EXPECT_TRUE(Stopped(*unit));
    std::ifstream in(o.traceFile);
    std::stringstream text;
    text << in.rdbuf();
    // "Main.Model?" framed by CR, and the reply.
    EXPECT_NE(std::string::npos, text.str().find("H>U 0D 4D 61 69 6E 2E 4D 6F 64 65 6C 3F 0D")) << text.str();
    EXPECT_NE(std::string::npos, text.str().find("U>H 4D 61 69 6E 2E 4D 6F 64 65 6C 3D 52 34 33 30 0D 0A"));
}

} // namespace
