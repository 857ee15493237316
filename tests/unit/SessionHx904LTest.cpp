// The HX904L video board's loader: sector checksums of its own flash, the
// sector map, only the marked sectors, checksums again; its flash lasts
// from one upgrade to the next.
#include "SessionTestKit.h"

using namespace vutest;

namespace {

constexpr size_t kHx904LLoader = 2431;
constexpr size_t kSectors = 112;
constexpr size_t kSector = 65536;

uint32_t SectorCrc(const std::vector<uint8_t>& image, size_t i)
{
    return crc32(image.data() + i * kSector, kSector);
}

// The HX904L step's side of the exchange; *sent counts the sectors streamed.
std::string RunHost(UnitRig& rig, const std::vector<uint8_t>& image, size_t* sent = nullptr)
{
    if (!rig.Announced("Main.Upgrade=HX904L"))
        return "download boot loader error";
    rig.port.WriteByte(0x00);
    std::vector<uint8_t> map(kSectors), marked;
    for (size_t i = 0; i < kSectors; ++i) {
        uint32_t crc = 0;
        if (!rig.ReadU32(crc))
            return "error reading current checksums";
        map[i] = crc != SectorCrc(image, i);
        if (map[i])
            marked.insert(marked.end(), image.begin() + i * kSector, image.begin() + (i + 1) * kSector);
    }
    if (sent)
        *sent = marked.size() / kSector;
    rig.Write(map);
    if (!rig.ExpectOK())
        return "error initiating program mode";
    if (!rig.SendBlocks(marked.data(), marked.size(), 128, 8192))
        return "programming error";
    for (size_t i = 0; i < kSectors; ++i) {
        uint32_t crc = 0;
        if (!rig.ReadU32(crc))
            return "timeout reading checksum";
        if (crc != SectorCrc(image, i))
            return "checksum error";
    }
    return "ok";
}

std::vector<uint8_t> Image()
{
    return Bytes(kSectors * kSector, 11, StandIn("hx904l.bin", "v1.13"));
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
    auto image = Image();
    TempDir state;
    for (size_t expected : {2u, 0u}) {
        UnitRig rig(state.path.string());
        if (expected)
            rig.Prefill("hx904l", OlderFlash(image));
        size_t sent = 99;
        ASSERT_TRUE(rig.Start(kHx904LLoader));
        EXPECT_EQ("ok", RunHost(rig, image, &sent));
        EXPECT_EQ(expected, sent);
        ASSERT_TRUE(rig.Finished());
        EXPECT_TRUE(rig.memory.flash["hx904l"] == image);
        EXPECT_EQ("v1.13", rig.memory.versions["Video.Version"]);
    }
}

TEST(SessionHx904L, ABoardNeverProgrammedReportsErasedSectors)
{
    UnitRig rig;
    ASSERT_TRUE(rig.Start(kHx904LLoader));
    ASSERT_TRUE(rig.Announced("Main.Upgrade=HX904L"));
    rig.port.WriteByte(0x00);
    const uint32_t erased = crc32(std::vector<uint8_t>(kSector, 0xFF).data(), kSector);
    for (size_t i = 0; i < kSectors; ++i) {
        uint32_t crc = 0;
        ASSERT_TRUE(rig.ReadU32(crc));
        EXPECT_EQ(erased, crc) << i;
    }
}

TEST(SessionHx904L, ASectorCutShortIsSentAgain)
{
    auto image = Image();
    TempDir state;
    {
        UnitRig first(state.path.string());
        first.Prefill("hx904l", OlderFlash(image));
        first.Fault("hx904l-drop-ack", 512 + 100); // inside sector 6
        ASSERT_TRUE(first.Start(kHx904LLoader));
        EXPECT_EQ("programming error", RunHost(first, image));
        ASSERT_TRUE(first.Finished());
    }
    UnitRig second(state.path.string());
    size_t sent = 0;
    ASSERT_TRUE(second.Start(kHx904LLoader));
    EXPECT_EQ("ok", RunHost(second, image, &sent));
    EXPECT_EQ(1u, sent);
}

class SessionHx904LFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SessionHx904LFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    UnitRig rig;
    auto image = Image();
    rig.Prefill("hx904l", OlderFlash(image));
    CheckFaultCase(rig, GetParam(), kHx904LLoader, [&](UnitRig& r) { return RunHost(r, image); });
}

const FaultCase kHx904LFaults[] = {
    {"silent-loader", 2431, "download boot loader error"},
    {"hx904l-no-current-crc", 111, "error reading current checksums"},
    {"hx904l-no-map-ok", -1, "error initiating program mode"},
    {"hx904l-drop-ack", 1023, "programming error"},
    {"hx904l-bad-crc", 6, "checksum error"},
    {"hx904l-no-crc", 0, "timeout reading checksum"},
};
INSTANTIATE_TEST_SUITE_P(Table, SessionHx904LFaults, ::testing::ValuesIn(kHx904LFaults), CaseName);

} // namespace
