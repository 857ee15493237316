// The questions an engine asks, as the wizard shows them: the main
// controller's power-cycle box and the retry / skip / terminate box, each
// answered through the modal-dialog test hook.
#include "GuiTest.h"
#include "ResultPrint.h"

#include "gui/SimplePanel.h"
#include "gui/UpgradeDialog.h"
#include "gui/WizardSteps.h"
#include "engines/UpgradeEngine.h"

#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include <gtest/gtest.h>

#include <algorithm>

// An engine whose attempts always fail, in the place of the DSP step (its
// row, so its page and its question are the DSP step's).
class CFailingTestEngine : public CUpgradeEngine
{
public:
    // Each attempt adds one to the count and records an error for the DSP module, so every retry
    // the wizard asks for fails again and the number of retries can be read back from attempts.
    bool DoUpgrade() override
    {
        ++attempts;
        SetResult(MODULE_DSP, ModuleResult::Error);
        return false;
    }
    // Static, so the test can read the count without a handle on the engine that the step row
    // creates; it outlives each engine and each test, which is why SetUp and every case reset it.
    static int attempts;
};
int CFailingTestEngine::attempts = 0;

namespace {

class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox>
{
public:
    // start is only a prefix of the message, because the power-cycle text goes on past
    // kPowerCycle; answer is what ShowModal returns.
    ExpectBox(const wxString& start, long buttons, int answer) : start(start), buttons(buttons), answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_TRUE(box->GetMessage().StartsWith(start)) << box->GetMessage();
        EXPECT_EQ(box->GetCaption(), "Firmware Load Error - Retry?");
        // Every flag in buttons must be set, not just one of them, so wxYES_NO | wxCANCEL fails on
        // a plain Yes/No box.
        EXPECT_EQ(box->GetMessageDialogStyle() & buttons, buttons);
        EXPECT_TRUE(box->GetMessageDialogStyle() & wxICON_ERROR);
        return answer;
    }

private:
    wxString start;
    long buttons;
    int answer;
};

const wxString kPowerCycle = "An error has occured loading the Main firmware.\n\nUsing the power switch";
const wxString kRetry = "An error has occured loading the DSP firmware.  Do you want to retry?";

class EngineQuestions : public testing::Test
{
protected:
    void SetUp() override
    {
        dialog = new upgradeDialog(nullptr);
        std::vector<CStepRow> rows = WizardSteps();
        // Only the DSP row gets the failing engine; every other row keeps the factory WizardSteps
        // gives it.
        rows[STEP_DSP].make = [] { return std::make_unique<CFailingTestEngine>(); };
        dialog->SetSteps(rows);
        dialog->setup.time.SetScale(0.05);
        dialog->Show();
        CFailingTestEngine::attempts = 0;
    }
    void TearDown() override
    {
        // Waits up to 10 s for the worker to stop before Destroy, so the dialog is not destroyed
        // while a worker is still running.
        ASSERT_TRUE(RunUntil([&] { return !dialog->IsWorkerRunning(); }, 10000));
        dialog->Destroy();
        DeletePending();
    }
    // True only once the index is reached and no worker runs, so the checks after it see the
    // step's finished state; the limit is 20 s.
    bool ArriveAt(int index)
    {
        return RunUntil([&] { return dialog->GetCurrentIndex() == index && !dialog->IsWorkerRunning(); }, 20000);
    }

    wxWeakRef<upgradeDialog> dialog;
};

// No unit at all: every attempt fails; OK retries, Cancel ends the pass on
// the summary with the failure.
TEST_F(EngineQuestions, ThePowerCycleBoxRetriesOnOkAndEndsOnCancel)
{
    dialog->setup.plan.selected[MODULE_MAIN] = true;
    dialog->setup.options.fast = true;
    dialog->setup.found.unitBuild.mainVersion = "v2.10";
    // The two expectations are used in order: the first box gets OK and the engine tries again,
    // the second gets Cancel and the pass ends on the summary.
    wxTEST_DIALOG(
        {
            dialog->GoToStep(STEP_FIRST_UPGRADE);
            EXPECT_TRUE(ArriveAt(STEP_FINISHED));
        },
        ExpectBox(kPowerCycle, wxOK | wxCANCEL, wxID_OK), ExpectBox(kPowerCycle, wxOK | wxCANCEL, wxID_CANCEL));
    EXPECT_EQ(dialog->setup.results[MODULE_MAIN], ModuleResult::Error);
    EXPECT_FALSE(dialog->setup.mainLoaded);
    const auto texts = StaticTexts(dialog->GetPage());
    // The summary page shows the failure as a static text reading exactly "Error".
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Error"), texts.end());
}

TEST_F(EngineQuestions, TheRetryBoxRetriesSkipsOrTerminates)
{
    const struct
    {
        std::vector<int> answers;
        int attempts;
    } cases[] = {{{wxID_YES, wxID_NO}, 2}, {{wxID_CANCEL}, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attempts);
        CFailingTestEngine::attempts = 0;
        dialog->setup.plan.selected[MODULE_DSP] = true;
        // Reset so the second case does not start from the Error that the first case left.
        dialog->setup.results[MODULE_DSP] = ModuleResult::None;
        auto run = [&] {
            dialog->GoToStep(STEP_FIRST_UPGRADE + 2);
            EXPECT_TRUE(ArriveAt(STEP_FINISHED));
        };
        // wxTEST_DIALOG takes a fixed list of expectations, so the number of answers decides which
        // call is made.
        if (c.answers.size() == 2)
        {
            wxTEST_DIALOG(run(), ExpectBox(kRetry, wxYES_NO | wxCANCEL, c.answers[0]),
                          ExpectBox(kRetry, wxYES_NO | wxCANCEL, c.answers[1]));
        }
        else
        {
            wxTEST_DIALOG(run(), ExpectBox(kRetry, wxYES_NO | wxCANCEL, c.answers[0]));
        }
        EXPECT_EQ(CFailingTestEngine::attempts, c.attempts);
        EXPECT_EQ(dialog->setup.results[MODULE_DSP], ModuleResult::Error);
    }
}

} // namespace
