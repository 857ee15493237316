// The HX904L video board's loader: sector checksums of its own flash, the
// sector map, only the marked sectors, checksums again; its flash lasts
// from one upgrade to the next. The host is the HX904L engine, but for a
// look at the checksums of a board never programmed.
#include "SessionTestKit.h"

#include "engines/Hx904LStep.h"

using namespace vutest;
using enginetest::EngineRig;

namespace {

using Rig = EngineRig<CUpgradeHX904LStep>;

constexpr size_t kHx904LLoader = 2431;
constexpr size_t kSectors = 112;
constexpr size_t kSector = 65536;

// A KD550 (video code 0) on the HX904L board, in a state folder that
// outlives the rig when stateDir is given.
vu::UnitOptions Kd550(const std::string& stateDir = "")
{
    vu::UnitOptions o = UnitWithBuild("R430_HX904L_XM", "00000000");
    o.stateDir = stateDir;
    return o;
}

void UseBoard(Rig& rig)
{
    rig.setup.plan.selected[MODULE_VIDEO] = true;
}

std::vector<uint8_t> Image(const CUpgradeSetup& setup)
{
    return enginetest::Bytes(setup.images.hx904lImage.GetImageData(0), setup.images.hx904lImage.GetImageSize(0));
}

// The board holds the image except for sectors 5 and 6.
std::vector<uint8_t> OlderFlash(const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> flash = image;
    flash[5 * kSector + 17] ^= 0x40;
    flash[7 * kSector - 1] ^= 0x01;
    return flash;
}

TEST(SessionHx904L, OnlyDifferingSectorsAreSentAndASecondUpgradeSendsNone)
{
    TempDir state;
    const std::string stateDir = state.File("unit");
    for (const char* counted : {"2 sector(s) to program", "0 sector(s) to program"})
    {
        SCOPED_TRACE(counted);
        Rig rig;
        if (counted[0] == '2')
            enginetest::PutInFlash(stateDir, "hx904l", OlderFlash(Image(rig.setup)));
        rig.StartUnit(Kd550(stateDir));
        UseBoard(rig);
        EXPECT_EQ(rig.Run(), STEP_NEXT);
        EXPECT_EQ(rig.setup.results[MODULE_VIDEO], ModuleResult::ProgramOk);
        EXPECT_TRUE(rig.log.Has(counted));
        EXPECT_TRUE(BackInNormalOperation(rig));
        const vu::UnitMemory memory = rig.unit->Memory();
        EXPECT_TRUE(memory.flash.at("hx904l") == Image(rig.setup));
        EXPECT_EQ(rig.setup.images.hx904lImage.GetVersion(), memory.versions.at("Video.Version"));
    }
}

// Stops after the checksums to look at them, which no engine does.
TEST(SessionHx904L, ABoardNeverProgrammedReportsErasedSectors)
{
    UnitRig rig;
    ASSERT_TRUE(rig.Start(kHx904LLoader));
    ASSERT_TRUE(rig.Announced("Main.Upgrade=HX904L"));
    rig.port.WriteByte(0x00);
    const uint32_t erased = crc32(std::vector<uint8_t>(kSector, 0xFF).data(), kSector);
    for (size_t i = 0; i < kSectors; ++i)
    {
        uint32_t crc = 0;
        ASSERT_TRUE(rig.ReadU32(crc));
        EXPECT_EQ(erased, crc) << i;
    }
}

TEST(SessionHx904L, ASectorCutShortIsSentAgain)
{
    TempDir state;
    const std::string stateDir = state.File("unit");
    {
        Rig first;
        enginetest::PutInFlash(stateDir, "hx904l", OlderFlash(Image(first.setup)));
        vu::UnitOptions o = Kd550(stateDir);
        o.faults.items["hx904l-drop-ack"] = 512 + 100; // inside sector 6
        first.StartUnit(o);
        UseBoard(first);
        first.view.answers = {wxNO};
        first.Run();
        EXPECT_TRUE(first.log.InOrder({"2 sector(s) to program", "programming error"}));
        ASSERT_TRUE(BackInNormalOperation(first));
    }
    Rig second;
    second.StartUnit(Kd550(stateDir));
    UseBoard(second);
    EXPECT_EQ(second.Run(), STEP_NEXT);
    EXPECT_EQ(second.setup.results[MODULE_VIDEO], ModuleResult::ProgramOk);
    EXPECT_TRUE(second.log.Has("1 sector(s) to program"));
}

class SessionHx904LFaults : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(SessionHx904LFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    CheckFaultCase<CUpgradeHX904LStep>(GetParam(), MODULE_VIDEO, Kd550(), UseBoard,
                                       [](Rig& rig) { rig.PutInFlash("hx904l", OlderFlash(Image(rig.setup))); });
}

const FaultCase kHx904LFaults[] = {
    {"silent-loader", 2431, "download boot loader error"},
    {"hx904l-no-current-crc", 111, "error reading current checksums"},
    {"hx904l-no-map-ok", -1, "error initiating program mode", "2 sector(s) to program"},
    {"hx904l-drop-ack", 1023, "programming error"},
    {"hx904l-bad-crc", 6, "checksum error", "program OK"},
    {"hx904l-no-crc", 0, "checksum error", "program OK"}, // the engine says no more for a missing one
};
INSTANTIATE_TEST_SUITE_P(Table, SessionHx904LFaults, ::testing::ValuesIn(kHx904LFaults), CaseName);

} // namespace
