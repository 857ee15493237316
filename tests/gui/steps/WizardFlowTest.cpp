// The COM port page, and the wizard moving through detection, not-found and
// the selection pages as a user would see it.
#include "PortFlags.h"
#include "StepsKit.h"

#include "gui/SimplePanel.h"
#include "unit/Pty.h"
#include "core/UpgradeStep.h"

#include <cerrno>

#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/stattext.h>

namespace {

using ComPortPage = WizardTest;
using Wizard = WizardTest;

// Returns the main label of the current page when that page is a SimplePanel, and an empty string
// for any other page or for none, so a Says check against a page of another kind fails instead of
// dereferencing a null pointer.
wxString PageLabel(upgradeDialog* dialog)
{
    auto* page = wxDynamicCast(dialog->GetPage(), SimplePanel);
    return page ? page->label->GetLabel() : wxString();
}

// The offered ports are sorted by plain character comparison, not by number. So "/dev/ttyS10"
// comes before "/dev/ttyS2", and "/dev/ttyACM0" comes before both. Auto Detect stays in front of
// the sorted ports and is the entry selected when the page opens.
TEST_F(ComPortPage, ListsAutoDetectThenThePortsInPlainCharacterOrder)
{
    OfferPorts(Record(), {"/dev/ttyUSB0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyACM0"});
    dialog->GoToStep(STEP_COM_PORT);

    auto* field = Find<wxComboBox>("ID_COMPORT");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Entries(field),
              (std::vector<std::string>{"Auto Detect", "/dev/ttyACM0", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0"}));
    EXPECT_EQ(field->GetSelection(), 0);
    EXPECT_EQ(Find<wxStaticText>("ID_STATICTEXT2")->GetLabel(), "COM Port");
    const wxString message = Find<wxStaticText>("ID_STATICTEXT1")->GetLabel();
    EXPECT_TRUE(Says(message, "Please make sure the QWJ2 is plugged into an AC outlet"));
    EXPECT_TRUE(Says(message, "RS232 port of the QWJ2 using a straight through serial cable."));
    EXPECT_TRUE(Button(ID_PREV)->IsEnabled());
    EXPECT_TRUE(Button(ID_NEXT)->IsEnabled());
}

// SetUp in the fixture offers an empty port list, so only the fixed first entry can appear here.
TEST_F(ComPortPage, WithoutSerialPortsOnlyAutoDetectIsOffered)
{
    dialog->GoToStep(STEP_COM_PORT);
    EXPECT_EQ(Entries(Find<wxComboBox>("ID_COMPORT")), (std::vector<std::string>{"Auto Detect"}));
}

// Each case opens the page again and then asks the step itself for Next. The step must store the
// port name and reset configChanged. With the two ports sorted behind Auto Detect, entry 2 is
// "/dev/ttyUSB1". Entry 0 (Auto Detect) stores an empty name.
TEST_F(ComPortPage, NextKeepsTheChoiceAsShownOrTypedAndClearsTheChangedFlag)
{
    OfferPorts(Record(), {"/dev/ttyUSB1", "/dev/ttyUSB0"});
    struct Case
    {
        int pick;          // list entry, or -1 to type
        const char* typed; // when typing
        const char* portName;
    };
    const Case cases[] = {
        {2, "", "/dev/ttyUSB1"},
        {-1, "/dev/MyAdapter", "/dev/MyAdapter"}, // not in the list, letter case kept
        {0, "", ""},                              // Auto Detect after an earlier choice
    };
    // A non-empty earlier name lets the Auto Detect case show that Next overwrites the stored name
    // with an empty one, rather than leaving it as it was.
    Record().found.portName = "/dev/earlier";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.portName);
        dialog->GoToStep(STEP_COM_PORT);
        auto* field = Find<wxComboBox>("ID_COMPORT");
        if (c.pick >= 0)
            field->SetSelection(c.pick);
        else
            field->SetValue(c.typed);
        // The flag is set after the page is shown, so a cleared flag below can only come from
        // Next, not from entering the page.
        Record().plan.configChanged = true;
        // The step's Next, without starting a detection on these names.
        EXPECT_EQ(dialog->GetCurrentStep()->GetNextStep(), STEP_NEXT);
        EXPECT_EQ(Record().found.portName, c.portName);
        EXPECT_FALSE(Record().plan.configChanged);
    }
}

// A pseudo-terminal whose far end never answers is a port with no unit behind it. The wizard
// enters detection with both buttons disabled, stops on the not-found page with Next still
// disabled, and Previous returns to the COM port page.
TEST_F(Wizard, NobodyAnsweringLeadsToTheNotFoundPageAndPreviousBackToTheComPortPage)
{
    CPty silent;
    dialog->GoToStep(STEP_COM_PORT);
    Find<wxComboBox>("ID_COMPORT")->SetValue(silent.GetSlavePath());
    // Press refreshes the update-UI state and asserts that the button is enabled before it
    // delivers the command event.
    Press(ID_NEXT);
    EXPECT_EQ(dialog->GetCurrentIndex(), STEP_DETECT);
    EXPECT_FALSE(Button(ID_NEXT)->IsEnabled());
    EXPECT_FALSE(Button(ID_PREV)->IsEnabled());

    ASSERT_TRUE(ArriveAt(STEP_NOT_FOUND));
    const wxString label = PageLabel(dialog);
    EXPECT_TRUE(Says(label, "No QWJ2 was found."));
    EXPECT_TRUE(Says(label, "COM port selection.  Using the power switch"));
    EXPECT_TRUE(Says(label, "Press the previous button to retry."));
    EXPECT_FALSE(Says(label, "dialout")); // the port opened
    // Whether Next is enabled is driven by update-UI events, so they are processed again before
    // the button is checked on the new page.
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(Button(ID_NEXT)->IsEnabled());

    Press(ID_PREV);
    EXPECT_EQ(dialog->GetCurrentIndex(), STEP_COM_PORT);
    // Coming back through Previous selects Auto Detect again, not the path typed before.
    EXPECT_EQ(Find<wxComboBox>("ID_COMPORT")->GetSelection(), 0);
}

// What the search met besides silence is said on the page; advice about the
// cable and the power switch only where a port did open.
TEST_F(Wizard, TheNotFoundPageSaysWhatTheSearchMet)
{
    const std::string cable = "Please double check the connection to the PC";
    struct Case
    {
        const char* what;
        // The initialiser lists, in order: the ports that could not be opened (path, system
        // message, errno), the ports that answered with a model, the ports whose connection was
        // lost, and a count. The count is 0 in every case without cable advice and 1 in every case
        // with it.
        CProbeReport probe;
        std::vector<std::string> says;
        bool cableAdvice;
    };
    // Each listed errno has its own sentence. EMFILE has none, so the page repeats the system
    // message after "could not be opened".
    const Case cases[] = {
        {"busy",
         {{{"/dev/ttyUSB0", "Device or resource busy", EBUSY}}, {}, {}, 0},
         {"/dev/ttyUSB0 is in use by another program (or by another copy of this one). Close that program, "
          "then retry."},
         false},
        {"no permission",
         {{{"/dev/ttyUSB0", "Permission denied", EACCES}}, {}, {}, 0},
         {"You do not have permission to open /dev/ttyUSB0: your user account must be a member of the "
          "\"dialout\" group (then log out and back in)."},
         false},
        {"not a serial device",
         {{{"/tmp/notes.txt", "Inappropriate ioctl for device", ENOTTY}}, {}, {}, 0},
         {"/tmp/notes.txt is not a serial port."},
         false},
        {"missing",
         {{{"/dev/ttyUSB9", "No such file or directory", ENOENT}}, {}, {}, 0},
         {"/dev/ttyUSB9 does not exist."},
         false},
        {"another reason",
         {{{"/dev/ttyUSB0", "Too many open files", EMFILE}}, {}, {}, 0},
         {"/dev/ttyUSB0 could not be opened: Too many open files."},
         false},
        {"one busy, one silent",
         {{{"/dev/ttyUSB0", "Device or resource busy", EBUSY}}, {}, {}, 1},
         {"/dev/ttyUSB0 is in use by another program"},
         true},
        {"unknown model",
         {{}, {{"/dev/ttyUSB0", "R999"}}, {}, 1},
         {"The unit on /dev/ttyUSB0 reports the model \"R999\", which this program does not support."},
         true},
        {"unit gone",
         {{}, {}, {{"/dev/ttyUSB0", "the line hung up"}}, 1},
         {"The connection to the unit on /dev/ttyUSB0 was lost (the line hung up)."},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Writing the report straight into the record and jumping to the page checks the wording
        // without running a detection.
        Record().found.probe = c.probe;
        dialog->GoToStep(STEP_NOT_FOUND);
        const wxString label = PageLabel(dialog);
        EXPECT_TRUE(Says(label, "No QWJ2 was found.")) << label;
        for (const std::string& phrase : c.says)
            EXPECT_TRUE(Says(label, phrase)) << label;
        EXPECT_EQ(Says(label, cable), c.cableAdvice) << label;
        // The dialout hint is expected only when exactly one port was refused with EACCES. It must
        // not appear for any other errno, or when several ports were unopened.
        EXPECT_EQ(Says(label, "dialout"), c.probe.unopened.size() == 1 && c.probe.unopened[0].error == EACCES);
        EXPECT_TRUE(Says(label, "Press the previous button to retry."));
    }
}

// With a port given by option, entering the COM port page goes straight on to detection with that
// path stored as the port name. Previous from the not-found page then passes the COM port page by
// as well and lands on the welcome page.
TEST_F(Wizard, APortGivenWithComPassesTheComPortPageInBothDirections)
{
    CPty silent;
    Record().options.portOption = silent.GetSlavePath();
    dialog->GoToStep(STEP_COM_PORT);
    EXPECT_EQ(dialog->GetCurrentIndex(), STEP_DETECT);
    EXPECT_EQ(Record().found.portName, silent.GetSlavePath());

    ASSERT_TRUE(ArriveAt(STEP_NOT_FOUND));
    Press(ID_PREV);
    EXPECT_EQ(dialog->GetCurrentIndex(), STEP_WELCOME);
}

// Exit confirmed while the detection holds its port: the process ends at
// once, and the next run finds the port free.
TEST_F(Wizard, ExitConfirmedDuringDetectionLeavesThePortFree)
{
    CPty silent;
    const std::string path = silent.GetSlavePath();
    Record().options.portOption = path;
    // One entry per endProcess call. The status goes in ended, and the port's exclusive flag at
    // the moment of that call goes in flags.
    std::vector<int> ended, flags;
    auto saved = upgradeDialog::endProcess;
    // The static hook is replaced so that a confirmed exit records its status and samples the
    // flag, instead of ending the test process.
    upgradeDialog::endProcess = [&](int status) {
        ended.push_back(status);
        flags.push_back(ExclusiveFlag(path));
    };

    dialog->GoToStep(STEP_COM_PORT);
    char probe = 0;
    // A zero-timeout read that returns one byte shows the detection has written its probe. Only
    // from then on is the port expected to hold its exclusive flag (1).
    ASSERT_TRUE(RunUntil([&] { return silent.Read(&probe, 1, 0) == 1; })) << "the detection never probed";
    EXPECT_EQ(ExclusiveFlag(path), 1);
    wxTEST_DIALOG(dialog->Close(), wxExpectModal<wxMessageDialog>(wxYES).Describe("exit question"));

    // The hook is restored before the checks, so later tests get the program's own way of ending
    // the process.
    upgradeDialog::endProcess = saved;
    // Exactly one call, with the interrupted status. At that moment the flag already read 0, so
    // the port was released before the process would have ended.
    EXPECT_EQ(ended, std::vector<int>{EXIT_STATUS_INTERRUPTED});
    EXPECT_EQ(flags, std::vector<int>{0});
}

TEST_F(Wizard, FindsTheUnitAndOffersItsOutOfDateModules)
{
    // A virtual R440 with this configuration word. Its reported Main version matches the image,
    // while DSP, video and Velmo report older versions than the images hold.
    vu::UnitOptions o = UnitWith("R440", "R440_HX904L_XM", "20000000");
    o.versions = {
        {"Main.Version", "v2.14"}, {"DSP.Version", "v1.03"}, {"Video.Version", "v1.08"}, {"Velmo.Version", "v3.6.1"}};
    auto unit = StartUnit(o);
    Record().options.portOption = unit->SlavePath();
    LogLines log;

    dialog->GoToStep(STEP_COM_PORT);
    auto* page = wxDynamicCast(dialog->GetPage(), SimplePanel);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text->GetLabel(), "Looking for QWJ2...");
    // The wait ends once detection leaves the page or reports Found. Only then is the pause scale
    // changed to kFastScale, so the probing itself still runs at the fixture's scale.
    ASSERT_TRUE(RunUntil([&] { return dialog->GetPage() != page || page->text->GetLabel().StartsWith("Found"); }));
    Record().time.SetPauseScale(kFastScale);
    ASSERT_TRUE(ArriveAt(STEP_HARDWARE));

    // The hardware page preselects the video board and the DSP board from what the unit reported.
    EXPECT_EQ(Find<wxChoice>("ID_VIDEO_CHOICE")->GetStringSelection(), "KD570");
    EXPECT_EQ(Find<wxChoice>("ID_DSP_CHOICE")->GetStringSelection(), "R410/R440/R450");
    Press(ID_NEXT);
    EXPECT_EQ(dialog->GetCurrentIndex(), STEP_VIDEO_OPTIONS);
    Press(ID_NEXT);
    ASSERT_EQ(dialog->GetCurrentIndex(), STEP_COMPONENTS);

    auto text = [&](const char* name) { return Find<wxStaticText>(name)->GetLabel().ToStdString(); };
    auto ticked = [&](const char* name) { return Find<wxCheckBox>(name)->GetValue(); };
    EXPECT_EQ(text("ID_MAIN_DETECTED"), "v2.14");
    EXPECT_EQ(text("ID_MAIN_LATEST"), "v2.14");
    EXPECT_FALSE(ticked("ID_MAIN_LOAD"));
    EXPECT_EQ(text("ID_DSP_DETECTED"), "v1.03");
    EXPECT_EQ(text("ID_DSP_LATEST"), "v1.04");
    EXPECT_TRUE(ticked("ID_DSP_LOAD"));
    EXPECT_EQ(text("ID_VIDEO_LATEST_1"), "v1.10");
    EXPECT_TRUE(ticked("ID_VIDEO_LOAD_1"));
    EXPECT_EQ(text("ID_VELMO_LATEST"), "v3.6.2*");
    EXPECT_TRUE(ticked("ID_VELMO_LOAD"));

    // Next writes the ticks (asked of the step, so no engine starts here).
    EXPECT_EQ(dialog->GetCurrentStep()->GetNextStep(), STEP_NEXT);
    // Indexed by module number up to MODULE_COUNT. Exactly three modules are expected to be
    // selected, matching the three ticked rows: DSP, video and Velmo.
    const bool expected[MODULE_COUNT] = {false, false, true, true, false, true, false};
    for (int module = 0; module < MODULE_COUNT; ++module)
        EXPECT_EQ(Record().plan.selected[module], expected[module]) << module;
    // The hardware page and the video option page each log the user's selection when Next is
    // pressed. Since the choices match the detected unit, no config-change line is logged.
    EXPECT_TRUE(log.Has("user selection: DSP=R410/R440/R450, Video=KD570, Tuner=XM"));
    EXPECT_TRUE(log.Has("user selection: Video Config = none"));
    EXPECT_FALSE(log.HasPrefix("hardware config changed"));
}

} // namespace

namespace {

// With "-com" the COM port page is passed by, yet it still starts a new
// pass: a change left from an earlier pass must not skip the search.
TEST_F(Wizard, PassingTheComPortPageByStartsAFreshPass)
{
    CPty silent;
    Record().options.portOption = silent.GetSlavePath();
    Record().plan.configChanged = true;
    LogLines log;
    dialog->GoToStep(STEP_COM_PORT);
    // Entering the page clears the flag even though the page is skipped. The search then still
    // runs and logs the port it selected.
    EXPECT_FALSE(Record().plan.configChanged);
    ASSERT_TRUE(ArriveAt(STEP_NOT_FOUND));
    EXPECT_TRUE(log.Has(silent.GetSlavePath() + " selected"));
}

} // namespace
