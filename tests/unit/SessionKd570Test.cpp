// The KD570-family video module's loader: "BOOT", then three components,
// each a length and "OK", acknowledged blocks and a CRC-32; a length of 0
// is only answered.
#include "SessionTestKit.h"

using namespace vutest;

namespace {

constexpr size_t kKd570Loader = 2159;
const char* const kNames[3] = {"MCU", "SPI Flash 1", "SPI Flash 2"};

// The KD570 step's side of the exchange.
std::string RunHost(UnitRig& rig, const std::vector<uint8_t> (&parts)[3])
{
    if (!rig.Announced("Main.Upgrade=KD570"))
        return "download boot loader error";
    if (!rig.port.ScanFor("BOOT", 4, kReplyMs))
        return "error starting upgrade";
    for (int i = 0; i < 3; ++i) {
        const std::string name = kNames[i];
        rig.WriteU32(static_cast<uint32_t>(parts[i].size()));
        if (!rig.ExpectOK())
            return name + (parts[i].empty() ? ": error skipping section" : ": error erasing flash");
        if (parts[i].empty())
            continue;
        if (!rig.SendBlocks(parts[i].data(), parts[i].size(), i == 0 ? 512 : 256, 2048))
            return name + ": programming error";
        uint32_t crc = 0;
        if (!rig.ReadU32(crc))
            return name + ": timeout reading checksum";
        if (crc != Crc(parts[i]))
            return name + ": checksum error";
    }
    return "ok";
}

TEST(SessionKd570, ComponentsAreStoredAndAnEmptyOneIsLeftAlone)
{
    UnitRig rig;
    rig.Prefill("kd570-2", {1, 2, 3});
    rig.Fault("kd570-noise", 3);
    const std::vector<uint8_t> parts[3] = {Bytes(3000, 12, StandIn("kd570_KD530_mcu.bin", "v1.10")),
                                           Bytes(2000, 13, StandIn("kd570_spi1.bin", "v1.10")), {}};
    ASSERT_TRUE(rig.Start(kKd570Loader));
    EXPECT_EQ("ok", RunHost(rig, parts));
    ASSERT_TRUE(rig.Finished());
    EXPECT_EQ(parts[0], rig.memory.flash["kd570-0"]);
    EXPECT_EQ(parts[1], rig.memory.flash["kd570-1"]);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), rig.memory.flash["kd570-2"]);
    EXPECT_EQ("v1.10", rig.memory.versions["Video.Version"]);
}

class SessionKd570Faults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SessionKd570Faults, EndTheExchangeWhereTheHostNoticesThem)
{
    UnitRig rig;
    // 4 blocks of 512, then 8 of 256, then none.
    const std::vector<uint8_t> parts[3] = {Bytes(2000, 14), Bytes(2048, 15), {}};
    CheckFaultCase(rig, GetParam(), kKd570Loader, [&](UnitRig& r) { return RunHost(r, parts); });
}

const FaultCase kKd570Faults[] = {
    {"silent-loader", 2159, "download boot loader error"},
    {"kd570-no-boot", -1, "error starting upgrade"},
    {"kd570-no-ok", 1, "SPI Flash 1: error erasing flash"},
    {"kd570-no-ok", 2, "SPI Flash 2: error skipping section"},
    {"kd570-drop-ack", 5, "SPI Flash 1: programming error"}, // blocks count over the whole run
    {"kd570-bad-crc", 0, "MCU: checksum error"},
    {"kd570-no-crc", 1, "SPI Flash 1: timeout reading checksum"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionKd570Faults, ::testing::ValuesIn(kKd570Faults), CaseName);

} // namespace
