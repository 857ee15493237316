// The hardware page: what it offers for the unit found, what Next writes
// into the target, and the model row for a unit in its boot loader.
#include "Selected.h"
#include "StepsKit.h"

#include "core/UpgradeStep.h"
#include "gui/WizardSteps.h"

#include <wx/choice.h>
#include <wx/stattext.h>

namespace {

using HardwarePage = WizardTest;

// Returns the number stored with each entry, not its position: the choice keeps an int in each
// entry's pointer-sized client data, so it is cast back through intptr_t. In the R430 test the
// five DSP entries sit at positions 0 to 4 yet carry 1, 3, 4, 5 and 6. An empty choice gives an
// empty vector.
std::vector<int> Indices(const wxChoice* choice)
{
    std::vector<int> indices;
    for (unsigned i = 0; i < choice->GetCount(); ++i)
        indices.push_back(static_cast<int>(reinterpret_cast<intptr_t>(choice->GetClientData(i))));
    return indices;
}

TEST_F(HardwarePage, ShowsAnR430sBoardsWithItsOwnSelected)
{
    AsDetected(Record(), "R430_HX904_XM");
    dialog->GoToStep(STEP_HARDWARE);
    ASSERT_EQ(dialog->GetCurrentIndex(), STEP_HARDWARE);

    auto* dsp = Find<wxChoice>("ID_DSP_CHOICE");
    auto* video = Find<wxChoice>("ID_VIDEO_CHOICE");
    auto* tuner = Find<wxChoice>("ID_TUNER_CHOICE");
    EXPECT_EQ(Entries(dsp), (std::vector<std::string>{"R430", "R410/R440/R450 Multi", "DX710", "DX720", "DX730"}));
    // The stored numbers skip 0 and 2, so any code that maps a DSP entry to its board has to read
    // the client data; the selection index alone would give the wrong board.
    EXPECT_EQ(Indices(dsp), (std::vector<int>{1, 3, 4, 5, 6}));
    EXPECT_EQ(dsp->GetStringSelection(), "R430");
    EXPECT_EQ(video->GetCount(), 10u);
    EXPECT_EQ(video->GetStringSelection(), "KD510");
    EXPECT_EQ(Entries(tuner), (std::vector<std::string>{"XM", "DAB"}));
    EXPECT_EQ(tuner->GetStringSelection(), "XM");
    EXPECT_EQ(Find<wxStaticText>("ID_DSP_TEXT")->GetLabel(), "DSP Board");
    EXPECT_EQ(Find<wxStaticText>("ID_VIDEO_TEXT")->GetLabel(), "Video Board");
    EXPECT_EQ(Find<wxStaticText>("ID_TUNER_TEXT")->GetLabel(), "Digital Tuner");
    // The model row appears only for a unit in its boot loader (see the boot-loader test below); a
    // detected R430 shows just the DSP, video and tuner rows.
    for (const char* hidden : {"ID_MODEL_TEXT", "ID_MODEL_CHOICE", "ID_REVISION_TEXT", "ID_REVISION_CHOICE",
                               "ID_AUDIO_TEXT", "ID_AUDIO_CHOICE"})
        EXPECT_FALSE(dialog->GetPage()->FindWindow(hidden)->IsShown()) << hidden;
    EXPECT_TRUE(
        Says(Find<wxStaticText>("ID_STATICTEXT1")->GetLabel(), "hardware components of your R430 are selected below"));

    // LogLines is created after the page is shown, so it catches only what Next writes; the
    // expected vector allows exactly one line.
    LogLines log;
    EXPECT_EQ(dialog->GetCurrentStep()->GetNextStep(), STEP_NEXT);
    EXPECT_FALSE(Record().plan.configChanged);
    EXPECT_EQ(Record().plan.targetBuild.build, "R430_HX904_XM");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"user selection: DSP=R430, Video=KD510, Tuner=XM"}));
}

