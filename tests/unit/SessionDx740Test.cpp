// The DX740 audio module's loader: header "OK", 256-byte blocks with "OK"
// each, the module's own final "OK"; the image ends where the stream ends.
#include "SessionTestKit.h"

using namespace vutest;

namespace {

constexpr size_t kDx740Loader = 1695;

// The DX740 step's side of the exchange.
std::string RunHost(UnitRig& rig, const std::vector<uint8_t>& image)
{
    if (!rig.Announced("Main.Upgrade=DX740"))
        return "download boot loader error";
    rig.port.Write(image.data(), 8);
    if (!rig.ExpectOK())
        return "error initiating program mode";
    if (!rig.SendBlocks(image.data() + 8, image.size() - 8, 256, 8192))
        return "programming error";
    // The module only knows the image has ended once the host falls silent.
    if (!rig.ExpectOK(kReplyMs + kRigSilenceMs))
        return "checksum error";
    return "ok";
}

TEST(SessionDx740, ImagesEndingInShortOrWholeBlocksAreStored)
{
    for (size_t length : {8 + 1000, 8 + 512, 8}) {
        SCOPED_TRACE(length);
        UnitRig rig;
        auto image = Bytes(length, 7, length > 8 ? StandIn("dx740_DX730.bin", "v1.20") : "");
        ASSERT_TRUE(rig.Start(kDx740Loader));
        EXPECT_EQ("ok", RunHost(rig, image));
        ASSERT_TRUE(rig.Finished());
        EXPECT_EQ(image, rig.memory.flash["dx740"]);
        if (length > 8) {
            EXPECT_EQ("v1.20", rig.memory.versions["DSP.Version"]);
        }
    }
}

class SessionDx740Faults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SessionDx740Faults, EndTheExchangeWhereTheHostNoticesThem)
{
    UnitRig rig;
    CheckFaultCase(rig, GetParam(), kDx740Loader, [&](UnitRig& r) { return RunHost(r, Bytes(8 + 20 * 256 + 3, 8)); });
}

const FaultCase kDx740Faults[] = {
    {"silent-loader", 1695, "download boot loader error"},
    {"dx740-no-header-ok", -1, "error initiating program mode"},
    {"dx740-drop-ack", 0, "programming error"},
    {"dx740-drop-ack", 20, "programming error"}, // the short last block
    {"dx740-no-final-ok", -1, "checksum error"},
    {"dx740-bad-image", -1, "checksum error"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionDx740Faults, ::testing::ValuesIn(kDx740Faults), CaseName);

} // namespace
