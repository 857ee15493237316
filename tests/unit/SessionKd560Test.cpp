// The KD560 video module's two loaders. Controller: two "OK", acknowledged
// blocks, a status byte and 8-bit sum per block. VXP: per flash a ready
// "OK", a driver, the image in acknowledged blocks (the parallel image with
// its first 256 bytes last) and a CRC-32.
#include "SessionTestKit.h"

using namespace vutest;

namespace {

constexpr size_t kMcuLoader = 2415;
constexpr size_t kVxpLoader = 4167;
constexpr size_t kMcuImage = 90112;

// The video MCU step's side of the exchange.
std::string RunMcuHost(UnitRig& rig, const std::vector<uint8_t>& image)
{
    if (!rig.Announced("Video.Upgrade=MCU"))
        return "download boot loader error";
    if (!rig.ExpectOK())
        return "error initiating program mode";
    if (!rig.ExpectOK())
        return "error erasing flash";
    if (!rig.SendBlocks(image.data(), image.size(), 128, 8192))
        return "programming error";
    for (size_t k = 0; k < image.size() / 128; ++k) {
        uint8_t sum = 0, reply[2];
        for (size_t i = 0; i < 128; ++i)
            sum = static_cast<uint8_t>(sum + image[k * 128 + i]);
        if (!rig.port.Read(reply, 2, nullptr, kReplyMs) || reply[0] != 0x00 || reply[1] != sum)
            return "checksum error at block " + std::to_string(k);
    }
    return "ok";
}

TEST(SessionKd560, ControllerImageIsStoredAndCheckedPerBlock)
{
    UnitRig rig;
    auto image = Bytes(kMcuImage, 18, StandIn("vxp1.bin", "v1.06"));
    ASSERT_TRUE(rig.Start(kMcuLoader));
    EXPECT_EQ("ok", RunMcuHost(rig, image));
    ASSERT_TRUE(rig.Finished());
    EXPECT_EQ(image, rig.memory.flash["kd560-mcu"]);
    EXPECT_EQ("v1.06", rig.memory.versions["Video.Version.MCU"]);
}

class SessionKd560McuFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SessionKd560McuFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    UnitRig rig;
    CheckFaultCase(rig, GetParam(), kMcuLoader, [&](UnitRig& r) { return RunMcuHost(r, Bytes(kMcuImage, 19)); });
}

const FaultCase kMcuFaults[] = {
    {"silent-loader", 2415, "download boot loader error"},
    {"kd560-mcu-no-mode-ok", -1, "error initiating program mode"},
    {"kd560-mcu-no-erase-ok", -1, "error erasing flash"},
    {"kd560-mcu-drop-ack", 703, "programming error"},
    {"kd560-mcu-bad-status", 10, "checksum error at block 10"},
    {"kd560-mcu-bad-sum", 703, "checksum error at block 703"},
    {"kd560-mcu-no-sum", 0, "checksum error at block 0"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionKd560McuFaults, ::testing::ValuesIn(kMcuFaults), CaseName);

// Serial driver, serial flash, parallel driver, parallel flash.
struct VxpParts
{
    std::vector<uint8_t> part[4];
};

// The video VXP step's side of the exchange; failures of the second flash
// are told apart by "parallel: ".
std::string RunVxpHost(UnitRig& rig, const VxpParts& p)
{
    if (!rig.Announced("Video.Upgrade=VXP"))
        return "download boot loader error";
    for (int flash = 0; flash < 2; ++flash) {
        const std::string which = flash ? "parallel: " : "";
        const std::vector<uint8_t>& driver = p.part[2 * flash];
        const std::vector<uint8_t>& image = p.part[2 * flash + 1];
        if (!rig.ExpectOK())
            return which + "error initiating program mode";
        rig.WriteU32(static_cast<uint32_t>(driver.size()));
        rig.Write(driver);
        if (!rig.ExpectOK())
            return flash ? "error loading parallel device driver" : "error loading serial device driver";
        rig.WriteU32(static_cast<uint32_t>(image.size()));
        const size_t head = flash ? 256 : 0;
        if (!rig.SendBlocks(image.data() + head, image.size() - head, 256, 7168) ||
            !rig.SendBlocks(image.data(), head, 256, 7168))
            return which + "programming error";
        uint32_t crc = 0;
        if (!rig.ReadU32(crc, kLongReplyMs)) // the module checks its flash for a while
            return which + "timeout reading checksum";
        if (crc != Crc(image))
            return which + "checksum error";
    }
    return "ok";
}

VxpParts Parts()
{
    // Serial flash: blocks 0 to 3; parallel: 4 and 5, then its head as 6.
    return {{Bytes(100, 20), Bytes(1000, 21, StandIn("vxp2_serial_flash.bin", "v1.00")), Bytes(50, 22),
             Bytes(700, 23, StandIn("vxp2_parallel_flash.bin", "v1.00"))}};
}

TEST(SessionKd560, VxpPartsAreStoredInTheirOwnOrder)
{
    UnitRig rig;
    VxpParts parts = Parts();
    ASSERT_TRUE(rig.Start(kVxpLoader));
    EXPECT_EQ("ok", RunVxpHost(rig, parts));
    ASSERT_TRUE(rig.Finished());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parts.part[i], rig.memory.flash["kd560-vxp-" + std::to_string(i)]) << i;
    EXPECT_EQ("v1.00", rig.memory.versions["Video.Version.VXP"]);
}

class SessionKd560VxpFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SessionKd560VxpFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    UnitRig rig;
    CheckFaultCase(rig, GetParam(), kVxpLoader, [&](UnitRig& r) { return RunVxpHost(r, Parts()); });
}

const FaultCase kVxpFaults[] = {
    {"silent-loader", 4167, "download boot loader error"},
    {"kd560-vxp-no-ready", 0, "error initiating program mode"},
    {"kd560-vxp-no-ready", 1, "parallel: error initiating program mode"},
    {"kd560-vxp-no-driver-ok", 0, "error loading serial device driver"},
    {"kd560-vxp-no-driver-ok", 1, "error loading parallel device driver"},
    {"kd560-vxp-drop-ack", 6, "parallel: programming error"},
    {"kd560-vxp-bad-crc", 1, "parallel: checksum error"},
    {"kd560-vxp-no-crc", 0, "timeout reading checksum"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionKd560VxpFaults, ::testing::ValuesIn(kVxpFaults), CaseName);

} // namespace
