// The step table and its runner without a window: the rows in the wizard's
// order with what each says of its step, the modules of a pass, and an
// engine run where no worker thread is wanted.
#include "RecordingView.h"
#include "ResultPrint.h"

#include "core/UnitSession.h"
#include "core/flow/StepRunner.h"
#include "core/flow/StepTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks every row of the table against a hand-written copy, so adding, removing or reordering a
// step fails here until the copy, the STEP_ constants and STEP_COUNT agree again.
TEST(StepTable, RowsInWizardOrderSayWhatEachStepIs)
{
    // One expected row: module -1 marks a step that programs no module, and a null heading or
    // retry name means the row has none.
    struct Row
    {
        const char* name; // as the log names the step
        int module;
        const char* heading;
        const char* retryName;
        PageKind page;
    };
    // Sized by STEP_COUNT, so an extra row in the initializer fails to compile.
    const Row expected[STEP_COUNT] = {
        {"CWelcomeStep", -1, nullptr, nullptr, PageKind::Welcome},
        {"CComPortStep", -1, nullptr, nullptr, PageKind::ComPort},
        {"CDetectStep", -1, nullptr, nullptr, PageKind::Detect},
        {"CNotFoundStep", -1, nullptr, nullptr, PageKind::NotFound},
        {"CSelectHardwareStep", -1, nullptr, nullptr, PageKind::Hardware},
        {"CSelectHX904LConfigStep", -1, nullptr, nullptr, PageKind::VideoOptions},
        {"CSelectUpgradeStep", -1, nullptr, nullptr, PageKind::Components},
        {"CUpgradeMCUStep", MODULE_MAIN, "Loading Main Firmware...", nullptr, PageKind::Progress},
        {"CUpgradeDSPBootStep", MODULE_DSP, "Loading DX710 Boot Loader...", "DX710 Boot Loader", PageKind::Progress},
        {"CUpgradeDSPStep", MODULE_DSP, "Loading DSP Firmware...", "DSP", PageKind::Progress},
        {"CUpgradeDX740Step", MODULE_DSP, "Loading DSP Firmware...", "DSP", PageKind::Progress},
        {"CUpgradeHX904Step", MODULE_VIDEO, "Loading Video Firmware...", "Video", PageKind::Progress},
        {"CUpgradeHX904LStep", MODULE_VIDEO, "Loading Video Firmware...", "Video", PageKind::Progress},
        {"CUpgradeKD570Step", MODULE_VIDEO, "Loading Video Firmware...", "Video", PageKind::Progress},
        {"CUpgradeVelmoStep", MODULE_VELMO, nullptr, "Velmo/OSD", PageKind::Network},
        {"CUpgradeVXP1Step", MODULE_VIDEO, "Loading Video MCU Firmware...", "Video MCU", PageKind::Progress},
        {"CUpgradeVXP2Step", MODULE_VXP, "Loading Video VXP Firmware...", "Video VXP", PageKind::Progress},
        {"CUpgradeUARTStep", MODULE_UART, "Loading UART Firmware...", "UART", PageKind::Progress},
        {"CFinishedStep", -1, nullptr, nullptr, PageKind::Finished},
        {"CResumeStep", -1, nullptr, nullptr, PageKind::Resume},
    };
    const std::vector<CStepRow>& table = StepTable();
    // Asserted rather than expected so the loop below never indexes past the end of a shorter
    // table.
    ASSERT_EQ(table.size(), size_t(STEP_COUNT));
    // Maps null to "(none)" so a null and a non-null pointer compare as strings without
    // dereferencing null.
    auto text = [](const char* s) { return std::string(s ? s : "(none)"); };
    for (int i = 0; i < STEP_COUNT; ++i)
    {
        const CStepRow& row = table[i];
        const Row& want = expected[i];
        // Attaches the step's name to every failure in this pass, since the index alone says
        // little in the output.
        SCOPED_TRACE(want.name);
        // Each row's id must equal its position, which is what lets callers index the table
        // directly by a step number, as table[STEP_VXP1] does below.
        EXPECT_EQ(row.id, i);
        EXPECT_EQ(std::string(row.name), want.name);
        EXPECT_EQ(row.module, want.module);
        EXPECT_EQ(text(row.heading), text(want.heading));
        EXPECT_EQ(text(row.retryName), text(want.retryName));
        EXPECT_EQ(row.page, want.page);
        // A row is an engine exactly when its index lies in the inclusive range
        // STEP_FIRST_UPGRADE..STEP_LAST_UPGRADE; IsEngine, the make factory, chip and board must
        // all agree with that range.
        const bool engine = i >= STEP_FIRST_UPGRADE && i <= STEP_LAST_UPGRADE;
        EXPECT_EQ(row.IsEngine(), engine);
        // Engines are made here; pages only where there are windows.
        EXPECT_EQ(bool(row.make), engine);
        // chip and board go straight into std::string, so every row must hold non-null strings,
        // empty for pages and non-empty for engines.
        EXPECT_EQ(std::string(row.chip).empty(), !engine);
        EXPECT_EQ(std::string(row.board).empty(), !engine);
    }
    // Named by chip, picked by board.
    EXPECT_EQ(std::string(table[STEP_VXP1].chip), "VXP1");
    EXPECT_EQ(std::string(table[STEP_VXP1].board), "KD560 MCU");
}

