// Ctrl+Shift+L and Ctrl+Shift+V typed on the X server at the wizard's COM
// port and not-found pages, with the keys let go in the orders people and
// xdotool use: the events come through the toolkit as a person's do.
#include "StepsKit.h"
#include "TempDir.h"
#include "XKeyboard.h"

#include "gui/App.h"
#include "gui/VersionsDialog.h"
#include "unit/Pty.h"

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/log.h>

namespace {

struct Typing
{
    const char* what;
    std::vector<std::string> press, release;
    bool logShown, versionsShown;
};

// From hidden windows to hidden windows. Ctrl+L and Ctrl+Alt+Shift+V must do
// nothing, which the Ctrl+Shift+L after them shows: it finds both windows
// as they were.
const Typing kTypings[] = {
    {"Ctrl+Shift+L as xdotool types it: the modifiers let go first",
     {"Control_L", "Shift_L", "l"},
     {"Shift_L", "Control_L", "l"},
     true,
     false},
    {"Ctrl+Shift+L, the letter let go first",
     {"Control_L", "Shift_L", "l"},
     {"l", "Shift_L", "Control_L"},
     false,
     false},
    {"Ctrl+Shift+V as xdotool types it", {"Control_L", "Shift_L", "v"}, {"Shift_L", "Control_L", "v"}, false, true},
    {"Ctrl+Shift+V, the letter let go first",
     {"Shift_L", "Control_L", "v"},
     {"v", "Control_L", "Shift_L"},
     false,
     false},
    {"Ctrl+L", {"Control_L", "l"}, {"l", "Control_L"}, false, false},
    {"Ctrl+Alt+Shift+V", {"Control_L", "Alt_L", "Shift_L", "v"}, {"v", "Shift_L", "Alt_L", "Control_L"}, false, false},
    {"Ctrl+Shift+L after them", {"Control_L", "Shift_L", "l"}, {"Control_L", "Shift_L", "l"}, true, false},
    {"Ctrl+Shift+L once more", {"Control_L", "Shift_L", "l"}, {"Shift_L", "l", "Control_L"}, false, false},
};

class ShortcutKeys : public WizardTest
{
protected:
    void SetUp() override
    {
        previous = wxLog::GetActiveTarget();
        WizardTest::SetUp();
        ASSERT_TRUE(keyboard.IsOk()) << keyboard.GetError();
        app().InstallLog(dir.File("log.txt"), dialog);
        app().versionsWindow = CreateVersionsDialog(dialog);
    }

    void TearDown() override
    {
        app().versionsWindow = nullptr; // goes with the wizard
        app().ShutDownLog();
        wxLog::SetActiveTarget(previous);
        WizardTest::TearDown();
    }

    static upgradeApp& app() { return wxGetApp(); }

    // Waits until the wizard is on the screen and has the display's keyboard
    // focus, giving it the focus (there is no window manager to do it).
    bool FocusWizard()
    {
        const std::string title = dialog->GetTitle().utf8_string();
        return RunUntil([&] {
            const unsigned long window = keyboard.FindTopLevel(title);
            if (!window)
                return false;
            if (!keyboard.HasFocus(window))
            {
                keyboard.Focus(window);
                return false;
            }
            return dialog->IsActive(); // the toolkit has seen the focus come
        });
    }

    // Types each chord at the page and waits until both windows stand as
    // the chord leaves them.
    void TypeAll()
    {
        wxWindow* logFrame = app().logWindow->GetFrame();
        wxWindow* versions = app().versionsWindow;
        for (const Typing& t : kTypings)
        {
            SCOPED_TRACE(t.what);
            ASSERT_TRUE(FocusWizard()) << "the wizard never had the keyboard focus";
            ASSERT_TRUE(keyboard.Chord(t.press, t.release)) << keyboard.GetError();
            ASSERT_TRUE(RunUntil([&] {
                return logFrame->IsShown() == t.logShown && versions->IsShown() == t.versionsShown;
            })) << "log window shown: "
                << logFrame->IsShown() << ", versions window shown: " << versions->IsShown();
        }
    }

    TempDir dir;
    CXKeyboard keyboard;
    wxLog* previous = nullptr;
};

TEST_F(ShortcutKeys, ToggleTheWindowsOnTheComPortAndNotFoundPages)
{
    CPty silent;
    ASSERT_TRUE(silent.IsOk()) << silent.GetError();
    dialog->GoToStep(STEP_COM_PORT);
    auto* field = Find<wxComboBox>("ID_COMPORT");
    ASSERT_NE(field, nullptr);
    field->SetValue(silent.GetSlavePath());
    {
        SCOPED_TRACE("COM port page, the port's field focused");
        field->SetFocus();
        ASSERT_TRUE(FocusWizard());
        EXPECT_EQ(wxWindow::FindFocus(), field);
        ASSERT_NO_FATAL_FAILURE(TypeAll());
        EXPECT_EQ(field->GetValue(), silent.GetSlavePath()) << "a chord reached the field";
    }

    Press(ID_NEXT);
    ASSERT_TRUE(ArriveAt(STEP_NOT_FOUND));
    {
        SCOPED_TRACE("not-found page");
        ASSERT_NO_FATAL_FAILURE(TypeAll());
    }
}

} // namespace
