// The finished page: what it says for each outcome of a pass, and the
// self-close after "-fast" with modules from files.
#include "DialogFixture.h"
#include "ResultPrint.h"

#include "gui/App.h"

#include <wx/stattext.h>

namespace {

// The closing line that every expectation below contains.
const char kClosing[] = "Press Previous to restart or Exit to close the program.";

// Every row is a test step except the finished row, which is the wizard's real one. So
// GoToStep(STEP_FINISHED) builds the real summary page from whatever setup the test filled in.
class Summary : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        std::vector<CStepRow> rows = TestSteps();
        rows[STEP_FINISHED] = WizardSteps()[STEP_FINISHED];
        dialog->SetSteps(rows);
    }

    // Each call goes to the finished page again, so the page is built from the setup as it stands
    // at that moment.
    std::vector<std::string> Texts()
    {
        dialog->GoToStep(STEP_FINISHED);
        return StaticTexts(dialog->GetPage());
    }

    CUpgradeSetup& setup() { return dialog->setup; }
};

TEST_F(Summary, RecoveredMainFirmwareHidesTheTable)
{
    // In boot-loader mode with the main firmware loaded, the message takes the table's place, even
    // though DSP also ended ProgramOk.
    setup().found.unitMode = UNIT_BOOT_LOADER;
    setup().mainLoaded = true;
    setup().plan.selected[MODULE_MAIN] = setup().plan.selected[MODULE_DSP] = true;
    setup().results[MODULE_MAIN] = setup().results[MODULE_DSP] = ModuleResult::ProgramOk;
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Main firmware recovered successfully.  Please "
                                                 "restart the process to load firmware for the "
                                                 "other modules.",
                                                 kClosing}));
}

TEST_F(Summary, FailedRecovery)
{
    setup().found.unitMode = UNIT_RECOVERY;
    setup().plan.selected[MODULE_MAIN] = true;
    setup().results[MODULE_MAIN] = ModuleResult::ProgramError;
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"A problem was encountered while attempting to recover the unit.", kClosing}));
}

TEST_F(Summary, NothingSelected)
{
    // With nothing selected, only the message and the closing line are shown.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"No modules were selected to load.", kClosing}));
}

TEST_F(Summary, TableListsOnlyModulesWithAResult)
{
    // Video is selected but given no result, and it gets no row: a module appears only with a
    // result.
    setup().plan.selected[MODULE_DSP] = setup().plan.selected[MODULE_VIDEO] = true;
    setup().results[MODULE_DSP] = ModuleResult::ChecksumError;
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"Summary of results:", "Module", "Result", "DSP", "Checksum Error", kClosing}));
    // The headers are bold.
    for (wxWindow* child : dialog->GetPage()->GetChildren())
    {
        auto* text = dynamic_cast<wxStaticText*>(child);
        if (text && (text->GetLabel() == "Module" || text->GetLabel() == "Result"))
        {
            EXPECT_EQ(text->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        }
    }
}

// A failed row is marked and coloured apart from "Program OK" and names the
// log line that said what failed; the page names the log and the settings
// file the main controller's upgrade left.
TEST_F(Summary, AFailedRowStandsApartAndThePageNamesTheFiles)
{
    // One failure adds the "What failed" column; the row that did not fail gets an empty cell
    // there, the "" after "Program OK".
    setup().plan.selected[MODULE_MAIN] = setup().plan.selected[MODULE_VIDEO] = true;
    setup().results[MODULE_MAIN] = ModuleResult::ProgramOk;
    setup().results[MODULE_VIDEO] = ModuleResult::ProgramError;
    setup().causes[MODULE_VIDEO] = "write error: Input/output error; programming error";
    // With the log file and settings backup set, two lines naming them follow the closing line.
    setup().logFile = "/home/tech/log.txt";
    setup().settingsBackup = "/home/tech/.local/share/qwj2-loader/settings/QWJ2004711-20261213-112246.txt";
    setup().settingsRestored = true;
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Summary of results:", "Module", "Result", "What failed", "Main", "Program OK", "", "Video",
                           "Program Error", "write error: Input/output error; programming error", kClosing,
                           "The log of this run is in /home/tech/log.txt.",
                           "The user settings read before the main controller's upgrade are in "
                           "/home/tech/.local/share/qwj2-loader/settings/QWJ2004711-20261213-112246.txt."}));
    wxWindow* page = dialog->GetPage();
    for (wxWindow* child : page->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
        {
            // Only the two result cells are checked: the failed one must be both bold and red, and
            // the OK one neither.
            const bool failed = text->GetLabel() == "Program Error";
            if (failed || text->GetLabel() == "Program OK")
            {
                EXPECT_EQ(failed, text->GetFont().GetWeight() == wxFONTWEIGHT_BOLD) << text->GetLabel();
                EXPECT_EQ(failed, text->GetForegroundColour() == *wxRED) << text->GetLabel();
            }
        }
    EXPECT_NE(page->FindWindow("resultOk"), nullptr);
    EXPECT_NE(page->FindWindow("resultFailed"), nullptr);
}