// A unit that did not report its build string or its word: what the page
// preselects is a guess, and the page says so.
TEST_F(HardwarePage, AGuessIsShownAsOne)
{
    // Each pass checks both wordings, so each message must appear in one pass and be absent in the
    // other.
    for (bool guessed : {false, true})
    {
        SCOPED_TRACE(guessed ? "guessed" : "reported");
        AsDetected(Record(), "R430_QWJ1_XM");
        // Only hardwareGuessed differs between the passes; the build is the same.
        Record().found.hardwareGuessed = guessed;
        dialog->GoToStep(STEP_HARDWARE);
        const wxString message = Find<wxStaticText>("ID_STATICTEXT1")->GetLabel();
        EXPECT_EQ(Says(message, "The unit did not report which hardware it has, so the choices below are only a "
                                "guess."),
                  guessed);
        EXPECT_EQ(Says(message, "the correct values should already be selected by default"), !guessed);
        EXPECT_TRUE(Says(message, "hardware components of your R430 are selected below"));
    }
}

TEST_F(HardwarePage, AnR420HasOneChoiceForEachBoard)
{
    AsDetected(Record(), "R420_QWJ1_DAB");
    dialog->GoToStep(STEP_HARDWARE);
    EXPECT_EQ(Entries(Find<wxChoice>("ID_DSP_CHOICE")), (std::vector<std::string>{"R420"}));
    EXPECT_EQ(Entries(Find<wxChoice>("ID_VIDEO_CHOICE")), (std::vector<std::string>{"R420/R430"}));
    EXPECT_EQ(Entries(Find<wxChoice>("ID_TUNER_CHOICE")), (std::vector<std::string>{"XM", "DAB"}));
    // The R420 still offers both tuners, and DAB is preselected to match the "_DAB" end of the
    // detected build.
    EXPECT_EQ(Find<wxChoice>("ID_TUNER_CHOICE")->GetStringSelection(), "DAB");
}

TEST_F(HardwarePage, NextChangesTheBuildOnlyWhenTheBoardNameChanges)
{
    struct Case
    {
        const char* choose;
        const char* build;
        uint32_t code;
        bool changed;
    };
    const Case cases[] = {
        {"KD510", "R430_HX904_XM", 0, true},   // an HX904L unit given an HX904 board
        {"KD520", "R430_HX904L_XM", 1, false}, // KD550 to KD520: same board name
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.choose);
        AsDetected(Record(), "R430_HX904L_XM");
        // The cases assume the detected HX904L board is index 6 (KD550); if detection gave another
        // index, "same board name" would no longer hold.
        ASSERT_EQ(Record().found.unitBuild.videoBoardIndex, 6); // KD550
        dialog->GoToStep(STEP_HARDWARE);
        LogLines log;
        ASSERT_TRUE(Find<wxChoice>("ID_VIDEO_CHOICE")->SetStringSelection(c.choose));
        dialog->GetCurrentStep()->GetNextStep();
        EXPECT_EQ(Record().plan.targetBuild.build, c.build);
        // The code is the top four bits of the word: for example 0x10000000 >> 28 = 1 for KD520,
        // and 0 for KD510.
        EXPECT_EQ(Record().plan.targetBuild.hardwareConfig >> 28, c.code);
        // Only the first case, where the board name in the build changes, expects configChanged
        // and the mismatch log line; KD520 changes the code but not the build.
        EXPECT_EQ(Record().plan.configChanged, c.changed);
        EXPECT_EQ(log.Has("required main build does not match detected build"), c.changed);
    }
}

