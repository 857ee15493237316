// The HX904 video board's loader: 0x00 and "OK", the 512 KiB image in
// acknowledged 128-byte blocks, one CRC-32. The host is the HX904 engine.
#include "SessionTestKit.h"

#include "engines/Hx904Step.h"

using namespace vutest;
using enginetest::EngineRig;

namespace {

using Rig = EngineRig<CUpgradeHX904Step>;

// Every test here starts the unit from this build name; UseBoard checks that the engine's target
// build then puts the video board at KD510.
vu::UnitOptions Hx904Unit()
{
    return UnitWithBuild("R430_HX904_XM");
}

void UseBoard(Rig& rig)
{
    // Checked before the selection, so a build mapped to another board stops this helper before
    // the video module is chosen.
    ASSERT_EQ(rig.setup.plan.targetBuild.videoBoardIndex, VIDEO_BOARD_KD510);
    rig.setup.plan.selected[MODULE_VIDEO] = true;
}

TEST(SessionHx904, ImageIsStoredAndChecked)
{
    Rig rig;
    rig.StartUnit(Hx904Unit());
    UseBoard(rig);
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_VIDEO], ModuleResult::ProgramOk);
    EXPECT_TRUE(rig.log.Has("checksum OK"));
    EXPECT_TRUE(BackInNormalOperation(rig));
    const vu::UnitMemory memory = rig.unit->Memory();
    // 524,288 bytes is 512 KiB, which in 128-byte blocks is 4,096 blocks, numbered 0 to 4,095.
    ASSERT_EQ(rig.setup.images.hx904Image.GetImageSize(0), 524288u);
    EXPECT_EQ(enginetest::Bytes(rig.setup.images.hx904Image.GetImageData(0), 524288), memory.flash.at("hx904"));
    EXPECT_EQ("v1.02", memory.versions.at("Video.Version"));
}

class SessionHx904Faults : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(SessionHx904Faults, EndTheExchangeWhereTheHostNoticesThem)
{
    CheckFaultCase<CUpgradeHX904Step>(GetParam(), MODULE_VIDEO, Hx904Unit(), UseBoard);
}

// 2291 is the HX904 loader's length, and 4095 is block 524,288 / 128 − 1, the final block of the
// image.
const FaultCase kHx904Faults[] = {
    {"silent-loader", 2291, "download boot loader error"}, {"hx904-no-ok", -1, "error initiating program mode"},
    {"hx904-drop-ack", 4095, "programming error"}, // the last block
    {"hx904-bad-crc", -1, "checksum error", "program OK"}, {"hx904-no-crc", -1, "timeout reading checksum"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionHx904Faults, ::testing::ValuesIn(kHx904Faults), CaseName);

} // namespace
