// The DSP board and the DX710 boot loader against the virtual unit: the image
// layouts on the wire (board rows, files, a word sum of 0), the checksum
// waits, which of the DSP and DX740 steps a board takes, and every failure.
#include "EngineKit.h"

#include "engines/DspStep.h"
#include "engines/Dx740Step.h"
#include "firmware/EmbeddedBlocks.h"

#include <algorithm>
#include <functional>
#include <string>

using namespace enginetest;

namespace {

using Rig = EngineRig<CUpgradeDSPStep>;

std::string WordList(const std::vector<std::string>& numbers)
{
    std::string text = "Value,Name\n";
    for (const std::string& n : numbers)
        text += n + ",w\n";
    return text;
}

void UseBoard(CUpgradeSetup& setup, int board)
{
    setup.plan.targetBuild.dspBoardIndex = board;
    ASSERT_TRUE(setup.images.dspImage.SelectBoard(board));
    setup.plan.selected[MODULE_DSP] = true;
}

TEST(DspEngine, EachImageLayoutReachesTheBoardAndIsVerified)
{
    TempDir files;
    std::vector<std::string> slaveWords;
    for (int i = 0; i < 300; ++i)
        slaveWords.push_back(std::to_string(0x01010101u * unsigned(i) + 7));
    const std::string slave = files.Write("slave.txt", WordList(slaveWords));
    const std::string zero = files.Write("zero.txt", WordList({"1", "0x7FFFFFFF", "-0x80000000"}));

    const struct
    {
        const char* what;
        std::function<void(CUpgradeSetup&)> choose;
        std::vector<const char*> stored; // flash of image 0, then image 1
        std::vector<double> segments;
        size_t chunks; // gauge steps while the words go out
    } cases[] = {
        {"row 0: one image", [](CUpgradeSetup& s) { UseBoard(s, 0); }, {"dsp-master"}, {0.421, 0.579}, 219},
        {"row 5: master and slave",
         [](CUpgradeSetup& s) { UseBoard(s, 5); },
         {"dsp-master", "dsp-slave"},
         {0.604, 0.355, 0.041},
         757 + 384},
        {"NULL master and a slave file",
         [&](CUpgradeSetup& s) {
             ASSERT_TRUE(s.images.dspImage.Load("NULL", 0));
             ASSERT_TRUE(s.images.dspImage.Load(slave, 1));
             s.plan.selected[MODULE_DSP] = true;
         },
         {"dsp-slave"},
         {0.9, 0.1},
         2},
        {"words that add up to 0",
         [&](CUpgradeSetup& s) {
             ASSERT_TRUE(s.images.dspImage.Load(zero, 0));
             s.plan.selected[MODULE_DSP] = true;
         },
         {"dsp-master"},
         {0.9, 0.1},
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.StartUnit({});
        c.choose(rig.setup);
        const CUpgradeDataDSP& image = rig.setup.images.dspImage;
        ASSERT_TRUE(rig.step.IsNeeded());

        EXPECT_EQ(rig.Run(), STEP_NEXT);

        EXPECT_EQ(rig.setup.results[MODULE_DSP], ModuleResult::ProgramOk);
        EXPECT_TRUE(rig.view.questions.empty());
        const auto flash = rig.unit->Memory().flash;
        const size_t count = c.stored.size();
        ASSERT_EQ(unsigned(image.GetImageCount()), count);
        for (size_t i = 0; i < count; ++i)
        {
            ASSERT_EQ(flash.count(c.stored[i]), 1u) << c.stored[i];
            EXPECT_EQ(flash.at(c.stored[i]), WordsOnTheWire(image.GetImageData(int(i)), image.GetImageSize(int(i))));
        }
        if (count == 1)
        {
            EXPECT_EQ(flash.count(c.stored[0] == std::string("dsp-master") ? "dsp-slave" : "dsp-master"), 0u);
        }
        ASSERT_EQ(rig.view.segments.size(), 1u);
        ASSERT_EQ(rig.view.segments[0].size(), c.segments.size());
        for (size_t i = 0; i < c.segments.size(); ++i)
            EXPECT_DOUBLE_EQ(rig.view.segments[0][i], c.segments[i]);
        std::vector<int> segmentsSelected;
        for (size_t i = 0; i <= count; ++i)
            segmentsSelected.push_back(int(i));
        EXPECT_EQ(rig.view.selected, segmentsSelected);
        // One gauge step per chunk of 256 words, then the verification's
        // glide and the full bar.
        EXPECT_EQ(rig.view.gauge.size(), c.chunks + 2);
        EXPECT_EQ(rig.view.glides, (std::vector<std::pair<int, int>>{{100, int(image.GetVerifyTime())}}));
        EXPECT_EQ(rig.view.gauge.back(), -1);
        EXPECT_EQ(rig.view.LastLabel(), "DSP Firmware Loaded Successfully");
        // The words are one transfer (the mask, then each image's count and
        // words) that the figures follow; the board's check is a wait of its
        // own, said while it lasts and no longer.
        uint64_t bytes = 1;
        for (size_t i = 0; i < count; ++i)
            bytes += 4 + 4 * uint64_t(image.GetImageSize(int(i)));
        EXPECT_EQ(rig.view.transfers, std::vector<uint64_t>{bytes});
        const auto& calls = rig.view.calls;
        const auto glide = std::find(calls.begin(), calls.end(), "gauge 100 " + std::to_string(image.GetVerifyTime()));
        ASSERT_NE(glide, calls.end());
        EXPECT_EQ(*(glide + 1), "detail The DSP board is checking the firmware it received.");
        EXPECT_EQ(rig.view.details.back(), "");
        std::vector<std::string> lines = {"start DSP upgrade", "download boot loader OK",
                                          std::to_string(count) + " image(s) to download"};
        for (size_t i = 1; i <= count; ++i)
            lines.push_back("download OK image " + std::to_string(i));
        for (size_t i = 1; i <= count; ++i)
            lines.push_back("checksum OK image " + std::to_string(i));
        lines.push_back("DSP upgrade completed successfully");
        EXPECT_TRUE(rig.log.InOrder(lines));
    }
}

// Row 0 on the wire: the mask, the count's four bytes, and the last chunk.
TEST(DspEngine, RowZeroSendsMaskOneAndItsCountBigEndian)
{
    Rig rig;
    vu::UnitOptions o;
    o.traceFile = rig.unitState.File("trace.txt");
    rig.StartUnit(o);
    UseBoard(rig.setup, 0);
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    const auto sent = AfterLoader(HostBytes(o.traceFile), 2321);
    ASSERT_EQ(sent.size(), 1 + 4 + 55865u * 4);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 5),
              (std::vector<uint8_t>{0x01, 0x00, 0x00, 0xDA, 0x39}));
    // The last chunk starts at word 218 x 256: the gauge's last step there.
    ASSERT_GE(rig.view.gauge.size(), 3u);
    EXPECT_EQ(rig.view.gauge[rig.view.gauge.size() - 3], 218 * 256 * 100 / 55865);
}