TEST_F(HardwarePage, AUnitInItsBootLoaderGetsTheModelRowAndTheChoicesFollowTheModel)
{
    // Only the mode is set; the found build stays empty, so the page has nothing to preselect
    // from.
    Record().found.unitMode = UNIT_BOOT_LOADER; // nothing else is known
    dialog->GoToStep(STEP_HARDWARE);
    ASSERT_EQ(dialog->GetCurrentIndex(), STEP_HARDWARE);

    auto* model = Find<wxChoice>("ID_MODEL_CHOICE");
    auto* dsp = Find<wxChoice>("ID_DSP_CHOICE");
    auto* video = Find<wxChoice>("ID_VIDEO_CHOICE");
    EXPECT_TRUE(model->IsShown());
    EXPECT_TRUE(Find<wxStaticText>("ID_MODEL_TEXT")->IsShown());
    EXPECT_EQ(Entries(model), (std::vector<std::string>{"R410", "R420", "R430", "R440", "R450"}));
    // With no build known, R440 is preselected; its lists hold five DSP entries and nine video
    // entries.
    EXPECT_EQ(model->GetStringSelection(), "R440");
    EXPECT_EQ(Entries(dsp).size(), 5u);
    EXPECT_EQ(Entries(video).size(), 9u);
    EXPECT_TRUE(Says(Find<wxStaticText>("ID_STATICTEXT1")->GetLabel(), "A unit was found in recovery mode."));

    model->SetStringSelection("R420");
    // SetStringSelection sends no event, so the test builds the wxEVT_CHOICE a click would send
    // and passes it to the choice's own handler. Without it the target's model stays unchanged and
    // the lists are not rebuilt for R420.
    wxCommandEvent changed(wxEVT_CHOICE, model->GetId());
    changed.SetEventObject(model);
    changed.SetInt(model->GetSelection());
    model->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(Record().plan.targetBuild.model, "R420");
    EXPECT_EQ(Entries(dsp), (std::vector<std::string>{"R420"}));
    EXPECT_EQ(Entries(video), (std::vector<std::string>{"R420/R430"}));

    LogLines log;
    dialog->GetCurrentStep()->GetNextStep();
    // The build is put together from the chosen model, the lone R420/R430 video entry (QWJ1) and
    // the default XM tuner.
    EXPECT_EQ(Record().plan.targetBuild.build, "R420_QWJ1_XM");
    EXPECT_TRUE(log.Has("user selection: Model=R420"));
    EXPECT_FALSE(Record().plan.configChanged); // there is no detected build to differ from
}

TEST_F(HardwarePage, AForcedModelTakesEffectOnNext)
{
    AsDetected(Record(), "R430_HX21_XM");
    // The model is set on the found build, the same way the detection applies a forced model.
    Record().found.unitBuild.SetModel("R440"); // "-model R440", as the detection applies it
    dialog->GoToStep(STEP_HARDWARE);
    dialog->GetCurrentStep()->GetNextStep();
    EXPECT_EQ(Record().plan.targetBuild.model, "R440");
    EXPECT_EQ(Record().plan.targetBuild.build, "R440_HX21_XM");
    // The target's model, R440, differs from the detected R430, so the build and the flag both
    // change.
    EXPECT_TRUE(Record().plan.configChanged);
}

TEST_F(HardwarePage, IsPassedByInRecoveryAndWhenProgrammingFromFiles)
{
    struct Case
    {
        bool fromFiles;
        int unitMode;
        bool needed;
    };
    // A normal unit and a unit in its boot loader need the page; one in recovery, or a run
    // programming from files, passes it by.
    for (const Case& c : {Case{false, UNIT_NORMAL, true}, Case{false, UNIT_BOOT_LOADER, true},
                          Case{false, UNIT_RECOVERY, false}, Case{true, UNIT_NORMAL, false}})
    {
        CUpgradeSetup setup;
        setup.options.fromFiles = c.fromFiles;
        setup.found.unitMode = c.unitMode;
        std::unique_ptr<CUpgradeStep> step = MakeSelectHardwareStep();
        ASSERT_TRUE(step);
        // IsNeeded reads only the setup, so the step is tested without a dialog; setup is declared
        // first, so it outlives the step that points to it.
        step->setup = &setup;
        EXPECT_EQ(step->IsNeeded(), c.needed) << c.fromFiles << " " << c.unitMode;
    }
}

} // namespace

namespace {

// Back on the page after a change, the unit's own hardware chosen again:
// nothing to reprogram any more.
TEST_F(HardwarePage, ChoosingTheUnitsOwnHardwareAgainClearsTheChange)
{
    AsDetected(Record(), "R430_HX904L_XM");
    dialog->GoToStep(STEP_HARDWARE);
    ASSERT_TRUE(Find<wxChoice>("ID_VIDEO_CHOICE")->SetStringSelection("KD510"));
    dialog->GetCurrentStep()->GetNextStep();
    ASSERT_TRUE(Record().plan.configChanged);

    // On a second visit the flag is worked out again from the new choice rather than kept from the
    // first Next.
    dialog->GoToStep(STEP_HARDWARE);
    ASSERT_TRUE(Find<wxChoice>("ID_VIDEO_CHOICE")->SetStringSelection("KD550"));
    dialog->GetCurrentStep()->GetNextStep();
    // KD550 is the unit's own board, so the build returns to the detected one and nothing is left
    // to reprogram.
    EXPECT_EQ(Record().plan.targetBuild.build, "R430_HX904L_XM");
    EXPECT_FALSE(Record().plan.configChanged);
}

} // namespace