// For each engine index, Make must build a step that points at the runner's own row and at the
// session's setup; the step's module comes from that row.
TEST(StepRunner, MadeStepsKnowTheirRowAndTheRecord)
{
    CUnitSession session;
    const CStepRunner runner(StepTable(), session);
    for (int i = STEP_FIRST_UPGRADE; i <= STEP_LAST_UPGRADE; ++i)
    {
        std::unique_ptr<CUpgradeStep> step = runner.Make(i);
        // Asserted so a null step stops this pass before the dereferences below; the streamed
        // index names the failing step.
        ASSERT_TRUE(step) << i;
        // Compares addresses: Row(i) returns the row inside the table, and the step must keep a
        // pointer to that same row, not a copy.
        EXPECT_EQ(step->row, &runner.Row(i));
        // The step points into the session, so the session has to outlive every step made from it.
        EXPECT_EQ(step->setup, &session.setup);
        EXPECT_EQ(step->Module(), runner.Row(i).module);
    }
}

// The plan lists modules that are selected or already have a result, ordered as they run rather
// than as they were selected: UART then MAIN selected still gives MAIN, UART, and an unselected
// MAIN with a ProgramOk result still comes before a selected DSP.
TEST(StepRunner, ThePlanHoldsTheNeededModulesAndThoseWithAResultInTheOrderTheyRun)
{
    struct Case
    {
        const char* name;
        std::vector<int> selected;
        std::vector<int> withResult;
        std::vector<int> plan;
    };
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"uart and main", {MODULE_UART, MODULE_MAIN}, {}, {MODULE_MAIN, MODULE_UART}},
        {"dsp and velmo", {MODULE_VELMO, MODULE_DSP}, {}, {MODULE_DSP, MODULE_VELMO}},
        {"main done, dsp to come", {MODULE_DSP}, {MODULE_MAIN}, {MODULE_MAIN, MODULE_DSP}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh session per case, so selections and results never carry over from one case to
        // the next.
        CUnitSession session;
        session.setup.plan.targetBuild.dspBoardIndex = 0;
        for (int module : c.selected)
            session.setup.plan.selected[module] = true;
        for (int module : c.withResult)
            session.setup.results[module] = ModuleResult::ProgramOk;
        // Compared as a whole vector, so both membership and order are checked.
        EXPECT_EQ(CStepRunner(StepTable(), session).ModulePlan(), c.plan);
    }
}

// RunHere runs the step on the calling thread; with no unit attached the step fails once, asks,
// and is skipped by the queued No.
TEST(StepRunner, RunHereShowsTheHeadingBeforeTheWork)
{
    CUnitSession session;
    // Shortens the session's waits so the single failed attempt ends quickly.
    session.setup.time.SetScale(0.01);
    session.setup.plan.selected[MODULE_UART] = true;
    RecordingView view;
    view.answers = {wxNO}; // no unit: skip after the first attempt
    session.view = &view;
    const CStepRunner runner(StepTable(), session);
    std::unique_ptr<CUpgradeStep> step = runner.Make(STEP_UART);
    // STEP_NEXT even though nothing was programmed: answering No skips the step and lets the
    // wizard move on.
    EXPECT_EQ(runner.RunHere(*step), STEP_NEXT);
    ASSERT_FALSE(view.calls.empty());
    // The heading must be the very first view call, before any question or other output of the
    // attempt.
    EXPECT_EQ(view.calls.front(), "status Loading UART Firmware...");
    ASSERT_EQ(view.questions.size(), 1u);
    // Exactly one question, and its text must name the load that failed; the streamed text shows
    // it on failure.
    EXPECT_NE(view.questions[0].text.find("loading the UART firmware"), std::string::npos) << view.questions[0].text;
}

} // namespace
