// Closing the wizard: which pages ask, with which text, what No keeps, and
// what happens when Exit is confirmed while a worker runs.
#include "DialogFixture.h"

#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace {

class ExpectConfirm : public wxExpectModalBase<wxMessageDialog, ExpectConfirm>
{
public:
    ExpectConfirm(const wxString& text, int answer) : text(text), answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetMessage(), text);
        EXPECT_EQ(box->GetCaption(), "Confirm Exit");
        EXPECT_TRUE(box->GetMessageDialogStyle() & wxYES_NO);
        // Enter keeps a unit that is being programmed going.
        const bool warns = text.Contains("inoperable");
        EXPECT_EQ(warns, (box->GetMessageDialogStyle() & wxNO_DEFAULT) != 0);
        return answer;
    }

private:
    wxString text;
    int answer;
};

const wxString kQuestion = "Are you sure you want to exit?";
const wxString kWarning = "\n\nExiting during the firmware loading process could leave your unit inoperable.";

using Close = DialogFixture;

TEST_F(Close, EachPageAsksAsItShould)
{
    for (int index = 0; index < STEP_COUNT; ++index)
    {
        SCOPED_TRACE(index);
        wxWeakRef<upgradeDialog> wizard = new upgradeDialog(nullptr);
        wizard->SetSteps(TestSteps());
        wizard->GoToStep(index);
        ASSERT_EQ(wizard->GetCurrentIndex(), index);
        if (index >= 2 && index <= 17)
        {
            const wxString text = index > 6 ? kQuestion + kWarning : kQuestion;
            wxTEST_DIALOG(wizard->Close(), ExpectConfirm(text, wxID_NO));
            EXPECT_FALSE(IsGoing(wizard));
            EXPECT_EQ(wizard->GetCurrentIndex(), index);
            wxTEST_DIALOG(wizard->Close(), ExpectConfirm(text, wxID_YES));
        }
        else
            EXPECT_NO_MODAL(wizard->Close());
        EXPECT_TRUE(IsGoing(wizard));
        DeletePending();
    }
}

TEST_F(Close, ExitButtonAsksAndAForcedCloseDoesNot)
{
    dialog->GoToStep(3);
    wxTEST_DIALOG(Press(ID_BUTTON2), ExpectConfirm(kQuestion, wxID_NO));
    EXPECT_FALSE(IsGoing(dialog));
    EXPECT_NO_MODAL(dialog->Close(true)); // a close that cannot be vetoed
    EXPECT_TRUE(IsGoing(dialog));
}

TEST_F(Close, ConfirmedWhileAWorkerRunsEndsTheProcessInsteadOfFreeingItsData)
{
    std::vector<int> ended;
    auto saved = upgradeDialog::endProcess;
    upgradeDialog::endProcess = [&](int status) { ended.push_back(status); };

    gScript[9].kind = StepKind::WorkerHeld;
    dialog->GoToStep(9);
    wxTEST_DIALOG(dialog->Close(), ExpectConfirm(kQuestion + kWarning, wxID_YES));
    EXPECT_EQ(ended, std::vector<int>{EXIT_STATUS_INTERRUPTED});
    EXPECT_FALSE(IsGoing(dialog)); // nothing the worker uses was freed

    upgradeDialog::endProcess = saved;
    Release();
    ASSERT_TRUE(RunUntil([&] { return dialog->GetCurrentIndex() == 10; }));
}

// The real ending, in a child process: the status tells a script the run was
// interrupted.
TEST_F(Close, ConfirmedWhileAWorkerRunsExitsWithStatus3)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    gScript[9].kind = StepKind::WorkerHeld;
    EXPECT_EXIT(
        {
            dialog->GoToStep(9);
            wxTEST_DIALOG(dialog->Close(), ExpectConfirm(kQuestion + kWarning, wxID_YES));
        },
        testing::ExitedWithCode(EXIT_STATUS_INTERRUPTED), "");
}

} // namespace
