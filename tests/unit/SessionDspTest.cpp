// The DSP board's loader: image mask, "OK" per image, counted words, and
// the word sums after verification; and the DX710 boot loader behind 0x81.
#include "SessionTestKit.h"

using namespace vutest;

namespace {

constexpr size_t kDspLoader = 2321;

// Words as they travel: four bytes each, most significant first.
std::vector<uint8_t> Words(size_t count, uint32_t seed, const std::string& header = "")
{
    std::string padded = header;
    padded.resize((header.size() + 3) / 4 * 4, '\0');
    return Bytes(count * 4, seed, padded);
}

uint32_t Sum(const std::vector<uint8_t>& words)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < words.size(); i += 4)
        sum += qwj::GetBE32(&words[i]);
    return sum == 0 ? 0xABCD1234 : sum;
}

// The DSP step's side of the exchange.
std::string RunHost(UnitRig& rig, uint8_t mask, const std::vector<std::vector<uint8_t>>& images)
{
    if (!rig.Announced("Main.Upgrade=DSP"))
        return "download boot loader error";
    rig.port.WriteByte(mask);
    for (size_t i = 0; i < images.size(); ++i) {
        if (!rig.ExpectOK())
            return "download error image " + std::to_string(i + 1);
        rig.WriteU32(static_cast<uint32_t>(images[i].size() / 4));
        for (size_t at = 0; at < images[i].size(); at += 1024)
            rig.port.Write(images[i].data() + at, std::min<size_t>(1024, images[i].size() - at));
    }
    for (size_t i = 0; i < images.size(); ++i) {
        uint32_t sum = 0;
        if (!rig.ReadU32(sum))
            return "timeout reading checksum";
        if (sum != Sum(images[i]))
            return "checksum error image " + std::to_string(i + 1);
    }
    return "ok";
}

TEST(SessionDsp, MasterAndSlaveAreStoredAndSummed)
{
    UnitRig rig;
    auto master = Words(3000, 1, StandIn("dsp_DX720_master.bin", "v1.05b"));
    auto slave = Words(1001, 2, StandIn("dsp_DX720_slave.bin", "v1.05b"));
    ASSERT_TRUE(rig.Start(kDspLoader));
    EXPECT_EQ("ok", RunHost(rig, 0x03, {master, slave}));
    ASSERT_TRUE(rig.Finished());
    EXPECT_EQ(master, rig.memory.flash["dsp-master"]);
    EXPECT_EQ(slave, rig.memory.flash["dsp-slave"]);
    EXPECT_EQ("v1.05b", rig.memory.versions["DSP.Version"]);
}

TEST(SessionDsp, SlaveAloneGoesToTheSlave)
{
    UnitRig rig;
    auto slave = Words(257, 3);
    ASSERT_TRUE(rig.Start(kDspLoader));
    EXPECT_EQ("ok", RunHost(rig, 0x02, {slave}));
    ASSERT_TRUE(rig.Finished());
    EXPECT_EQ(slave, rig.memory.flash["dsp-slave"]);
    EXPECT_EQ(0u, rig.memory.flash.count("dsp-master"));
    EXPECT_EQ(rig.before.versions["DSP.Version"], rig.memory.versions["DSP.Version"]); // a real image names none
}

TEST(SessionDsp, ZeroSumIsSentAsTheMarker)
{
    UnitRig rig;
    std::vector<uint8_t> zero = {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(rig.Start(kDspLoader));
    ASSERT_TRUE(rig.Announced("Main.Upgrade=DSP"));
    rig.port.WriteByte(0x01);
    ASSERT_TRUE(rig.ExpectOK());
    rig.WriteU32(2);
    rig.Write(zero);
    uint32_t sum = 0;
    ASSERT_TRUE(rig.ReadU32(sum));
    EXPECT_EQ(0xABCD1234u, sum);
    EXPECT_TRUE(rig.Finished());
}

// The DX710 boot loader's step: 0x81, "OK", the words, and then nothing.
std::string RunBootHost(UnitRig& rig, const std::vector<uint8_t>& words)
{
    if (!rig.Announced("Main.Upgrade=DSP"))
        return "download boot loader error";
    rig.port.WriteByte(0x81);
    if (!rig.ExpectOK())
        return "download error";
    rig.WriteU32(static_cast<uint32_t>(words.size() / 4));
    rig.Write(words);
    return rig.Silent() ? "ok" : "unexpected reply";
}

TEST(SessionDsp, Dx710BootLoaderTakesItsWordsAndSaysNothing)
{
    auto boot = Words(8198, 4, StandIn("dx710_boot.bin", "-"));
    {
        UnitRig rig;
        ASSERT_TRUE(rig.Start(kDspLoader));
        EXPECT_EQ("ok", RunBootHost(rig, boot));
        ASSERT_TRUE(rig.Finished());
        EXPECT_EQ(boot, rig.memory.flash["dx710-boot"]);
        EXPECT_EQ(0u, rig.memory.flash.count("dsp-master"));
    }
    {
        UnitRig rig;
        rig.Fault("dsp-no-ok", 0);
        ASSERT_TRUE(rig.Start(kDspLoader));
        EXPECT_EQ("download error", RunBootHost(rig, boot));
        EXPECT_TRUE(rig.Finished());
        EXPECT_EQ(0u, rig.memory.flash.count("dx710-boot"));
    }
}

class SessionDspFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SessionDspFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    UnitRig rig;
    CheckFaultCase(rig, GetParam(), kDspLoader, [&](UnitRig& r) { return RunHost(r, 0x03, {Words(600, 5), Words(300, 6)}); });
}

const FaultCase kDspFaults[] = {
    {"silent-loader", -1, "download boot loader error"},
    {"silent-loader", 2321, "download boot loader error"},
    {"silent-loader", 2415, "ok"}, // another loader's
    {"dsp-no-ok", 0, "download error image 1"},
    {"dsp-no-ok", 1, "download error image 2"},
    {"dsp-bad-sum", 1, "checksum error image 2"},
    {"dsp-no-sum", 0, "timeout reading checksum"},
    {"dsp-verify-ms", 15000, "timeout reading checksum"}, // scaled, later than the host waits
};
INSTANTIATE_TEST_SUITE_P(Table, SessionDspFaults, ::testing::ValuesIn(kDspFaults), CaseName);

} // namespace
