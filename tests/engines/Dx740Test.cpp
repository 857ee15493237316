// The DX740 audio module: the embedded image against the virtual unit, the
// header, block size, window and final verdict against a scripted far end,
// and every failure.
#include "EngineKit.h"

#include "engines/Dx740Step.h"

#include <thread>

using namespace enginetest;

namespace {

using Rig = EngineRig<CUpgradeDX740Step>;

void UseModule(CUpgradeSetup& setup)
{
    setup.plan.targetBuild.dspBoardIndex = 6;
    ASSERT_TRUE(setup.images.dx740Image.SelectBoard(6));
    setup.plan.selected[MODULE_DSP] = true;
}

TEST(Dx740Engine, TheEmbeddedImageGoesOutAsHeaderAndBlocks)
{
    Rig rig;
    rig.StartUnit({});
    UseModule(rig.setup);
    ASSERT_TRUE(rig.step.IsNeeded());

    EXPECT_EQ(rig.Run(), STEP_NEXT);

    EXPECT_EQ(rig.setup.results[MODULE_DSP], ModuleResult::ProgramOk);
    EXPECT_TRUE(rig.view.questions.empty());
    const auto* image = static_cast<const uint8_t*>(rig.setup.images.dx740Image.GetImageData(0));
    ASSERT_EQ(rig.setup.images.dx740Image.GetImageSize(0), 2790408u);
    EXPECT_EQ(rig.unit->Memory().flash["dx740"], Bytes(image, 2790408));
    // 8 + 2,790,400 bytes: one gauge step per block of 256, then full.
    ASSERT_EQ(rig.view.gauge.size(), 10900u + 1);
    EXPECT_EQ(rig.view.gauge.back(), 100);
    EXPECT_EQ(rig.view.LastLabel(), "DSP Firmware Loaded Successfully");
    EXPECT_TRUE(rig.log.InOrder({"start DX740 upgrade", "download boot loader OK", "program OK", "checksum OK",
                                 "DX740 upgrade completed successfully"}));
}

// The far end played by the test: 32 blocks may be outstanding, never 33,
// and the verdict may come late: seven of the ten seconds allowed (a host
// that gave it five would fail), the rest left for a busy machine.
TEST(Dx740Engine, AtMostThirtyTwoBlocksAreUnacknowledged)
{
    CPty pty;
    ASSERT_TRUE(pty.IsOk()) << pty.GetError();
    Rig rig;
    rig.OpenPort(pty.GetSlavePath(), 115200);
    TempDir files;
    std::string file(8 + 40 * 256 + 100, '\0');
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = char(i * 13 + 5);
    ASSERT_TRUE(rig.setup.images.dx740Image.Load(files.Write("dx740.bin", file), 0));
    UseModule(rig.setup);

    bool result = false;
    std::thread host([&] { result = rig.step.DoUpgrade(); });
    auto read = [&](size_t count) { return ReadFrom(pty, count); };
    auto quiet = [&] { return WaitsHavingSentNoMore(*rig.setup.port, pty); };
    const std::string command = "\rMain.Upgrade=Boot\r";
    EXPECT_EQ(read(command.size()), command);
    pty.Write("\rMain.Upgrade=OK\r", 17);
    EXPECT_EQ(read(1695).size(), 1695u);
    pty.Write("\rMain.Upgrade=DX740\r", 20);

    std::string sent = read(8);
    EXPECT_TRUE(quiet()); // the header waits for its "OK"
    pty.Write("OK", 2);
    sent += read(32 * 256);
    EXPECT_TRUE(quiet());
    for (int block = 32; block < 41; ++block)
    {
        pty.Write("OK", 2);
        sent += read(block < 40 ? 256 : 100);
        EXPECT_TRUE(quiet()) << "block " << block;
    }
    for (int ack = 0; ack < 32; ++ack)
        pty.Write("OK", 2);
    EXPECT_EQ(sent, file);
    std::this_thread::sleep_for(std::chrono::milliseconds(int(7000 * kScale)));
    pty.Write("OK", 2);
    host.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(rig.setup.results[MODULE_DSP], ModuleResult::ProgramOk);
}

TEST(Dx740Engine, EachFailureIsLoggedRecordedAndAskedAbout)
{
    const FailureRow rows[] = {
        {"silent-loader", {"download boot loader error"}, "Error"},
        {"dx740-no-header-ok", {"error initiating program mode"}, "Error", wxNO},
        {"dx740-drop-ack=5", {"programming error"}, "Program Error"},
        {"dx740-no-final-ok", {"program OK", "checksum error"}, "Checksum Error", wxCANCEL},
        {"dx740-bad-image", {"program OK", "checksum error"}, "Checksum Error"},
        // The adapter pulled at the header, then amid the blocks.
        {"",
         {"write error: Input/output error", "error initiating program mode"},
         "Error",
         wxNO,
         nullptr,
         19 + 1695 + 3},
        {"",
         {"write error: Input/output error", "programming error"},
         "Program Error",
         wxNO,
         "checksum error",
         19 + 1695 + 8 + 1000},
    };
    // A file image of a few blocks keeps each attempt short.
    TempDir files;
    const std::string image = files.Write("dx740.bin", std::string(8 + 64 * 256, 'x'));
    for (const FailureRow& row : rows)
        ExpectFailureRow<CUpgradeDX740Step>(row, MODULE_DSP, "DSP", "Program OK", {}, [&](Rig& rig) {
            ASSERT_TRUE(rig.setup.images.dx740Image.Load(image, 0));
            UseModule(rig.setup);
        });
}

} // namespace
