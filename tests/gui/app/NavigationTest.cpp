// GoToStep: passing by in both directions, the reversal at index 0, workers
// that finish, buttons, the page swap, and events posted by workers.
#include "DialogFixture.h"
#include "LogLines.h"

#include "gui/GaugeEx.h"
#include "gui/SimplePanel.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/testing.h>

namespace {

using Navigation = DialogFixture;

// Works on the shared script: every step is first marked not needed, then only the listed indices
// are marked needed.
void NeededOnly(std::initializer_list<int> indices)
{
    for (StepScript& s : gScript)
        s.needed = false;
    for (int i : indices)
        gScript[i].needed = true;
}

// Empty when the current page is not a SimplePanel.
wxString PageLabel(upgradeDialog* dialog)
{
    auto* page = dynamic_cast<SimplePanel*>(dialog->GetPage());
    return page ? page->label->GetLabel() : wxString();
}

TEST_F(Navigation, PassesByStepsThatAreNotNeededInBothDirections)
{
    NeededOnly({0, 3, 5, 18});
    dialog->GoToStep(0);
    std::vector<int> forward;
    for (int i = 0; i < 3; ++i)
    {
        Press(ID_NEXT);
        forward.push_back(dialog->GetCurrentIndex());
    }
    // With only 0, 3, 5 and 18 needed, three presses of Next land on 3, 5 and 18, and three
    // presses of Prev come back through 5, 3 and 0.
    EXPECT_EQ(forward, (std::vector<int>{3, 5, 18}));
    EXPECT_EQ(PageLabel(dialog), "step 18");

    std::vector<int> backward;
    for (int i = 0; i < 3; ++i)
    {
        Press(ID_PREV);
        backward.push_back(dialog->GetCurrentIndex());
    }
    EXPECT_EQ(backward, (std::vector<int>{5, 3, 0}));
}

TEST_F(Navigation, BackwardPastTheFirstNeededStepTurnsForwardAtZero)
{
    NeededOnly({2, 18});
    dialog->GoToStep(2);
    Press(ID_PREV);
    EXPECT_EQ(dialog->GetCurrentIndex(), 2);
    // gCreated lists each step as it is made: going back from 2 makes 1 and 0, then at 0 the
    // search turns forward and makes 0, 1 and 2 again, so it ends back on 2.
    EXPECT_EQ(gCreated, (std::vector<int>{2, 1, 0, 0, 1, 2}));
}

TEST_F(Navigation, WorkerEventsArriveInOrderThenFinishMovesOn)
{
    gScript[1].kind = StepKind::WorkerHeld;
    gScript[2].needed = false;
    dialog->GoToStep(1);
    // Refreshed at once, not at the next idle time.
    EXPECT_FALSE(Button(ID_PREV)->IsEnabled());
    EXPECT_FALSE(Button(ID_NEXT)->IsEnabled());

    auto* page = dynamic_cast<SimplePanel*>(dialog->GetPage());
    ASSERT_NE(page, nullptr);
    // Waits for the worker's second label event; its gauge update has arrived by then, and only in
    // the order sent.
    ASSERT_TRUE(RunUntil([&] { return page->label->GetLabel() == "second"; }));
    EXPECT_EQ(page->gauge->GetSegmentCount(), 3u);
    EXPECT_EQ(page->gauge->GetCurrentSegment(), 1);
    EXPECT_EQ(page->gauge->GetValue(), 500); // 250 + 50 % of 0.5
    EXPECT_EQ(dialog->GetCurrentIndex(), 1);
    EXPECT_TRUE(dialog->IsWorkerRunning());
    EXPECT_FALSE(Button(ID_NEXT)->IsEnabled());

    // Lets the held worker finish; step 2 is not needed, so the wizard moves on to 3.
    Release();
    ASSERT_TRUE(RunUntil([&] { return dialog->GetCurrentIndex() == 3; }));
    EXPECT_TRUE(Button(ID_PREV)->IsEnabled());
    EXPECT_TRUE(Button(ID_NEXT)->IsEnabled());
}

TEST_F(Navigation, TerminateGoesStraightToTheFinishedStep)
{
    gScript[1].kind = StepKind::WorkerTerminate;
    dialog->GoToStep(1);
    ASSERT_TRUE(RunUntil([&] { return dialog->GetCurrentIndex() == STEP_FINISHED; }));
    // Nothing is made between step 1 and the finished step.
    EXPECT_EQ(gCreated, (std::vector<int>{1, 18}));
}

TEST_F(Navigation, NothingPostedAfterFinishReachesTheNextPage)
{
    gScript[1].kind = StepKind::WorkerLate;
    dialog->GoToStep(1);
    ASSERT_TRUE(RunUntil([&] { return dialog->GetCurrentIndex() == 2; }));
    // Gives the worker's late posts time to arrive; the new page must keep its own label.
    RunFor(100);
    EXPECT_EQ(PageLabel(dialog), "step 2");
}

TEST_F(Navigation, WorkerQuestionIsShownByTheGuiThreadAndAnswered)
{
    gScript[1].kind = StepKind::WorkerAsk;
    dialog->GoToStep(1);
    // Answered through the modal hook, which only sees a box shown from the GUI thread; gAnswer
    // holds what the worker got back.
    wxTEST_DIALOG(EXPECT_TRUE(RunUntil([&] { return dialog->GetCurrentIndex() == 2; })),
                  wxExpectModal<wxMessageDialog>(wxNO).Describe("the worker's question"));
    EXPECT_EQ(gAnswer, wxNO);
}

TEST_F(Navigation, NewPageReplacesTheOldAtItsFinalSize)
{
    dialog->GoToStep(0);
    wxWindow* old = dialog->GetPage();
    bool oldDestroyed = false;
    old->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        oldDestroyed = oldDestroyed || e.GetEventObject() == old;
        e.Skip();
    });
    Press(ID_NEXT);
    wxWindow* page = dialog->GetPage();
    EXPECT_TRUE(oldDestroyed);
    EXPECT_NE(page, old);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(page->GetParent(), dialog);
    // Sizer item 2 holds the page; the page fills it less the border; area.x > 300 rules out a
    // page left at a small default size.
    const wxSize area = dialog->GetSizer()->GetItem(2)->GetSize() - wxSize(10, 10); // borders
    EXPECT_EQ(page->GetSize(), area);
    EXPECT_GT(area.x, 300);
}