TEST_F(Summary, VideoModuleNameFollowsTheTargetBoard)
{
    for (int board : {7, 6})
    {
        setup().plan.selected[MODULE_VIDEO] = true;
        setup().results[MODULE_VIDEO] = ModuleResult::ProgramOk;
        setup().plan.targetBuild.videoBoardIndex = board;
        const auto texts = Texts();
        // Six texts: heading, two headers, the module name, its result and the closing line, so
        // the name is at index 3.
        ASSERT_EQ(texts.size(), 6u);
        EXPECT_EQ(texts[3], board == 7 ? "Video MCU" : "Video");
    }
}

TEST_F(Summary, PreviousStartsAgainFromTheFirstNeededPage)
{
    // With step 0 not needed, Previous from the finished page lands on index 1, the first needed
    // page.
    gScript[0].needed = false;
    Texts();
    Press(ID_PREV);
    EXPECT_EQ(dialog->GetCurrentIndex(), 1);
}

TEST_F(Summary, FastWithModulesFromFilesClosesByItself)
{
    setup().options.fast = true;
    Texts();
    RunFor(100);
    EXPECT_FALSE(IsGoing(dialog)) << "-fast alone keeps the page open";

    setup().options.fromFiles = true;
    Texts();
    // The close is left to the event loop; GoToStep itself returns with the dialog still alive.
    EXPECT_FALSE(IsGoing(dialog)) << "the page is shown before the close";
    ASSERT_TRUE(RunUntil([&] { return IsGoing(dialog); }));
}

// A scripted run tells its caller through the exit status whether every
// module it was given ended with "Program OK".
TEST_F(Summary, AScriptedRunsExitStatusSaysWhetherEveryModuleWasProgrammed)
{
    // Each case selects main and DSP and expects the status for their results: any result other
    // than ProgramOk, None included, gives EXIT_STATUS_MODULE_FAILED.
    const struct
    {
        const char* name;
        ModuleResult main;
        ModuleResult dsp;
        int status;
    } cases[] = {
        {"both programmed", ModuleResult::ProgramOk, ModuleResult::ProgramOk, EXIT_STATUS_OK},
        {"one failed", ModuleResult::ProgramOk, ModuleResult::ChecksumError, EXIT_STATUS_MODULE_FAILED},
        {"one never reached", ModuleResult::Error, ModuleResult::None, EXIT_STATUS_MODULE_FAILED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A weak reference is cleared when the dialog deletes itself, so the wait below never
        // touches a deleted dialog.
        wxWeakRef<upgradeDialog> run = new upgradeDialog(nullptr);
        std::vector<CStepRow> rows = TestSteps();
        rows[STEP_FINISHED] = WizardSteps()[STEP_FINISHED];
        run->SetSteps(rows);
        run->setup.options.fromFiles = run->setup.options.fast = true;
        run->setup.plan.selected[MODULE_MAIN] = run->setup.plan.selected[MODULE_DSP] = true;
        run->setup.results[MODULE_MAIN] = c.main;
        run->setup.results[MODULE_DSP] = c.dsp;
        // -1 is not a status any case expects, so a match proves that entering the finished page
        // set runStatus.
        upgradeApp::runStatus = -1;
        run->GoToStep(STEP_FINISHED);
        EXPECT_EQ(upgradeApp::runStatus, c.status);
        ASSERT_TRUE(RunUntil([&] { return IsGoing(run); }));
        DeletePending();
    }
    // runStatus is static; it is put back so later tests start from EXIT_STATUS_OK.
    upgradeApp::runStatus = EXIT_STATUS_OK;
}

} // namespace
