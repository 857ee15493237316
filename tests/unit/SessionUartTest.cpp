// The UART processor's loader: signature, length and image, "OK", CRC-32.
#include "SessionTestKit.h"

using namespace vutest;

namespace {

constexpr size_t kUartLoader = 3049;

// The UART step's side of the exchange; *signature gets what was received.
std::string RunHost(UnitRig& rig, const std::vector<uint8_t>& image, std::vector<uint8_t>* signature = nullptr)
{
    if (!rig.Announced("Main.Upgrade=UART"))
        return "download boot loader error";
    uint8_t sig[3];
    if (!rig.port.Read(sig, 3, nullptr, kReplyMs))
        return "error initiating program mode";
    if (signature)
        signature->assign(sig, sig + 3);
    uint8_t length[2];
    qwj::PutBE16(length, static_cast<uint16_t>(image.size()));
    rig.port.Write(length, 2);
    rig.Write(image);
    if (!rig.ExpectOK())
        return "programing error";
    uint32_t crc = 0;
    if (!rig.ReadU32(crc))
        return "timeout reading checksum";
    return crc == Crc(image) ? "ok" : "checksum error";
}

TEST(SessionUart, ImageIsStoredAndChecked)
{
    UnitRig rig;
    auto image = Bytes(3792, 16, StandIn("uart.bin", "v1.05"));
    std::vector<uint8_t> signature;
    ASSERT_TRUE(rig.Start(kUartLoader));
    EXPECT_EQ("ok", RunHost(rig, image, &signature));
    ASSERT_TRUE(rig.Finished());
    EXPECT_EQ((std::vector<uint8_t>{0x1E, 0x95, 0x0F}), signature);
    EXPECT_EQ(image, rig.memory.flash["uart"]);
    EXPECT_EQ("v1.05", rig.memory.versions["UART.Version"]);
}

class SessionUartFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SessionUartFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    UnitRig rig;
    CheckFaultCase(rig, GetParam(), kUartLoader, [&](UnitRig& r) { return RunHost(r, Bytes(4096, 17)); });
}

const FaultCase kUartFaults[] = {
    {"silent-loader", 3049, "download boot loader error"},
    {"uart-short-signature", -1, "error initiating program mode"},
    {"uart-no-ok", -1, "programing error"},
    {"uart-bad-crc", -1, "checksum error"},
    {"uart-no-crc", -1, "timeout reading checksum"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionUartFaults, ::testing::ValuesIn(kUartFaults), CaseName);

} // namespace
