// The KD560 video module's two loaders. Controller: two "OK", acknowledged
// blocks, a status byte and 8-bit sum per block. VXP: per flash a ready
// "OK", a driver, the image in acknowledged blocks (the parallel image with
// its first 256 bytes last) and a CRC-32. The hosts are the two engines.
#include "SessionTestKit.h"

#include "engines/Vxp1Step.h"
#include "engines/Vxp2Step.h"

using namespace vutest;
using enginetest::EngineRig;

namespace {

using McuRig = EngineRig<CUpgradeVXP1Step>;
using VxpRig = EngineRig<CUpgradeVXP2Step>;

vu::UnitOptions Kd560()
{
    return UnitWithBuild("R430_VXP_XM");
}

void UseController(McuRig& rig)
{
    ASSERT_EQ(rig.setup.plan.targetBuild.videoBoardIndex, VIDEO_BOARD_KD560);
    rig.setup.plan.selected[MODULE_VIDEO] = true;
}

void UseVxp(VxpRig& rig)
{
    rig.setup.plan.selected[MODULE_VXP] = true;
}

TEST(SessionKd560, ControllerImageIsStoredAndCheckedPerBlock)
{
    McuRig rig;
    rig.StartUnit(Kd560());
    UseController(rig);
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_VIDEO], ModuleResult::ProgramOk);
    EXPECT_TRUE(rig.log.InOrder({"program OK", "checksum OK"}));
    EXPECT_TRUE(BackInNormalOperation(rig));
    const vu::UnitMemory memory = rig.unit->Memory();
    ASSERT_EQ(rig.setup.images.vxp1Image.GetImageSize(0), 90112u);
    EXPECT_EQ(enginetest::Bytes(rig.setup.images.vxp1Image.GetImageData(0), 90112), memory.flash.at("kd560-mcu"));
    EXPECT_EQ(rig.setup.images.vxp1Image.GetVersion(), memory.versions.at("Video.Version.MCU"));
}

class SessionKd560McuFaults : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(SessionKd560McuFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    CheckFaultCase<CUpgradeVXP1Step>(GetParam(), MODULE_VIDEO, Kd560(), UseController);
}

// The engine names no block in its checksum error.
const FaultCase kMcuFaults[] = {
    {"silent-loader", 2415, "download boot loader error"},
    {"kd560-mcu-no-mode-ok", -1, "error initiating program mode"},
    {"kd560-mcu-no-erase-ok", -1, "error erasing flash"},
    {"kd560-mcu-drop-ack", 703, "programming error"},
    {"kd560-mcu-bad-status", 10, "checksum error", "program OK"},
    {"kd560-mcu-bad-sum", 703, "checksum error", "program OK"},
    {"kd560-mcu-no-sum", 0, "checksum error", "program OK"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionKd560McuFaults, ::testing::ValuesIn(kMcuFaults), CaseName);

TEST(SessionKd560, VxpPartsAreStoredInTheirOwnOrder)
{
    VxpRig rig;
    rig.StartUnit(Kd560());
    UseVxp(rig);
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_VXP], ModuleResult::ProgramOk);
    EXPECT_TRUE(BackInNormalOperation(rig));
    const vu::UnitMemory memory = rig.unit->Memory();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(
            enginetest::Bytes(rig.setup.images.vxp2Image.GetImageData(i), rig.setup.images.vxp2Image.GetImageSize(i)),
            memory.flash.at("kd560-vxp-" + std::to_string(i)))
            << i;
    EXPECT_EQ(rig.setup.images.vxp2Image.GetVersion(), memory.versions.at("Video.Version.VXP"));
}

class SessionKd560VxpFaults : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(SessionKd560VxpFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    CheckFaultCase<CUpgradeVXP2Step>(GetParam(), MODULE_VXP, Kd560(), UseVxp);
}

// The serial image is blocks 0 to 1,072, the parallel image's tail 1,073 to
// 2,029 and its head block 2,030. A checksum that never comes is a checksum
// error after the engine's minute (scaled).
const FaultCase kVxpFaults[] = {
    {"silent-loader", 4167, "download boot loader error"},
    {"kd560-vxp-no-ready", 0, "error initiating program mode"},
    {"kd560-vxp-no-ready", 1, "error initiating program mode", "checksum OK"},
    {"kd560-vxp-no-driver-ok", 0, "error loading serial device driver"},
    {"kd560-vxp-no-driver-ok", 1, "error loading parallel device driver"},
    {"kd560-vxp-drop-ack", 2030, "programming error", "programming parallel flash"},
    {"kd560-vxp-bad-crc", 1, "checksum error", "programming parallel flash"},
    {"kd560-vxp-no-crc", 0, "checksum error", "programming serial flash"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionKd560VxpFaults, ::testing::ValuesIn(kVxpFaults), CaseName);

} // namespace
