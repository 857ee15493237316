// The component page: rows by hardware, ticks by version comparison, what
// Next writes, the skip to the main controller when the word changed, and
// the page that stops a run for which no main firmware exists.
#include "Selected.h"
#include "StepsKit.h"

#include "gui/SimplePanel.h"
#include "core/UpgradeStep.h"
#include "gui/WizardSteps.h"

#include <wx/checkbox.h>
#include <wx/stattext.h>

// Stands in for every upgrade step here: the tests see where the wizard
// goes, and nothing is programmed.
class CStepsTestUpgradeStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow* parent) override
    {
        auto* page = new SimplePanel(parent);
        page->label->SetLabel("upgrade step");
        return page;
    }
};

namespace {

class ComponentPage : public WizardTest
{
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        std::vector<CStepRow> rows = WizardSteps();
        for (int i = STEP_FIRST_UPGRADE; i <= STEP_LAST_UPGRADE; ++i)
            rows[i].make = [] { return std::make_unique<CStepsTestUpgradeStep>(); };
        dialog->SetSteps(rows);
    }

    std::string Text(const char* name) { return Find<wxStaticText>(name)->GetLabel().ToStdString(); }
    bool Shown(const char* name) { return dialog->GetPage()->FindWindow(name)->IsShown(); }
    bool Ticked(const char* name) { return Find<wxCheckBox>(name)->GetValue(); }
};

TEST_F(ComponentPage, TicksOnlyWhatIsOlderOrCannotBeCompared)
{
    struct Case
    {
        const char* build;
        const char* dspVersion; // decides the R410's board: "a" the Multi board (v1.05a)
        int dspBoard;           // chosen on the hardware page; -1: as detected
        const char* mainVersion;
        bool mainTicked;
        bool dspTicked;
    };
    const Case cases[] = {
        {"R430_HX21_XM", "v1.04", -1, "v2.14", false, false}, // the same as the program's
        {"R430_HX21_XM", "v1.03", -1, "v2.13", true, true},   // older
        {"R430_HX21_XM", "v1.05", -1, "v2.15", false, false}, // newer
        {"R430_HX21_XM", "v1.04", -1, "", true, false},       // none reported
        {"R410_HX21_XM", "v1.05a", -1, "v2.14 beta 3", true, false},
        {"R410_HX21_XM", "v1.05", 3, "V2.14", false, true}, // v1.05 against v1.05a: the letters differ
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.build << " " << c.dspVersion << " " << c.mainVersion);
        AsDetected(Record(), c.build, "00000000", c.dspVersion);
        Record().found.unitBuild.mainVersion = c.mainVersion;
        if (c.dspBoard >= 0)
            Record().plan.targetBuild.SetDSPBoard(c.dspBoard);
        dialog->GoToStep(STEP_COMPONENTS);
        ASSERT_EQ(dialog->GetCurrentIndex(), STEP_COMPONENTS);
        EXPECT_EQ(Text("ID_MAIN_DETECTED"), c.mainVersion);
        EXPECT_EQ(Text("ID_MAIN_LATEST"), "v2.14");
        EXPECT_EQ(Ticked("ID_MAIN_LOAD"), c.mainTicked);
        EXPECT_EQ(Text("ID_DSP_DETECTED"), c.dspVersion);
        EXPECT_EQ(Ticked("ID_DSP_LOAD"), c.dspTicked);
    }
}

