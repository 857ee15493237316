// The video option page: which boards it asks about, what it shows for the
// word the unit reported, and the bits and log line Next produces.
#include "StepsKit.h"

#include "core/UpgradeStep.h"
#include "gui/WizardSteps.h"

#include <wx/choice.h>

namespace {

using VideoOptions = WizardTest;

constexpr int kKD510 = 2, kKD530 = 4, kKD550 = 6, kKD570 = 8;

// A target of this board whose word has these bits besides the board's code.
void Target(CBuildInfo& target, int board, uint32_t word)
{
    target.Reset();
    target.SetModel("R430");
    target.SetBoardAndTuner(board, 1);
    target.hardwareConfig = (target.hardwareConfig & 0xF0000000u) | (word & 0x0FFFFFFFu);
}

TEST_F(VideoOptions, OptionBitsFollowTheChoicesAndOnlyTheirBitsChange)
{
    struct Case
    {
        int board;
        uint32_t word; // the target's word before the page (video code set by the board)
        int analog;    // item chosen; -1: leave as shown
        int mezzanine1;
        int mezzanine2;
        bool mezzanines; // the two mezzanine rows exist
        int shown[3];    // items shown at first (analog, mezzanine 1, mezzanine 2)
        const char* logged;
        uint32_t after;
    };
    const Case cases[] = {
        {kKD570, 0x00000000, 1, -1, -1, false, {0, -1, -1}, "KD550AV", 0x20000100},
        {kKD530, 0x00000000, 1, -1, -1, false, {0, -1, -1}, "KD550AV", 0x30000100},
        {kKD550, 0x00000000, 1, 1, -1, true, {0, 0, 0}, "KD550AV,KD550X", 0x01000100},
        {kKD550, 0x01000100, 0, 0, -1, true, {1, 1, 0}, "none", 0x00000000},
        // A unit with JP640 keeps it (the second item of "Mezzanine 2").
        {kKD550, 0x00010000, -1, -1, -1, true, {0, 0, 1}, "JP640", 0x00010000},
        // Bits 8 to 15 reading 2 show the original board; Next clears them.
        {kKD550, 0x00000200, -1, -1, -1, true, {0, 0, 0}, "none", 0x00000000},
        // Outside the option bits nothing changes: revision, DSP code, the rest.
        {kKD570, 0x0E1FFF7F, -1, -1, -1, false, {0, -1, -1}, "none", 0x2010007F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "board " << c.board << ", word " << std::hex << c.word);
        CBuildInfo& target = Record().plan.targetBuild;
        Target(target, c.board, c.word);
        dialog->GoToStep(STEP_VIDEO_OPTIONS);
        ASSERT_EQ(dialog->GetCurrentIndex(), STEP_VIDEO_OPTIONS);

        wxChoice* choices[3] = {Find<wxChoice>("ID_ANALOG_CHOICE"), Find<wxChoice>("ID_MEZZANINE1_CHOICE"),
                                Find<wxChoice>("ID_MEZZANINE2_CHOICE")};
        ASSERT_NE(choices[0], nullptr);
        EXPECT_EQ(choices[1] != nullptr, c.mezzanines);
        EXPECT_EQ(choices[2] != nullptr, c.mezzanines);
        const int chosen[3] = {c.analog, c.mezzanine1, c.mezzanine2};
        for (int i = 0; i < 3; ++i)
        {
            if (!choices[i])
                continue;
            EXPECT_EQ(choices[i]->GetSelection(), c.shown[i]) << "choice " << i;
            if (chosen[i] >= 0)
                choices[i]->SetSelection(chosen[i]);
        }
        if (c.mezzanines)
        {
            EXPECT_EQ(choices[2]->GetString(1), "JP640");
        }

        LogLines log;
        EXPECT_EQ(dialog->GetCurrentStep()->GetNextStep(), STEP_NEXT);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{std::string("user selection: Video Config = ") + c.logged}));
        EXPECT_EQ(target.hardwareConfig, c.after) << std::hex << target.hardwareConfig;
    }
}

std::unique_ptr<CUpgradeStep> NewStep(CUpgradeSetup& setup)
{
    std::unique_ptr<CUpgradeStep> step = MakeSelectHX904LConfigStep();
    step->setup = &setup;
    return step;
}

TEST(VideoOptionStep, OtherBoardsPassThePageByWithTheOptionBitsCleared)
{
    CUpgradeSetup setup;
    Target(setup.plan.targetBuild, kKD510, 0x0F1FFF0F);
    EXPECT_FALSE(NewStep(setup)->IsNeeded());
    EXPECT_EQ(setup.plan.targetBuild.hardwareConfig, 0x0010000Fu);
}

TEST(VideoOptionStep, FromFilesTheWordIsNotTouched)
{
    CUpgradeSetup setup;
    setup.options.fromFiles = true;
    Target(setup.plan.targetBuild, kKD570, 0x0F1FFF0F);
    EXPECT_FALSE(NewStep(setup)->IsNeeded());
    EXPECT_EQ(setup.plan.targetBuild.hardwareConfig, 0x2F1FFF0Fu);
}

} // namespace

namespace {

// A unit in recovery has no hardware page; the page before it would be the
// not-found page, for a unit that was found.
TEST_F(VideoOptions, PreviousInRecoveryGoesWhereTheComponentPageGoes)
{
    for (int mode : {UNIT_NORMAL, UNIT_RECOVERY})
    {
        Target(Record().plan.targetBuild, kKD570, 0);
        Record().found.unitMode = mode;
        dialog->GoToStep(STEP_VIDEO_OPTIONS);
        ASSERT_EQ(dialog->GetCurrentIndex(), STEP_VIDEO_OPTIONS) << mode;
        EXPECT_EQ(dialog->GetCurrentStep()->GetPreviousStep(), mode == UNIT_RECOVERY ? STEP_COM_PORT : STEP_PREVIOUS);
    }
}

} // namespace
