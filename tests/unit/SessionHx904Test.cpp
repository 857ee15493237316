// The HX904 video board's loader: 0x00 and "OK", the 512 KiB image in
// acknowledged 128-byte blocks, one CRC-32.
#include "SessionTestKit.h"

using namespace vutest;

namespace {

constexpr size_t kHx904Loader = 2291;
constexpr size_t kHx904Image = 524288;

// The HX904 step's side of the exchange.
std::string RunHost(UnitRig& rig, const std::vector<uint8_t>& image)
{
    if (!rig.Announced("Main.Upgrade=HX904"))
        return "download boot loader error";
    rig.port.WriteByte(0x00);
    if (!rig.ExpectOK())
        return "error initiating program mode";
    if (!rig.SendBlocks(image.data(), image.size(), 128, 8192))
        return "programming error";
    uint32_t crc = 0;
    if (!rig.ReadU32(crc))
        return "timeout reading checksum";
    return crc == Crc(image) ? "ok" : "checksum error";
}

TEST(SessionHx904, ImageIsStoredAndChecked)
{
    UnitRig rig;
    auto image = Bytes(kHx904Image, 9, StandIn("hx904.bin", "v1.02"));
    ASSERT_TRUE(rig.Start(kHx904Loader));
    EXPECT_EQ("ok", RunHost(rig, image));
    ASSERT_TRUE(rig.Finished());
    EXPECT_EQ(image, rig.memory.flash["hx904"]);
    EXPECT_EQ("v1.02", rig.memory.versions["Video.Version"]);
}

class SessionHx904Faults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SessionHx904Faults, EndTheExchangeWhereTheHostNoticesThem)
{
    UnitRig rig;
    CheckFaultCase(rig, GetParam(), kHx904Loader, [&](UnitRig& r) { return RunHost(r, Bytes(kHx904Image, 10)); });
}

const FaultCase kHx904Faults[] = {
    {"silent-loader", 2291, "download boot loader error"},
    {"hx904-no-ok", -1, "error initiating program mode"},
    {"hx904-drop-ack", 4095, "programming error"}, // the last block
    {"hx904-bad-crc", -1, "checksum error"},
    {"hx904-no-crc", -1, "timeout reading checksum"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionHx904Faults, ::testing::ValuesIn(kHx904Faults), CaseName);

} // namespace