// The checksums are awaited for twice the board's verification time.
TEST(DspEngine, TheChecksumWaitIsTwiceTheVerificationTime)
{
    const struct
    {
        int board;
        long unitVerifyMs; // how long the board takes to verify
        double scale;
        bool accepted;
    } cases[] = {
        {0, 42000, 0.1, true}, // 1.5 x 28 s: within the 56 s
        {5, 6000, kScale, true},
        {5, 10000, kScale, false}, // 2.5 x 4 s: past the 8 s
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("board " + std::to_string(c.board) + ", verifying for " + std::to_string(c.unitVerifyMs));
        Rig rig;
        rig.SetScale(c.scale);
        vu::UnitOptions o;
        o.faults.items["dsp-verify-ms"] = c.unitVerifyMs;
        rig.StartUnit(o);
        UseBoard(rig.setup, c.board);
        rig.view.answers = {wxNO};
        EXPECT_EQ(rig.Run(), STEP_NEXT);
        EXPECT_EQ(rig.setup.results[MODULE_DSP], c.accepted ? ModuleResult::ProgramOk : ModuleResult::ChecksumError);
        EXPECT_EQ(rig.log.Has("timeout reading checksum"), !c.accepted);
    }
}

TEST(DspEngine, TheBoardDecidesBetweenTheDspAndTheDx740Step)
{
    for (int board = -1; board <= 6; ++board)
        for (const bool selected : {false, true})
        {
            SCOPED_TRACE("board " + std::to_string(board) + (selected ? ", selected" : ""));
            CUpgradeSetup setup;
            setup.plan.targetBuild.dspBoardIndex = board;
            setup.plan.selected[MODULE_DSP] = selected;
            CUpgradeDSPStep dsp;
            CUpgradeDX740Step dx740;
            dsp.setup = &setup;
            dx740.setup = &setup;
            EXPECT_EQ(dsp.IsNeeded(), selected && board <= 5);
            EXPECT_EQ(dx740.IsNeeded(), selected && board == 6);
        }
}

