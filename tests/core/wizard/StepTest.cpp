// The step base without any window: defaults, the window operations through a recording view, and Query on a real line.
#include "RecordingView.h"

#include "core/UpgradeSetup.h"
#include "core/UpgradeStep.h"
#include "unit/Pty.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// An engine-like step: its worker reports progress and finishes.
class CCoreTestStep : public CUpgradeStep
{
public:
    // This step has no window. Only the view set on the step sees what the worker does.
    wxWindow* CreatePanel(wxWindow*) override { return nullptr; }

    ExitCode Entry() override
    {
        double fractions[] = {0.25, 0.75};
        SetSegments(fractions, 2);
        // The recorded call still reads 0.25 0.75 after this change, which is only possible if the
        // fractions were taken when SetSegments ran.
        fractions[0] = 0.9; // the view must hold its own copy
        SetPanelLabel("Programming");
        SetPanelDetail("Step 1 of 2");
        SelectSegment(1);
        // An animated move is recorded with its duration, 1400 here. The immediate SetGauge that
        // follows is recorded with a duration of 0.
        AnimateGauge(100, 1400);
        SetGauge(40);
        LayoutPanel();
        // Ask waits for the view's next answer. With no view, the result is wxCANCEL, as a later
        // test shows.
        answer = Ask("retry?", "Error", 0);
        Finish(STEP_NEXT);
        return 0;
    }

    int answer = 0;
};

// The finish target is -1 until Finish runs. STEP_NEXT and STEP_PREVIOUS are pinned at 20 and 21.
TEST(UpgradeStep, DefaultsOfTheBase)
{
    CCoreTestStep step;
    EXPECT_TRUE(step.IsNeeded());
    EXPECT_EQ(step.GetNextStep(), STEP_NEXT);
    EXPECT_EQ(step.GetPreviousStep(), STEP_PREVIOUS);
    EXPECT_FALSE(step.CanGoPrevious());
    EXPECT_FALSE(step.CanGoNext());
    EXPECT_FALSE(step.DoUpgrade());
    EXPECT_EQ(step.GetFinishTarget(), -1);
    EXPECT_EQ(STEP_NEXT, 20);
    EXPECT_EQ(STEP_PREVIOUS, 21);
}

TEST(UpgradeStep, WorkerGoesThroughTheViewInOrderAndFinishesLast)
{
    CCoreTestStep step;
    RecordingView view;
    // One answer is queued for the single Ask.
    view.answers = {wxNO};
    step.view = &view;
    ASSERT_EQ(step.Run(), wxTHREAD_NO_ERROR);
    // Run starts a thread. Blocking here lets Entry return before view.calls is read, so the
    // comparison sees the whole list ending with "finished".
    step.Wait(wxTHREAD_WAIT_BLOCK);

    const std::vector<std::string> expected = {"segments 0.25 0.75",
                                               "status Programming",
                                               "detail Step 1 of 2",
                                               "select 1",
                                               "gauge 100 1400",
                                               "gauge 40 0",
                                               "layout",
                                               "ask retry?",
                                               "finished"};
    EXPECT_EQ(view.calls, expected);
    EXPECT_EQ(step.answer, wxNO);
    EXPECT_EQ(step.GetFinishTarget(), STEP_NEXT);
}

TEST(UpgradeStep, WithoutAViewNothingHappensAndQuestionsAreCancelled)
{
    CCoreTestStep step;
    ASSERT_EQ(step.Run(), wxTHREAD_NO_ERROR);
    step.Wait(wxTHREAD_WAIT_BLOCK);
    EXPECT_EQ(step.answer, wxCANCEL);
    EXPECT_EQ(step.GetFinishTarget(), STEP_NEXT);
}

TEST(UpgradeStep, QueryAsksTheUnitOnTheSetupPort)
{
    CCoreTestStep step;
    CUpgradeSetup setup;
    step.setup = &setup;
    // Query gives an empty string while the setup has no port.
    EXPECT_EQ(step.Query("Main.Build"), ""); // no port yet

    CPty unit;
    ASSERT_TRUE(unit.IsOk()) << unit.GetError();
    setup.port = std::make_unique<CComPort>();
    ASSERT_TRUE(setup.port->Open(unit.GetSlavePath(), 115200));

    std::string asked;
    // The peer plays the unit. It reads the 13-byte question, which is the name between carriage
    // returns, and answers name=value. Query returns only the value.
    std::thread peer([&] {
        char buffer[64] = {};
        const size_t n = unit.Read(buffer, 13, 2000); // "\rMain.Build?\r"
        asked.assign(buffer, n);
        const char reply[] = "Main.Build=R430_HX21_DAB\r";
        unit.Write(reply, sizeof reply - 1);
    });
    const wxString value = step.Query("Main.Build");
    // The peer is joined before asked is read, so its write is complete.
    peer.join();
    EXPECT_EQ(asked, "\rMain.Build?\r");
    EXPECT_EQ(value, "R430_HX21_DAB");
}

} // namespace