TEST_F(ComponentPage, RowsFollowTheVideoBoard)
{
    struct Case
    {
        const char* build;
        const char* config;
        const char* video1; // name of the first video row, "" when hidden
        bool video2;
        bool velmo;
    };
    const Case cases[] = {
        {"R430_QWJ1_XM", "00000000", "", false, false},  // built-in board 0
        {"R440_HX21_DAB", "00000000", "", false, false}, // built-in board 1
        {"R440_HX904_XM", "00000000", "Video", false, false},
        {"R440_HX904L_XM", "00000000", "Video", false, false}, // KD550
        {"R440_VXP_XM", "00000000", "Video MCU", true, false},
        {"R440_HX904L_XM", "30000000", "Video", false, true}, // KD530
        {"R440_HX904L_XM", "20000000", "Video", false, true}, // KD570
        {"R440_HX904L_XM", "50000000", "Video", false, true}, // KD580
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.build << " " << c.config);
        AsDetected(Record(), c.build, c.config);
        dialog->GoToStep(STEP_COMPONENTS);
        ASSERT_EQ(dialog->GetCurrentIndex(), STEP_COMPONENTS);
        const bool video1 = *c.video1 != 0;
        EXPECT_EQ(Shown("ID_VIDEO_NAME_1"), video1);
        EXPECT_EQ(Shown("ID_VIDEO_LOAD_1"), video1);
        if (video1)
        {
            EXPECT_EQ(Text("ID_VIDEO_NAME_1"), c.video1);
        }
        EXPECT_EQ(Shown("ID_VIDEO_NAME_2"), c.video2);
        EXPECT_EQ(Shown("ID_STATICTEXT17"), c.video2);
        EXPECT_EQ(Shown("ID_VELMO_NAME"), c.velmo);
        EXPECT_EQ(Shown("ID_STATICTEXT2"), c.velmo); // the footnote goes with the row
        if (c.velmo)
        {
            EXPECT_EQ(Text("ID_VELMO_LATEST"), "v3.6.2*");
            EXPECT_TRUE(Says(Find<wxStaticText>("ID_STATICTEXT2")->GetLabel(),
                             "*To perform a Velmo/OSD upgrade you must have a Velmo USB stick image"));
        }
        for (const char* never : {"ID_LCD_NAME", "ID_LCD_LOAD", "ID_UART_NAME", "ID_UART_LOAD"})
            EXPECT_FALSE(Shown(never)) << never;
        EXPECT_TRUE(Shown("ID_MAIN_LOAD"));
        EXPECT_TRUE(Shown("ID_DSP_LOAD"));

        // Hidden rows never count as chosen, ticked or not.
        for (const char* box : {"ID_LCD_LOAD", "ID_VIDEO_LOAD_1", "ID_VIDEO_LOAD_2", "ID_VELMO_LOAD", "ID_UART_LOAD"})
            Find<wxCheckBox>(box)->SetValue(true);
        dialog->GetCurrentStep()->GetNextStep();
        EXPECT_FALSE(Record().plan.selected[MODULE_LCD]);
        EXPECT_EQ(Record().plan.selected[MODULE_VIDEO], video1);
        EXPECT_EQ(Record().plan.selected[MODULE_VXP], c.video2);
        EXPECT_EQ(Record().plan.selected[MODULE_VELMO], c.velmo);
        EXPECT_FALSE(Record().plan.selected[MODULE_UART]);
    }
}

TEST_F(ComponentPage, TheKD560sTwoProcessorsAreChosenSeparately)
{
    AsDetected(Record(), "R430_VXP_XM");
    Record().found.unitBuild.videoMcuVersion = "v1.06";
    Record().found.unitBuild.videoVxpVersion = "v0.99";
    dialog->GoToStep(STEP_COMPONENTS);
    EXPECT_EQ(Text("ID_VIDEO_LATEST_1"), "v1.06");
    EXPECT_FALSE(Ticked("ID_VIDEO_LOAD_1"));
    EXPECT_EQ(Text("ID_STATICTEXT17"), "v1.00");
    EXPECT_TRUE(Ticked("ID_VIDEO_LOAD_2"));
    Find<wxCheckBox>("ID_MAIN_LOAD")->SetValue(false);
    Find<wxCheckBox>("ID_DSP_LOAD")->SetValue(false);
    dialog->GetCurrentStep()->GetNextStep();
    const bool expected[MODULE_COUNT] = {false, false, false, false, true, false, false};
    for (int module = 0; module < MODULE_COUNT; ++module)
        EXPECT_EQ(Record().plan.selected[module], expected[module]) << module;
}

