// The log: line format, the break between runs, error boxes, lines from
// workers, and the two hidden shortcuts.
#include "GuiTest.h"
#include "TempDir.h"

#include "gui/App.h"
#include "gui/MyLog.h"
#include "gui/VersionsDialog.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/thread.h>

#include <gtest/gtest.h>

#include <regex>

namespace {

class Log : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved so TearDown can restore the log target once ShutDownLog has removed the app's.
        previous = wxLog::GetActiveTarget();
        owner = new wxDialog(nullptr, wxID_ANY, "owner");
    }
    void TearDown() override
    {
        app().ShutDownLog();
        wxLog::SetActiveTarget(previous);
        owner->Destroy();
        DeletePending();
    }

    static upgradeApp& app() { return wxGetApp(); }

    // Splits the log file at each '\n' and keeps empty lines, so the blank line between runs
    // shows; a last line without '\n' fails the test.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        std::string text = dir.Read("log.txt"), line;
        for (char ch : text)
        {
            if (ch == '\n')
            {
                lines.push_back(line);
                line.clear();
            }
            else
                line += ch;
        }
        EXPECT_TRUE(line.empty()) << "last line not ended";
        return lines;
    }

    TempDir dir;
    wxLog* previous = nullptr;
    wxDialog* owner = nullptr;
};

// A line is "[YYYY-MM-DD HH:MM:SS]: " followed by the message, which is captured.
const std::regex kLine(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]: (.*))");

std::string Text(const std::string& line)
{
    std::smatch m;
    // A line that does not match comes back wrapped in a marker, so the failure shows the raw
    // line.
    return std::regex_match(line, m, kLine) ? m[1].str() : "<bad line: " + line + ">";
}

TEST_F(Log, OneStampedLinePerMessageAndABreakBetweenRuns)
{
    app().InstallLog(dir.File("log.txt"), owner);
    wxLogMessage("program start: %s", "qwj2-loader");
    wxLogWarning("low battery");
    // Debug messages do not go to the file, which is why only two lines are expected.
    wxLogDebug("not in the file");
    // Read while the log is still installed, so both lines must already be written.
    ASSERT_EQ(Lines().size(), 2u) << "written at once, without a flush";
    app().ShutDownLog();

    app().InstallLog(dir.File("log.txt"), owner);
    wxLogMessage("second run");
    app().ShutDownLog();

    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Text(lines[0]), "program start: qwj2-loader");
    EXPECT_EQ(Text(lines[1]), "Warning: low battery");
    // The empty line written when the second run starts separates the runs.
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(Text(lines[3]), "second run");
}

TEST_F(Log, ErrorIsWrittenThenShownInAnErrorBox)
{
    app().InstallLog(dir.File("log.txt"), owner);
    class ExpectError : public wxExpectModalBase<wxMessageDialog, ExpectError>
    {
    protected:
        int OnInvoked(wxMessageDialog* box) const override
        {
            EXPECT_EQ(box->GetCaption(), "Error");
            EXPECT_EQ(box->GetMessage(), "cannot do that");
            EXPECT_TRUE(box->GetMessageDialogStyle() & wxICON_ERROR);
            return wxID_OK;
        }
    };
    // The box is answered inside wxTEST_DIALOG, and the file is read only after that, to show the
    // line was written as well as shown.
    wxTEST_DIALOG(wxLogError("cannot do that"), ExpectError());
    EXPECT_EQ(Text(Lines().at(0)), "Error: cannot do that");
}

TEST_F(Log, WorkerLinesReachTheFileAndTheWindow)
{
    app().InstallLog(dir.File("log.txt"), owner);
    class Worker : public wxThread
    {
    public:
        Worker() : wxThread(wxTHREAD_JOINABLE) {}
        ExitCode Entry() override
        {
            wxLogMessage("from a worker");
            return 0;
        }
    } worker;
    ASSERT_EQ(worker.Run(), wxTHREAD_NO_ERROR);
    // Joined first, so the worker's message is already waiting when the loop starts flushing it.
    worker.Wait(wxTHREAD_WAIT_BLOCK);
    ASSERT_TRUE(RunUntil([&] {
        // wxWidgets holds messages logged outside the main thread until they are flushed from it,
        // so each round flushes before the file is read.
        wxLog::FlushActive();
        return !Lines().empty();
    }));
    EXPECT_EQ(Text(Lines().at(0)), "from a worker");
}

