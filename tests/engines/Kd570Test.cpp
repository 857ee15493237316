// The KD570 family against the virtual unit: "BOOT" after any noise, the
// three components in order (an empty one announced and skipped), the gauge
// in segments sized by them, and each failure row ending in the question.
#include "EngineKit.h"

#include "engines/Kd570Step.h"

using namespace enginetest;

namespace {

using Rig = EngineRig<CUpgradeKD570Step>;

// The video code in the top four bits of the hardware word picks the module
// on the HX904L board: 2 KD570, 3 KD530.
vu::UnitOptions Module(const char* videoConfig)
{
    vu::UnitOptions o;
    o.model = "R440";
    o.build = "R440_HX904L_XM";
    o.videoConfig = videoConfig;
    o.versions["Main.Version"] = "v2.14";
    o.versions["Video.Version"] = "v1.08";
    return o;
}

std::vector<uint8_t> Component(const CUpgradeSetup& setup, int i)
{
    return Bytes(setup.images.kd570Image.GetImageData(i), setup.images.kd570Image.GetImageSize(i));
}

// Where the bar stands on the whole gauge (0 to 1) after every change.
class PositionView : public RecordingView
{
public:
    void SetSegments(const std::vector<double>& fractions) override
    {
        RecordingView::SetSegments(fractions);
        shares = fractions;
        SelectAt(0);
    }
    void SelectSegment(int index) override
    {
        RecordingView::SelectSegment(index);
        SelectAt(index);
    }
    void SetProgress(int percent, int durationMs) override
    {
        RecordingView::SetProgress(percent, durationMs);
        positions.push_back(start + percent / 100.0 * shares[current]);
    }

    std::vector<double> positions;

private:
    void SelectAt(int index)
    {
        current = index;
        start = 0;
        for (int i = 0; i < index; ++i)
            start += shares[i];
        positions.push_back(start);
    }

    std::vector<double> shares{1.0};
    int current = 0;
    double start = 0;
};

TEST(Kd570Engine, EachModuleGetsItsComponentsInOrder)
{
    const struct
    {
        const char* name;
        const char* videoConfig;
        int board;
        long noise; // line feeds before "BOOT"
        const char* lastComponentLine;
    } cases[] = {
        {"KD570: three components", "20000000", VIDEO_BOARD_KD570, 0, "SPI Flash 2: checksum OK"},
        {"KD530: no second serial flash", "30000000", VIDEO_BOARD_KD530, 0, "SPI Flash 2: skipping"},
        {"noise before the marker", "20000000", VIDEO_BOARD_KD570, 300, "SPI Flash 2: checksum OK"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        PositionView view;
        rig.step.view = &view;
        vu::UnitOptions o = Module(c.videoConfig);
        if (c.noise)
            o.faults.items["kd570-noise"] = c.noise;
        rig.StartUnit(o);
        ASSERT_EQ(rig.setup.plan.targetBuild.videoBoardIndex, c.board);
        rig.setup.plan.selected[MODULE_VIDEO] = true;

        EXPECT_EQ(rig.Run(), STEP_NEXT);

        EXPECT_EQ(rig.setup.results[MODULE_VIDEO], ModuleResult::ProgramOk);
        EXPECT_TRUE(view.questions.empty());
        const auto lines = rig.log.Lines();
        const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                       [](const std::string& l) { return l.rfind("SPI Flash 2: ", 0) == 0; });
        ASSERT_NE(last, lines.rend());
        EXPECT_EQ(*last, c.lastComponentLine);
        EXPECT_TRUE(rig.log.InOrder(
            {"start KD530/KD530i/KD570/KD580 upgrade", "download boot loader OK", "MCU: start program",
             "MCU: program OK", "MCU: checksum OK", "SPI Flash 1: start program", "SPI Flash 1: program OK",
             "SPI Flash 1: checksum OK", c.lastComponentLine, "KD530/KD570 upgrade completed successfully"}));
        const vu::UnitMemory memory = rig.unit->Memory();
        double total = 0;
        for (int i = 0; i < 3; ++i)
            total += Component(rig.setup, i).size();
        ASSERT_EQ(view.segments.size(), 1u);
        for (int i = 0; i < 3; ++i)
        {
            const auto image = Component(rig.setup, i);
            EXPECT_DOUBLE_EQ(view.segments[0][i], image.size() / total) << i;
            if (!image.empty())
                EXPECT_EQ(memory.flash.at("kd570-" + std::to_string(i)), image) << i;
            else
                EXPECT_EQ(memory.flash.count("kd570-" + std::to_string(i)), 0u) << i;
        }
        EXPECT_EQ(view.selected, (std::vector<int>{0, 1, 2}));
        // Never backwards; full at the end.
        EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end()));
        EXPECT_NEAR(view.positions.back(), 1.0, 1e-9);
        EXPECT_EQ(view.LastLabel(), "Video Firmware Loaded Successfully");
        // The unit now reports the version this program carries, so the next
        // run finds the module up to date.
        EXPECT_EQ(rig.step.Query("Video.Version"), rig.setup.images.kd570Image.GetVersion());
    }
}

// Retried where a component was programmed before the failure: the retry
// programs all three again.
TEST(Kd570Engine, EachFailureIsLoggedRecordedAndAskedAbout)
{
    // "MCU" is 143 blocks of 512 bytes, so block 200 is in "SPI Flash 1".
    const FailureRow rows[] = {
        {"silent-loader", {"download boot loader error", "skip step selected"}, "Error", wxNO},
        {"kd570-no-boot", {"download boot loader OK", "error starting upgrade"}, "Error", wxNO},
        {"kd570-no-ok=0", {"MCU: error erasing flash", "terminate selected"}, "Program Error", wxCANCEL},
        // Silence after the length of the second component, the first done.
        {"kd570-no-ok=1",
         {"MCU: program OK", "MCU: checksum OK", "SPI Flash 1: error erasing flash", "retry selected"},
         "Program Error",
         wxYES},
        {"kd570-drop-ack=200",
         {"MCU: checksum OK", "SPI Flash 1: start program", "SPI Flash 1: programming error", "retry selected"},
         "Program Error",
         wxYES},
        {"kd570-bad-crc=2", {"SPI Flash 2: program OK", "SPI Flash 2: checksum error"}, "Checksum Error", wxNO},
        {"kd570-no-crc=0",
         {"MCU: program OK", "timeout reading checksum", "MCU: checksum error"},
         "Checksum Error",
         wxNO},
        // The adapter pulled at the first length.
        {"",
         {"write error: Input/output error", "MCU: error erasing flash"},
         "Program Error",
         wxYES,
         nullptr,
         19 + 2159 + 2},
    };
    for (const FailureRow& row : rows)
    {
        ExpectFailureRow<CUpgradeKD570Step>(
            row, MODULE_VIDEO, "Video", "Program OK", Module("20000000"), nullptr, [](Rig& rig) {
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(rig.unit->Memory().flash["kd570-" + std::to_string(i)], Component(rig.setup, i));
            });
    }
    // A module that does not answer the zero length of an absent component.
    ExpectFailureRow<CUpgradeKD570Step>(
        {"kd570-no-ok=2", {"SPI Flash 2: error skipping section"}, "Program Error", wxNO}, MODULE_VIDEO, "Video",
        "Program OK", Module("30000000"));
}

} // namespace