TEST_F(ComponentPage, NothingTickedLeavesNothingSelected)
{
    AsDetected(Record(), "R440_HX904L_XM", "20000000");
    Record().plan.selected[MODULE_UART] = true; // from an earlier pass
    dialog->GoToStep(STEP_COMPONENTS);
    for (const char* box : {"ID_MAIN_LOAD", "ID_DSP_LOAD", "ID_VIDEO_LOAD_1", "ID_VELMO_LOAD"})
        Find<wxCheckBox>(box)->SetValue(false);
    dialog->GetCurrentStep()->GetNextStep();
    for (int module = 0; module < MODULE_COUNT; ++module)
        EXPECT_FALSE(Record().plan.selected[module]) << module;
}

TEST_F(ComponentPage, AChangedWordSkipsThePageForTheMainController)
{
    AsDetected(Record(), "R440_HX904L_XM", "00000100");    // KD550 with its analog board
    Record().plan.targetBuild.hardwareConfig = 0x20000000; // chosen: KD570, no options
    LogLines log;
    dialog->GoToStep(STEP_COMPONENTS);
    EXPECT_EQ(dialog->GetCurrentIndex(), STEP_FIRST_UPGRADE);
    EXPECT_TRUE(Record().plan.configChanged);
    EXPECT_TRUE(log.Has("hardware config changed 00000100 -> 20000000"));
    for (bool s : Record().plan.selected)
        EXPECT_FALSE(s);
}

TEST_F(ComponentPage, AUnitInItsBootLoaderOrInRecoveryGoesStraightOn)
{
    for (int mode : {UNIT_BOOT_LOADER, UNIT_RECOVERY})
    {
        AsDetected(Record(), "R440_HX21_XM");
        Record().found.unitMode = mode;
        dialog->GoToStep(STEP_WELCOME); // so that the step is approached going forward
        dialog->GoToStep(STEP_COMPONENTS);
        EXPECT_EQ(dialog->GetCurrentIndex(), STEP_FIRST_UPGRADE) << mode;
        // Nothing to compare: the versions stay empty.
        EXPECT_EQ(Record().plan.targetBuild.mainVersion, "");
    }
}

// Without a main image the engine would program an earlier pass's choice
// or nothing: the page says so and keeps the user on the selection pages.
TEST_F(ComponentPage, WithoutMainFirmwareForTheTargetTheRunGoesNoFurther)
{
    struct Case
    {
        int unitMode;
        const char* build; // the target's; no main image has it
        const char* says;
        const char* advice;
        int previous; // where Previous leads
    };
    const Case cases[] = {
        {UNIT_NORMAL, "R420_HX904_XM",
         "no main controller firmware for the hardware selected (build \"R420_HX904_XM\")",
         "Press Previous to check the hardware selection.", STEP_HARDWARE},
        // Recovery firmware with a build string nobody can read.
        {UNIT_RECOVERY, "", "The unit did not report which hardware it has", "Press Previous to try again.",
         STEP_COM_PORT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unitMode);
        Record().images.mcuImage.SelectBuild("R430_HX21_XM"); // an earlier pass's choice
        AsDetected(Record(), "R430_HX21_XM");
        Record().found.unitMode = c.unitMode;
        Record().plan.targetBuild.build = c.build;
        LogLines log;
        dialog->GoToStep(STEP_COMPONENTS);
        ASSERT_EQ(dialog->GetCurrentIndex(), STEP_COMPONENTS);
        EXPECT_TRUE(log.Has(std::string("no main firmware for build ") + c.build));
        const wxString message = Find<wxStaticText>("ID_STATICTEXT1")->GetLabel();
        EXPECT_TRUE(Says(message, c.says)) << message;
        EXPECT_TRUE(Says(message, c.advice)) << message;
        for (const char* hidden : {"ID_STATICTEXT11", "ID_MAIN_LOAD", "ID_DSP_LOAD", "ID_STATICTEXT2"})
            EXPECT_FALSE(Shown(hidden)) << hidden;
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_FALSE(Button(ID_NEXT)->IsEnabled());
        EXPECT_FALSE(Record().plan.configChanged);
        Press(ID_PREV);
        EXPECT_EQ(dialog->GetCurrentIndex(), c.previous);
    }
}

} // namespace