// The log window names the file it writes, or says that it could not.
TEST_F(Log, LogWindowNamesItsFile)
{
    const struct
    {
        std::string path;
        std::string status;
    } cases[] = {
        {dir.File("log.txt"), "Log file: " + dir.File("log.txt")},
        {dir.File("absent/log.txt"), dir.File("absent/log.txt") + " could not be opened; the log goes to the standard "
                                                                  "error stream."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        {
            // Scoped to these braces, so it hides only the library's message about the failed open
            // and nothing logged after it.
            wxLogNull quiet; // the library's own "can't open" line
            app().InstallLog(c.path, owner);
        }
        wxStatusBar* status = app().logWindow->GetFrame()->GetStatusBar();
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->GetStatusText(), c.status);
        app().ShutDownLog();
    }
}

// Builds a key event with the given modifiers; alt is off unless asked for.
wxKeyEvent Key(wxEventType type, int code, bool control, bool shift, bool alt = false)
{
    wxKeyEvent key(type);
    key.m_keyCode = code;
    key.SetControlDown(control);
    key.SetShiftDown(shift);
    key.SetAltDown(alt);
    return key;
}

// The press with exactly Ctrl and Shift decides; the letter's release acts,
// whatever is still held then (the modifiers often go first). Real key
// events on the wizard's pages: tests/steps/keys.
TEST_F(Log, ShortcutsToggleTheLogAndVersionsWindows)
{
    app().InstallLog(dir.File("log.txt"), owner);
    app().versionsWindow = CreateVersionsDialog(owner);
    wxWindow* logFrame = app().logWindow->GetFrame();
    wxWindow* versions = app().versionsWindow;
    ASSERT_FALSE(logFrame->IsShown());
    ASSERT_FALSE(versions->IsShown());

    struct
    {
        const char* what;
        wxKeyEvent key;
        int result;
        bool logShown, versionsShown;
    } steps[] = {
        {"L pressed with Ctrl+Shift", Key(wxEVT_CHAR_HOOK, 'L', true, true), 1, false, false},
        {"released after Ctrl and Shift", Key(wxEVT_KEY_UP, 'L', false, false), 1, true, false},
        {"V pressed with Ctrl+Shift", Key(wxEVT_KEY_DOWN, 'V', true, true), 1, true, false},
        {"released with them held", Key(wxEVT_KEY_UP, 'V', true, true), 1, true, true},
        {"Ctrl+L", Key(wxEVT_KEY_DOWN, 'L', true, false), -1, true, true},
        {"its release", Key(wxEVT_KEY_UP, 'L', true, true), -1, true, true},
        {"Ctrl+Alt+Shift+L", Key(wxEVT_KEY_DOWN, 'L', true, true, true), -1, true, true},
        {"its release", Key(wxEVT_KEY_UP, 'L', true, true), -1, true, true},
        {"Ctrl+Shift+L", Key(wxEVT_KEY_DOWN, 'L', true, true), 1, true, true},
        {"another key pressed before L is released", Key(wxEVT_KEY_DOWN, 'X', true, true), -1, true, true},
        {"L released", Key(wxEVT_KEY_UP, 'L', true, true), -1, true, true},
        {"Ctrl+Shift+L", Key(wxEVT_CHAR_HOOK, 'L', true, true), 1, true, true},
        {"repeating", Key(wxEVT_CHAR_HOOK, 'L', true, true), 1, true, true},
        {"repeating", Key(wxEVT_KEY_DOWN, 'L', true, true), 1, true, true},
        {"one release, one toggle", Key(wxEVT_KEY_UP, 'L', true, true), 1, false, true},
        {"Ctrl+Shift+V", Key(wxEVT_CHAR_HOOK, 'V', true, true), 1, false, true},
        {"released", Key(wxEVT_KEY_UP, 'V', false, true), 1, false, false},
        {"Ctrl+Shift+K", Key(wxEVT_CHAR_HOOK, 'K', true, true), -1, false, false},
    };
    for (auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Each step is checked right after its event, so a toggle must happen on the release
        // itself and never on the press.
        EXPECT_EQ(app().FilterEvent(step.key), step.result);
        EXPECT_EQ(logFrame->IsShown(), step.logShown);
        EXPECT_EQ(versions->IsShown(), step.versionsShown);
    }
    // The versions window is shown modeless.
    EXPECT_FALSE(static_cast<wxDialog*>(versions)->IsModal());
    // Cleared so the app keeps no pointer to a window made for owner, which TearDown destroys.
    app().versionsWindow = nullptr;
}

} // namespace
