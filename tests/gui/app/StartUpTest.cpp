// Start-up as the program runs it: the log's first lines, the help window
// and the agreement, and the exit status when start-up ends the program.
#include "GuiTest.h"
#include "TempDir.h"
#include "TestSteps.h"

#include "gui/App.h"
#include "gui/UpgradeDialog.h"
#include "gui/WizardSteps.h"

#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Fixture for calls to the application's OnInit. gtest builds a fresh fixture per test, so each
// test gets its own temporary directory as the working directory. TearDown undoes the global state
// OnInit can leave: the log target, top-level windows, the steps table and the app's window
// pointers.
class StartUp : public testing::Test
{
protected:
    void SetUp() override
    {
        // The script is reset so every test step is needed and plain, whatever an earlier test
        // left in the shared gScript.
        ResetScript();
        // OnInit installs the program's own log target. The test program's target is saved here so
        // TearDown can put it back.
        previous = wxLog::GetActiveTarget();
        oldDirectory = wxGetCwd();
        // Without -log-dir the log is written in the working directory. That is why Log() reads
        // log.txt from dir, and it keeps each test's log apart.
        wxSetWorkingDirectory(dir.path.string());
        std::vector<CStepRow> rows = TestSteps();
        // Only the first row is a real wizard row, the welcome step, so the agreement and welcome
        // page behave as in the program while every later page stays scripted.
        rows[0] = WizardSteps()[STEP_WELCOME];
        app().steps = rows;
        // startFailure is static and outlives a test; it is reset so each test sees only what its
        // own OnInit set.
        upgradeApp::startFailure = EXIT_STATUS_OK;
    }

    void TearDown() override
    {
        app().ShutDownLog();
        if (wxWindow* top = app().GetTopWindow())
        {
            // The app's top-window pointer is cleared before the window is destroyed, so the app
            // never points at a window being deleted.
            app().SetTopWindow(nullptr);
            top->Destroy();
        }
        // Windows of a start-up that failed are left to the library's clean-up
        // in the program; here they go at once.
        for (wxWindow* window : wxTopLevelWindows)
            if (!IsGoing(window))
                window->Destroy();
        // Destroy on a top-level window only schedules its deletion, so the pending deletions are
        // carried out here, before the next test.
        DeletePending();
        app().steps.clear();
        // The versions window went with the windows destroyed above; clearing the pointer keeps it
        // from dangling into the next test.
        app().versionsWindow = nullptr;
        wxSetWorkingDirectory(oldDirectory);
        wxLog::SetActiveTarget(previous);
    }

    static upgradeApp& app() { return wxGetApp(); }

    // pointers holds raw pointers into the strings in arguments. The fixture keeps both for the
    // whole test, and arguments must not change after pointers is built.
    void SetArguments(std::vector<std::wstring> args)
    {
        arguments = std::move(args);
        pointers.clear();
        for (std::wstring& a : arguments)
            pointers.push_back(a.data());
        app().argc = int(pointers.size());
        app().argv.Init(app().argc, pointers.data());
    }

    std::string Log() const { return dir.Read("log.txt"); }

    TempDir dir;
    wxLog* previous = nullptr;
    wxString oldDirectory;
    std::vector<std::wstring> arguments;
    std::vector<wchar_t*> pointers;
};

TEST_F(StartUp, WrongOptionShowsHelpLogsAndEndsWithStatus1)
{
    SetArguments({L"/opt/qwj2/qwj2-loader", L"-h"});
    // started begins true so that a false afterwards can only come from OnInit.
    bool started = true;
    wxTEST_DIALOG(started = app().OnInit(), wxExpectAny(wxID_OK).Describe("help window"));
    EXPECT_FALSE(started);
    EXPECT_EQ(upgradeApp::startFailure, EXIT_STATUS_COMMAND_LINE);
    const std::string log = Log();
    // Even a start-up that ends at the command line has written both first log lines: argv[0] as
    // given, then the whole command line joined by spaces.
    EXPECT_NE(log.find("]: program start: /opt/qwj2/qwj2-loader"), std::string::npos) << log;
    EXPECT_NE(log.find("]: command line: /opt/qwj2/qwj2-loader -h\n"), std::string::npos) << log;
}

TEST_F(StartUp, DeclinedAgreementEndsWithStatus2)
{
    SetArguments({L"qwj2-loader"});
    bool started = true;
    wxTEST_DIALOG(started = app().OnInit(), wxExpectAny(wxID_CANCEL).Describe("agreement"));
    EXPECT_FALSE(started);
    EXPECT_EQ(upgradeApp::startFailure, EXIT_STATUS_DECLINED);
    EXPECT_NE(Log().find("]: agreement declined\n"), std::string::npos);
}

TEST_F(StartUp, AcceptedAgreementShowsTheWelcomePage)
{
    SetArguments({L"qwj2-loader"});
    // started begins false here so that only OnInit can make it true.
    bool started = false;
    wxTEST_DIALOG(started = app().OnInit(), wxExpectAny(wxID_OK).Describe("agreement"));
    ASSERT_TRUE(started);
    auto* wizard = dynamic_cast<upgradeDialog*>(app().GetTopWindow());
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->IsShown());
    EXPECT_EQ(wizard->GetCurrentIndex(), 0);
    EXPECT_TRUE(wizard->GetIcons().GetIconCount() >= 7);
}

TEST_F(StartUp, ModulesFromFilesNeverShowTheAgreement)
{
    const std::string image = dir.Write("hx904.bin", std::string(524288, '\x33'));
    SetArguments({L"qwj2-loader", L"-kd510", wxString(image).ToStdWstring()});
    bool started = false;
    // With module files given on the command line no modal window opens at all, the agreement
    // included.
    EXPECT_NO_MODAL(started = app().OnInit()); // no modal window at all
    ASSERT_TRUE(started);
    auto* wizard = dynamic_cast<upgradeDialog*>(app().GetTopWindow());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->GetCurrentIndex(), 1); // the welcome page passed by
}

// "-log-dir": the log goes to that folder, made private to the user, and not
// to the working directory; the log window names the file.
TEST_F(StartUp, LogDirOptionMovesTheLogAndTheLogWindowSaysWhere)
{
    const std::string image = dir.Write("hx904.bin", std::string(524288, '\x33'));
    SetArguments({L"qwj2-loader", L"-log-dir", L"state/qwj2-loader", L"-kd510", wxString(image).ToStdWstring()});
    bool started = false;
    EXPECT_NO_MODAL(started = app().OnInit());
    ASSERT_TRUE(started);

    // folder is the absolute path in the temporary directory, while the command line passed the
    // relative one.
    const std::string folder = dir.File("state/qwj2-loader");
    EXPECT_FALSE(std::filesystem::exists(dir.File("log.txt")));
    // owner_all is read, write and execute for the owner only, with nothing for group or others.
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    const std::string log = dir.Read("state/qwj2-loader/log.txt");
    // The command line is logged as typed, with the relative folder.
    EXPECT_NE(log.find("]: command line: qwj2-loader -log-dir state/qwj2-loader -kd510 "), std::string::npos) << log;
    // The status bar names the absolute path, not the relative one given on the command line.
    EXPECT_EQ(app().logWindow->GetFrame()->GetStatusBar()->GetStatusText(), "Log file: " + folder + "/log.txt");
}

} // namespace
