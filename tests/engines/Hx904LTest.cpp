// The HX904L video board against the virtual unit, whose flash is set up
// beforehand: only the sectors that differ go out, every sector is checked
// afterwards, and each failure row ends in the question.
#include "EngineKit.h"

#include "engines/Hx904LStep.h"

#include <filesystem>

using namespace enginetest;

namespace {

using Rig = EngineRig<CUpgradeHX904LStep>;

constexpr size_t kSector = 65536;
// What an attempt sends besides sectors: "\rMain.Upgrade=Boot\r", the
// loader, the start byte and the sector map.
constexpr unsigned long kFixedBytes = 19 + 2431 + 1 + 112;

vu::UnitOptions Kd550()
{
    vu::UnitOptions o;
    o.model = "R430";
    o.build = "R430_HX904L_XM";
    o.videoConfig = "00000000"; // video code 0: KD550
    o.versions["Main.Version"] = "v2.14";
    o.versions["Video.Version"] = "v1.12";
    return o;
}

std::vector<uint8_t> Image(const CUpgradeSetup& setup)
{
    return Bytes(setup.images.hx904lImage.GetImageData(0), setup.images.hx904lImage.GetImageSize(0));
}

// The board's flash before the upgrade: the image with these sectors changed.
void SeedFlash(Rig& rig, std::initializer_list<size_t> changed)
{
    std::vector<uint8_t> flash = Image(rig.setup);
    for (size_t sector : changed)
        flash[sector * kSector + 1000] ^= 0x5A;
    rig.PutInFlash("hx904l", flash);
}

TEST(Hx904LEngine, OnlyTheSectorsThatDifferAreSent)
{
    const struct
    {
        const char* name;
        std::initializer_list<size_t> changed;
        const char* counted;
    } cases[] = {
        {"the board already holds the image", {}, "0 sector(s) to program"},
        {"one sector differs", {37}, "1 sector(s) to program"},
        {"the first and the last differ", {0, 111}, "2 sector(s) to program"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        SeedFlash(rig, c.changed);
        rig.StartUnit(Kd550());
        rig.setup.plan.selected[MODULE_VIDEO] = true;

        EXPECT_EQ(rig.Run(), STEP_NEXT);

        EXPECT_EQ(rig.setup.results[MODULE_VIDEO], ModuleResult::ProgramOk);
        EXPECT_TRUE(rig.view.questions.empty());
        // The map (of zeros, when nothing differs) is still sent and answered,
        // and all 112 checksums are read again.
        EXPECT_TRUE(rig.log.InOrder({"start KD550 upgrade", "download boot loader OK", c.counted, "program OK",
                                     "checksums OK", "KD550 upgrade completed successfully"}));
        EXPECT_EQ(rig.unit->Counters().bytesReceived, kFixedBytes + c.changed.size() * kSector);
        EXPECT_EQ(rig.unit->Memory().flash["hx904l"], Image(rig.setup));
        EXPECT_EQ(rig.view.LastLabel(), "Video Firmware Loaded Successfully");
        EXPECT_EQ(rig.view.gauge.back(), 100);
        EXPECT_TRUE(std::is_sorted(rig.view.gauge.begin(), rig.view.gauge.end()));

        // The same image again: nothing differs any more.
        rig.log.Clear();
        const unsigned long before = rig.unit->Counters().bytesReceived;
        EXPECT_EQ(rig.Run(), STEP_NEXT);
        EXPECT_TRUE(rig.log.Has("0 sector(s) to program"));
        EXPECT_EQ(rig.unit->Counters().bytesReceived - before, kFixedBytes);
    }
}

// A board never programmed reads erased: every sector goes out.
TEST(Hx904LEngine, AnErasedBoardGetsTheWholeImage)
{
    Rig rig;
    rig.StartUnit(Kd550());
    rig.setup.plan.selected[MODULE_VIDEO] = true;
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_TRUE(rig.log.Has("112 sector(s) to program"));
    EXPECT_EQ(rig.unit->Counters().bytesReceived, kFixedBytes + 112 * kSector);
    EXPECT_EQ(rig.unit->Memory().flash["hx904l"], Image(rig.setup));
    EXPECT_EQ(rig.unit->Memory().versions["Video.Version"], rig.setup.images.hx904lImage.GetVersion().ToStdString());
}

// Retried where the failed attempt leaves something behind: a sector half
// written, checksums still on their way.
TEST(Hx904LEngine, EachFailureIsLoggedRecordedAndAskedAbout)
{
    const FailureRow rows[] = {
        {"silent-loader", {"download boot loader error", "skip step selected"}, "Error", wxNO},
        // Late on the 112th read of the board's current sectors: not a
        // checksum error, and nothing has been written.
        {"hx904l-no-current-crc=111", {"error reading current checksums"}, "Error", wxNO, "checksum error"},
        {"hx904l-no-map-ok",
         {"1 sector(s) to program", "error initiating program mode", "terminate selected"},
         "Error",
         wxCANCEL},
        {"hx904l-drop-ack=300", {"programming error", "retry selected"}, "Program Error", wxYES},
        {"hx904l-bad-crc=37", {"program OK", "checksum error", "retry selected"}, "Checksum Error", wxYES},
        {"hx904l-no-crc=111", {"program OK", "checksum error"}, "Checksum Error", wxNO},
        // The adapter pulled at the start byte, then at the sector map.
        {"", {"write error: Input/output error", "error reading current checksums"}, "Error", wxNO, nullptr, 19 + 2431},
        {"",
         {"write error: Input/output error", "error initiating program mode"},
         "Error",
         wxYES,
         nullptr,
         19 + 2431 + 1},
    };
    for (const FailureRow& row : rows)
    {
        ExpectFailureRow<CUpgradeHX904LStep>(
            row, MODULE_VIDEO, "Video", "Program OK", Kd550(), nullptr,
            [](Rig& rig) { EXPECT_EQ(rig.unit->Memory().flash["hx904l"], Image(rig.setup)); },
            [](Rig& rig) { SeedFlash(rig, {37}); });
    }
}

} // namespace
