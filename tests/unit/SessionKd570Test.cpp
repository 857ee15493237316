// The KD570-family video module's loader: "BOOT", then three components,
// each a length and "OK", acknowledged blocks and a CRC-32; a length of 0
// is only answered. The host is the KD570 engine.
#include "SessionTestKit.h"

#include "engines/Kd570Step.h"

using namespace vutest;
using enginetest::EngineRig;

namespace {

using Rig = EngineRig<CUpgradeKD570Step>;

// A KD530: no second serial flash, so the third component is empty.
vu::UnitOptions Kd530()
{
    return UnitWithBuild("R440_HX904L_XM", "30000000");
}

void UseModule(Rig& rig)
{
    ASSERT_EQ(rig.setup.plan.targetBuild.videoBoardIndex, VIDEO_BOARD_KD530);
    rig.setup.plan.selected[MODULE_VIDEO] = true;
}

std::vector<uint8_t> Component(const CUpgradeSetup& setup, int i)
{
    return enginetest::Bytes(setup.images.kd570Image.GetImageData(i), setup.images.kd570Image.GetImageSize(i));
}

TEST(SessionKd570, ComponentsAreStoredAndAnEmptyOneIsLeftAlone)
{
    Rig rig;
    rig.PutInFlash("kd570-2", {1, 2, 3});
    vu::UnitOptions o = Kd530();
    o.faults.items["kd570-noise"] = 3;
    rig.StartUnit(o);
    UseModule(rig);
    ASSERT_TRUE(Component(rig.setup, 2).empty());
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_VIDEO], ModuleResult::ProgramOk);
    EXPECT_TRUE(BackInNormalOperation(rig));
    const vu::UnitMemory memory = rig.unit->Memory();
    EXPECT_EQ(Component(rig.setup, 0), memory.flash.at("kd570-0"));
    EXPECT_EQ(Component(rig.setup, 1), memory.flash.at("kd570-1"));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), memory.flash.at("kd570-2"));
    EXPECT_EQ(rig.setup.images.kd570Image.GetVersion(), memory.versions.at("Video.Version"));
}

class SessionKd570Faults : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(SessionKd570Faults, EndTheExchangeWhereTheHostNoticesThem)
{
    CheckFaultCase<CUpgradeKD570Step>(GetParam(), MODULE_VIDEO, Kd530(), UseModule);
}

const FaultCase kKd570Faults[] = {
    {"silent-loader", 2159, "download boot loader error"},
    {"kd570-no-boot", -1, "error starting upgrade"},
    {"kd570-no-ok", 1, "SPI Flash 1: error erasing flash", "MCU: checksum OK"},
    {"kd570-no-ok", 2, "SPI Flash 2: error skipping section", "SPI Flash 1: checksum OK"},
    {"kd570-drop-ack", 200, "SPI Flash 1: programming error", "MCU: checksum OK"}, // blocks count over the whole run
    {"kd570-bad-crc", 0, "MCU: checksum error"},
    {"kd570-no-crc", 1, "SPI Flash 1: checksum error", "timeout reading checksum"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionKd570Faults, ::testing::ValuesIn(kKd570Faults), CaseName);

} // namespace
