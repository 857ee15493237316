// Which video engine a hardware configuration and a selection call for:
// never two for one module, and none for a board without a video module.
#include "core/UpgradeSetup.h"
#include "core/UpgradeStep.h"
#include "link/BuildInfo.h"
#include "core/flow/StepTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// These are the five video steps, by their ids in the step table. Each is built from its row and
// asked whether it applies.
const int kVideoSteps[] = {STEP_HX904, STEP_HX904L, STEP_KD570, STEP_VXP1, STEP_VXP2};

// The steps, by their names in the step table, that would run.
std::vector<std::string> Applying(int board, bool video, bool vxp)
{
    // Each call uses a fresh setup, in which only the board index and the two module selections
    // are set.
    CUpgradeSetup setup;
    setup.plan.targetBuild.videoBoardIndex = board;
    setup.plan.selected[MODULE_VIDEO] = video;
    setup.plan.selected[MODULE_VXP] = vxp;
    std::vector<std::string> names;
    for (int id : kVideoSteps)
    {
        const CStepRow& row = StepTable()[id];
        std::unique_ptr<CUpgradeStep> step = row.make();
        // The setup pointer must be set before IsNeeded, which reads the plan. The setup lives
        // until after each step is destroyed at the end of its iteration.
        step->setup = &setup;
        if (step->IsNeeded())
            names.push_back(row.name);
    }
    return names;
}

TEST(VideoEngines, ExactlyTheEngineOfTheBoardApplies)
{
    using List = std::vector<std::string>;
    // Board -1 stands for no video board, which must select nothing at all.
    for (int board = -1; board <= VIDEO_BOARD_KD580; ++board)
    {
        const wxString boardName = board < 0 ? wxString("none") : CBuildInfo::GetBoardName(board);
        SCOPED_TRACE(std::to_string(board) + " " + boardName.ToStdString());
        List engine; // for module 3
        switch (board)
        {
        case VIDEO_BOARD_KD510:
            engine = {"CUpgradeHX904Step"};
            break;
        case VIDEO_BOARD_KD520:
        case VIDEO_BOARD_KD550:
            engine = {"CUpgradeHX904LStep"};
            break;
        case VIDEO_BOARD_KD530:
        case VIDEO_BOARD_KD530I:
        case VIDEO_BOARD_KD570:
        case VIDEO_BOARD_KD580:
            engine = {"CUpgradeKD570Step"};
            break;
        case VIDEO_BOARD_KD560:
            engine = {"CUpgradeVXP1Step"};
            break;
        default:
            break;
        }
        // Only the KD560 board has an engine for the VXP module.
        const List vxp = board == VIDEO_BOARD_KD560 ? List{"CUpgradeVXP2Step"} : List{};
        List both = engine;
        both.insert(both.end(), vxp.begin(), vxp.end());

        // Nothing is selected, then each module alone, then both. The result lists names in the
        // order of kVideoSteps, so the expected list for both is the video engine followed by
        // VXP2.
        EXPECT_EQ(Applying(board, false, false), List{});
        EXPECT_EQ(Applying(board, true, false), engine);
        EXPECT_EQ(Applying(board, false, true), vxp);
        EXPECT_EQ(Applying(board, true, true), both);
    }
}

} // namespace
