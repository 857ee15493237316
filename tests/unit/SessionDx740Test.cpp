// The DX740 audio module's loader: header "OK", 256-byte blocks with "OK"
// each, the module's own final "OK"; the image ends where the stream ends.
// The host is the DX740 engine, with images from files.
#include "SessionTestKit.h"

#include "engines/Dx740Step.h"

using namespace vutest;
using enginetest::EngineRig;

namespace {

using Rig = EngineRig<CUpgradeDX740Step>;

// The module in place of a DSP board, with this image file.
void UseImage(Rig& rig, const std::string& file)
{
    rig.setup.plan.targetBuild.dspBoardIndex = DSP_BOARD_DX730;
    ASSERT_TRUE(rig.setup.images.dx740Image.SelectBoard(DSP_BOARD_DX730));
    ASSERT_TRUE(Holds(rig.setup.images.dx740Image.Load(file, 0)));
    rig.setup.plan.selected[MODULE_DSP] = true;
}

std::string ImageFile(Rig& rig, const std::vector<uint8_t>& image)
{
    return rig.backups.Write("dx740.bin", std::string(image.begin(), image.end()));
}

TEST(SessionDx740, ImagesEndingInShortOrWholeBlocksAreStored)
{
    for (size_t length : {8 + 1000, 8 + 512, 8})
    {
        SCOPED_TRACE(length);
        Rig rig;
        auto image = Bytes(length, 7, length > 8 ? StandIn("dx740_DX730.bin", "v1.20") : "");
        rig.StartUnit({});
        UseImage(rig, ImageFile(rig, image));
        EXPECT_EQ(rig.Run(), STEP_NEXT);
        EXPECT_EQ(rig.setup.results[MODULE_DSP], ModuleResult::ProgramOk);
        EXPECT_TRUE(rig.log.InOrder({"program OK", "checksum OK"}));
        EXPECT_TRUE(BackInNormalOperation(rig));
        const vu::UnitMemory memory = rig.unit->Memory();
        EXPECT_EQ(image, memory.flash.at("dx740"));
        if (length > 8)
        {
            EXPECT_EQ("v1.20", memory.versions.at("DSP.Version"));
        }
    }
}

class SessionDx740Faults : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(SessionDx740Faults, EndTheExchangeWhereTheHostNoticesThem)
{
    CheckFaultCase<CUpgradeDX740Step>(GetParam(), MODULE_DSP, {},
                                      [](Rig& rig) { UseImage(rig, ImageFile(rig, Bytes(8 + 20 * 256 + 3, 8))); });
}

const FaultCase kDx740Faults[] = {
    {"silent-loader", 1695, "download boot loader error"},
    {"dx740-no-header-ok", -1, "error initiating program mode"},
    {"dx740-drop-ack", 0, "programming error"},
    {"dx740-drop-ack", 20, "programming error"}, // the short last block
    {"dx740-no-final-ok", -1, "checksum error", "program OK"},
    {"dx740-bad-image", -1, "checksum error", "program OK"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionDx740Faults, ::testing::ValuesIn(kDx740Faults), CaseName);

} // namespace