TEST(DspEngine, EachFailureIsLoggedRecordedAndAskedAbout)
{
    const struct
    {
        int board;
        FailureRow row;
    } cases[] = {
        {0, {"silent-loader", {"download boot loader error"}, "Error"}},
        {0, {"dsp-no-ok=0", {"1 image(s) to download", "download error image 1"}, "Program Error"}},
        {5, {"dsp-no-ok=1", {"download OK image 1", "download error image 2"}, "Program Error", wxNO}},
        {0, {"dsp-bad-sum=0", {"download OK image 1", "checksum error image 1"}, "Checksum Error"}},
        {5, {"dsp-bad-sum=1", {"checksum OK image 1", "checksum error image 2"}, "Checksum Error", wxCANCEL}},
        {5, {"dsp-no-sum=0", {"timeout reading checksum", "checksum error image 1"}, "Checksum Error"}},
        // The adapter pulled at the image mask, then amid the words: named at
        // once, not as a checksum a minute later.
        {0,
         {"",
          {"write error: Input/output error", "download error image 1"},
          "Program Error",
          wxYES,
          "checksum error image 1",
          19 + 2321}},
        {0,
         {"",
          {"write error: Input/output error", "download error image 1"},
          "Program Error",
          wxNO,
          "checksum error image 1",
          19 + 2321 + 5 + 3000}},
    };
    for (const auto& c : cases)
        ExpectFailureRow<CUpgradeDSPStep>(c.row, MODULE_DSP, "DSP", "Program OK", {},
                                          [&](Rig& rig) { UseBoard(rig.setup, c.board); });
}

// A board or module with no image (no row, no file) is never reported
// programmed: the attempt fails before the unit hears a word.
template <class Step>
void ExpectNoImageRefused(int board, const std::string& logged)
{
    SCOPED_TRACE(logged);
    EngineRig<Step> rig;
    rig.StartUnit({});
    rig.setup.plan.targetBuild.dspBoardIndex = board;
    ASSERT_TRUE(rig.setup.images.dspImage.SelectBoard(-1));
    rig.setup.plan.selected[MODULE_DSP] = true;
    rig.view.answers = {wxNO};
    EXPECT_EQ(rig.Run(), STEP_NEXT);
    EXPECT_EQ(rig.setup.results[MODULE_DSP], ModuleResult::Error);
    EXPECT_TRUE(rig.log.Has(logged));
    EXPECT_EQ(rig.unit->Counters().loadersReceived, 0u);
}

TEST(DspEngine, NoImageAtAllFailsBeforeTheUnitIsTouched)
{
    ExpectNoImageRefused<CUpgradeDSPStep>(0, "no DSP image for this board");
    ExpectNoImageRefused<CUpgradeDX740Step>(6, "no DX740 image for this module");
}

using BootRig = EngineRig<CUpgradeDSPBootStep>;

TEST(DspBootEngine, SendsTheBootLoaderAndWaitsWithoutAChecksum)
{
    BootRig rig;
    rig.StartUnit({});
    EXPECT_FALSE(rig.step.IsNeeded());
    rig.setup.options.dx710Boot = true;
    ASSERT_TRUE(rig.step.IsNeeded());
    rig.setup.results[MODULE_DSP] = ModuleResult::EraseError; // whatever was there before

    EXPECT_EQ(rig.Run(), STEP_NEXT);

    const EmbeddedBlock* boot = FindEmbeddedBlock(blocks::kDx710Boot);
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(rig.unit->Memory().flash["dx710-boot"], WordsOnTheWire(boot->data, 8198));
    EXPECT_EQ(rig.setup.results[MODULE_DSP], ModuleResult::EraseError); // left to the DSP step
    EXPECT_TRUE(rig.view.questions.empty());
    ASSERT_EQ(rig.view.segments.size(), 1u);
    EXPECT_EQ(rig.view.segments[0], (std::vector<double>{0.333, 0.667}));
    EXPECT_EQ(rig.view.selected, (std::vector<int>{0, 1}));
    // The ten seconds of writing: 0 to 100 in steps of one, then full.
    std::vector<int> tail(rig.view.gauge.end() - 102, rig.view.gauge.end());
    std::vector<int> wanted;
    for (int i = 0; i <= 100; ++i)
        wanted.push_back(i);
    wanted.push_back(-1);
    EXPECT_EQ(tail, wanted);
    EXPECT_EQ(rig.view.LastLabel(), "DX710 Boot Loader Loaded Successfully");
    EXPECT_TRUE(rig.log.InOrder({"start DX710 boot loader upgrade", "download boot loader OK", "download OK",
                                 "DX710 boot loader upgrade completed successfully"}));
    EXPECT_FALSE(rig.log.Has("timeout reading checksum"));
}

TEST(DspBootEngine, EachFailureIsLoggedAndAskedAbout)
{
    const FailureRow rows[] = {
        // The boot loader step leaves the result text to the DSP step.
        {"dsp-no-ok", {"download error"}, ""},
        {"silent-loader", {"download boot loader error"}, "Error", wxNO},
    };
    for (const FailureRow& row : rows)
        ExpectFailureRow<CUpgradeDSPBootStep>(row, MODULE_DSP, "DX710 Boot Loader", "", {},
                                              [](BootRig& rig) { rig.setup.options.dx710Boot = true; });
}

} // namespace
