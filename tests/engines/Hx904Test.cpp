// The HX904 video board against the virtual unit: the whole image, one
// CRC-32, and each failure row ending in the question.
#include "EngineKit.h"

#include "engines/Hx904Step.h"

using namespace enginetest;

namespace {

using Rig = EngineRig<CUpgradeHX904Step>;

vu::UnitOptions Kd510()
{
    vu::UnitOptions o;
    o.model = "R430";
    o.build = "R430_HX904_XM";
    o.versions["Main.Version"] = "v2.14";
    o.versions["Video.Version"] = "v1.01";
    return o;
}

// The reference bytes for the unit's flash: section 0 of the HX904 image held by the setup.
std::vector<uint8_t> Image(const CUpgradeSetup& setup)
{
    return Bytes(setup.images.hx904Image.GetImageData(0), setup.images.hx904Image.GetImageSize(0));
}

// One run with only the video module selected must send the whole image, pass the checksum and
// leave the unit reporting the new version, with no question asked.
TEST(Hx904Engine, TheWholeImageGoesOutAndIsChecked)
{
    Rig rig;
    rig.StartUnit(Kd510());
    // The rest of the test checks the KD510 path, so it stops here if this build resolves to
    // another board.
    ASSERT_EQ(rig.setup.plan.targetBuild.videoBoardIndex, VIDEO_BOARD_KD510);
    rig.setup.plan.selected[MODULE_VIDEO] = true;

    EXPECT_EQ(rig.Run(), STEP_NEXT);

    EXPECT_EQ(rig.setup.results[MODULE_VIDEO], ModuleResult::ProgramOk);
    EXPECT_TRUE(rig.log.InOrder({"start KD510 upgrade", "download boot loader OK", "program OK", "checksum OK",
                                 "KD510 upgrade completed successfully"}));
    EXPECT_EQ(rig.unit->Memory().flash["hx904"], Image(rig.setup));
    // The unit started at v1.01; v1.02 is the version the programmed image leaves it reporting.
    EXPECT_EQ(rig.unit->Memory().versions["Video.Version"], "v1.02");
    EXPECT_EQ(rig.view.LastLabel(), "Video Firmware Loaded Successfully");
    // 4,096 blocks: the gauge follows them up, then shows the whole.
    EXPECT_EQ(rig.view.gauge.size(), 4097u);
    // The gauge must never move backwards while the blocks go out.
    EXPECT_TRUE(std::is_sorted(rig.view.gauge.begin(), rig.view.gauge.end()));
    EXPECT_EQ(rig.view.gauge.back(), 100);
}

TEST(Hx904Engine, EachFailureIsLoggedRecordedAndAskedAbout)
{
    // Each row names a fault that strikes once (with a number after '=' where it takes one), the
    // log lines in order and the result text at the question. The answer then leads to a retry
    // (wxYES), a skip (wxNO) or a terminate (wxCANCEL).
    const FailureRow rows[] = {
        {"silent-loader", {"download boot loader error", "skip step selected"}, "Error", wxNO},
        {"hx904-no-ok", {"error initiating program mode", "terminate selected"}, "Error", wxCANCEL},
        {"hx904-drop-ack=1000", {"programming error", "retry selected"}, "Program Error", wxYES},
        {"hx904-bad-crc", {"program OK", "checksum error"}, "Checksum Error", wxNO},
        // A board that never sends its checksum.
        {"hx904-no-crc",
         {"program OK", "timeout reading checksum", "checksum error", "retry selected"},
         "Checksum Error",
         wxYES},
        // The adapter pulled at the start byte, then amid the blocks.
        {"", {"write error: Input/output error", "error initiating program mode"}, "Error", wxNO, nullptr, 19 + 2291},
        {"",
         {"write error: Input/output error", "programming error"},
         "Program Error",
         wxYES,
         "checksum error",
         19 + 2291 + 1 + 5000},
    };
    for (const FailureRow& row : rows)
    {
        // Each row runs on a fresh rig. After a retry that goes through, the last lambda checks
        // that the whole image is in the board's flash.
        ExpectFailureRow<CUpgradeHX904Step>(row, MODULE_VIDEO, "Video", "Program OK", Kd510(), nullptr, [](Rig& rig) {
            EXPECT_EQ(rig.unit->Memory().flash["hx904"], Image(rig.setup));
        });
    }
}

} // namespace
