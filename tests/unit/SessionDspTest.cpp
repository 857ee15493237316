// The DSP board's loader: image mask, "OK" per image, counted words, and
// the word sums after verification; and the DX710 boot loader behind 0x81.
// The host is the DSP engine.
#include "SessionTestKit.h"

#include "engines/DspStep.h"
#include "firmware/EmbeddedBlocks.h"

using namespace vutest;
using enginetest::EngineRig;
using enginetest::WordsOnTheWire;

namespace {

using Rig = EngineRig<CUpgradeDSPStep>;

void UseBoard(Rig& rig, int board)
{
    rig.setup.plan.targetBuild.dspBoardIndex = board;
    ASSERT_TRUE(rig.setup.images.dspImage.SelectBoard(board));
    rig.setup.plan.selected[MODULE_DSP] = true;
}

std::vector<uint8_t> Sent(const CUpgradeDataDSP& image, int i)
{
    return WordsOnTheWire(image.GetImageData(i), image.GetImageSize(i));
}

// A word list file of these numbers.
std::string WordList(TempDir& files, const std::string& name, const std::vector<std::string>& numbers)
{
    std::string text = "Value,Name\n";
    for (const std::string& n : numbers)
        text += n + ",w\n";
    return files.Write(name, text);
}

TEST(SessionDsp, MasterAndSlaveAreStoredAndSummed)
{
    Rig rig;
    rig.StartUnit({});
    UseBoard(rig, DSP_BOARD_DX720);
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_DSP], ModuleResult::ProgramOk);
    const vu::UnitMemory memory = rig.unit->Memory();
    EXPECT_EQ(Sent(rig.setup.images.dspImage, 0), memory.flash.at("dsp-master"));
    EXPECT_EQ(Sent(rig.setup.images.dspImage, 1), memory.flash.at("dsp-slave"));
    EXPECT_EQ(rig.setup.images.dspImage.GetVersion(), memory.versions.at("DSP.Version"));
}

// At the line's own speed the host's writes must never wait long for room:
// a real line drains the host's buffer as it goes, so the unit takes bytes
// off the line in small slices. Here the host writes a long word list as
// fast as the port takes it; a unit that swallowed the whole queued backlog
// at once and then slept its wire time left a write waiting more than the
// port's stall limit, and a 1 KiB chunk of the image was lost.
TEST(SessionDsp, APacedLineTakesALongImageWithoutStallingTheHost)
{
    TempDir files;
    std::vector<std::string> words;
    for (int i = 0; i < 40000; ++i) // 160,000 bytes: fourteen seconds of line
        words.push_back(std::to_string(0x01000193u * unsigned(i) + 7));
    Rig rig;
    vu::UnitOptions o;
    o.pacing = true;
    rig.StartUnit(o);
    ASSERT_TRUE(rig.setup.images.dspImage.Load(WordList(files, "long.txt", words), 0));
    rig.setup.plan.selected[MODULE_DSP] = true;
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_DSP], ModuleResult::ProgramOk);
    EXPECT_FALSE(rig.log.HasPrefix("write error"));
    EXPECT_EQ(Sent(rig.setup.images.dspImage, 0), rig.unit->Memory().flash.at("dsp-master"));
}

TEST(SessionDsp, SlaveAloneGoesToTheSlave)
{
    TempDir files;
    std::vector<std::string> words;
    for (int i = 0; i < 257; ++i)
        words.push_back(std::to_string(0x01010101u * unsigned(i) + 3));
    Rig rig;
    rig.StartUnit({});
    const vu::UnitMemory before = rig.unit->Memory();
    ASSERT_TRUE(rig.setup.images.dspImage.Load("NULL", 0));
    ASSERT_TRUE(rig.setup.images.dspImage.Load(WordList(files, "slave.txt", words), 1));
    rig.setup.plan.selected[MODULE_DSP] = true;
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_DSP], ModuleResult::ProgramOk);
    const vu::UnitMemory memory = rig.unit->Memory();
    EXPECT_EQ(Sent(rig.setup.images.dspImage, 1), memory.flash.at("dsp-slave"));
    EXPECT_EQ(0u, memory.flash.count("dsp-master"));
    EXPECT_EQ(before.versions.at("DSP.Version"), memory.versions.at("DSP.Version")); // a real image names none
}

// Words that add up to 0: the board sends its marker instead, which the
// engine expects.
TEST(SessionDsp, ZeroSumIsSentAsTheMarker)
{
    TempDir files;
    Rig rig;
    rig.StartUnit({});
    ASSERT_TRUE(rig.setup.images.dspImage.Load(WordList(files, "zero.txt", {"1", "0x7FFFFFFF", "-0x80000000"}), 0));
    rig.setup.plan.selected[MODULE_DSP] = true;
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_DSP], ModuleResult::ProgramOk);
    EXPECT_TRUE(rig.log.Has("checksum OK image 1"));
    EXPECT_TRUE(BackInNormalOperation(rig));
}

// The DX710 boot loader's step: 0x81, "OK", the words, and then nothing.
TEST(SessionDsp, Dx710BootLoaderTakesItsWordsAndSaysNothing)
{
    const EmbeddedBlock* boot = FindEmbeddedBlock(blocks::kDx710Boot);
    ASSERT_NE(boot, nullptr);
    for (const char* fault : {"", "dsp-no-ok"})
    {
        SCOPED_TRACE(fault);
        EngineRig<CUpgradeDSPBootStep> rig;
        vu::UnitOptions o;
        if (*fault)
            o.faults.items[fault] = 0;
        rig.StartUnit(o);
        rig.setup.options.dx710Boot = true;
        rig.view.answers = {wxNO};
        EXPECT_EQ(rig.Run(), STEP_NEXT);
        EXPECT_TRUE(BackInNormalOperation(rig));
        const vu::UnitMemory memory = rig.unit->Memory();
        if (*fault)
        {
            EXPECT_TRUE(rig.log.Has("download error"));
            EXPECT_EQ(0u, memory.flash.count("dx710-boot"));
            continue;
        }
        EXPECT_TRUE(rig.log.Has("DX710 boot loader upgrade completed successfully"));
        EXPECT_FALSE(rig.log.Has("timeout reading checksum"));
        EXPECT_EQ(WordsOnTheWire(boot->data, boot->size / 4), memory.flash.at("dx710-boot"));
        EXPECT_EQ(0u, memory.flash.count("dsp-master"));
    }
}

class SessionDspFaults : public ::testing::TestWithParam<FaultCase>
{};

// Board DX720: a master and a slave image.
TEST_P(SessionDspFaults, EndTheExchangeWhereTheHostNoticesThem)
{
    CheckFaultCase<CUpgradeDSPStep>(GetParam(), MODULE_DSP, {}, [](Rig& rig) { UseBoard(rig, DSP_BOARD_DX720); });
}

const FaultCase kDspFaults[] = {
    {"silent-loader", -1, "download boot loader error"},
    {"silent-loader", 2321, "download boot loader error"},
    {"silent-loader", 2415, "ok"}, // another loader's
    {"dsp-no-ok", 0, "download error image 1"},
    {"dsp-no-ok", 1, "download error image 2"},
    {"dsp-bad-sum", 1, "checksum error image 2"},
    {"dsp-no-sum", 0, "timeout reading checksum"},
    {"dsp-verify-ms", 15000, "timeout reading checksum"}, // later than the engine waits for this board
};
INSTANTIATE_TEST_SUITE_P(Table, SessionDspFaults, ::testing::ValuesIn(kDspFaults), CaseName);

} // namespace