TEST_F(Navigation, StepMissingFromTheBuildIsPassedByAndLogged)
{
    std::vector<CStepRow> rows = TestSteps();
    rows[1].name = "CNoSuchStep";
    // Without a factory the step is missing from this build, so Next passes it by and one message
    // is logged.
    rows[1].make = nullptr;
    dialog->SetSteps(rows);
    LogLines log;
    dialog->GoToStep(0);
    Press(ID_NEXT);
    EXPECT_EQ(dialog->GetCurrentIndex(), 2);
    EXPECT_EQ(log.Texts(wxLOG_Message),
              std::vector<std::string>{"step CNoSuchStep is not part of this build, passed by"});
}

TEST_F(Navigation, WorkerLogLinesComeBeforeWhatTheNextStepLogs)
{
    std::vector<CStepRow> rows = TestSteps();
    rows[2].name = "CNoSuchStep";
    rows[2].make = nullptr;
    dialog->SetSteps(rows);
    // The worker logs "step 1 worked" and moves on; step 2 is missing, so its "passed by" line
    // must come after the worker's line.
    gScript[1].kind = StepKind::WorkerNext;
    LogLines log;
    dialog->GoToStep(1);
    ASSERT_TRUE(RunUntil([&] { return dialog->GetCurrentIndex() == 3; }));
    EXPECT_EQ(log.Texts(wxLOG_Message),
              (std::vector<std::string>{"step 1 worked", "step CNoSuchStep is not part of this build, passed by"}));
}

// The welcome page is passed by with "-auto" and with modules from files.
TEST_F(Navigation, WelcomeStepIsPassedByInAutoModeAndFromFiles)
{
    std::vector<CStepRow> rows = TestSteps();
    // Only row 0 is the real welcome step; without either option it stays on page 0 with Next
    // enabled and Prev disabled.
    rows[0] = WizardSteps()[STEP_WELCOME];
    dialog->SetSteps(rows);
    dialog->GoToStep(0);
    EXPECT_EQ(dialog->GetCurrentIndex(), 0);
    EXPECT_TRUE(Button(ID_NEXT)->IsEnabled());
    EXPECT_FALSE(Button(ID_PREV)->IsEnabled());
    for (bool RunOptions::*option : {&RunOptions::autoMode, &RunOptions::fromFiles})
    {
        // Both options are cleared first, so each pass sets just one, and either one alone moves
        // the wizard past the welcome step to 1.
        dialog->setup.options.autoMode = dialog->setup.options.fromFiles = false;
        dialog->setup.options.*option = true;
        dialog->GoToStep(0);
        EXPECT_EQ(dialog->GetCurrentIndex(), 1);
    }
}

} // namespace
