// The resume page: a unit left in its boot loader by a run cut in the middle
// of the main image is found; it shows no serial number, so the page lists
// the unfinished upgrades and leaves the choice to the person, whose choice
// finishes it (the hardware confirmed, the unit recovered, the settings of
// the file written back); by default it is left for the next time.
#include "StepsKit.h"

#include "TempDir.h"

#include "JournalKit.h"

#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

namespace {

class ResumePageTest : public WizardTest
{
protected:
    // An R430 held in its boot loader, and the journal and settings file
    // the cut run left for its port.
    void LeaveUnitAndJournal()
    {
        vu::UnitOptions o = UnitWith("R430", "R430_HX21_XM");
        o.mode = vu::UnitMode::BootLoader;
        unit = StartUnit(o);

        CUpgradeSetup& record = Record();
        record.time.SetScale(0.25);    // the settings dumps end after a shorter silence
        record.time.SetPauseFloor(40); // well under the unit's silence (a second at least)
        record.settingsBackupFolder = backups.File("settings");
        record.options.portOption = unit->SlavePath();

        CUnitSettings saved;
        saved.values["Preset2.Name"] = "Quiet evening";
        saved.values["Main.Volume"] = "-31";
        LeftUpgrade left;
        left.port = unit->SlavePath();
        left.started = wxDateTime(13, wxDateTime::Dec, 2026, 11, 12, 13);
        left.steps = {JournalStep::SettingsSaved, JournalStep::LoaderEntered};
        journal = LeaveUpgrade(record.settingsBackupFolder, saved, left);
    }

    bool JournalFinished() const
    {
        CJournal read;
        return ReadJournal(journal.path, read) && read.Finished();
    }

    TempDir backups;
    CJournal journal;
    std::unique_ptr<vu::CVirtualUnit> unit;
};

TEST_F(ResumePageTest, SaysWhatIsLeftAndNextFinishesIt)
{
    LeaveUnitAndJournal();
    LogLines log;
    dialog->GoToStep(STEP_COM_PORT);
    ASSERT_TRUE(ArriveAt(STEP_RESUME, 60000)) << dialog->GetCurrentIndex();

    // The unit shows no serial number: the upgrades are listed, and none is
    // taken to be its until the person says so.
    const std::string text = Unwrapped(Find<wxStaticText>("ID_RESUME_TEXT")->GetLabel());
    for (const std::string& said : {std::string("The unit shows no serial number"),
                                    "1. R430, serial number QWJ2004711, begun 2026-12-13 11:12:13 on " +
                                        unit->SlavePath() + " (reached: loader entered)"})
        EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    EXPECT_FALSE(Find<wxRadioButton>("ID_RESUME_NOW1")->GetValue());
    EXPECT_TRUE(Find<wxRadioButton>("ID_RESUME_LATER")->GetValue());
    EXPECT_TRUE(Button(ID_PREV)->IsEnabled());

    Record().time.SetPauseScale(kFastScale);
    Find<wxRadioButton>("ID_RESUME_NOW1")->SetValue(true);
    Press(ID_NEXT);
    // The person confirms the hardware, as for any unit in its boot loader.
    ASSERT_EQ(dialog->GetCurrentIndex(), STEP_HARDWARE);
    Press(ID_NEXT);
    ASSERT_TRUE(ArriveAt(STEP_FINISHED, 120000));
    EXPECT_EQ(Record().results[MODULE_MAIN], ModuleResult::ProgramOk);
    EXPECT_EQ(unit->Identity().mode, vu::UnitMode::Normal);
    EXPECT_EQ(unit->Setting("Preset2.Name"), "Quiet evening");
    EXPECT_EQ(unit->Setting("Main.Volume"), "-31");
    EXPECT_TRUE(JournalFinished());
    EXPECT_TRUE(log.HasPrefix("finishing the main controller upgrade of QWJ2004711 begun 2026-12-13 11:12:13"));
}

TEST_F(ResumePageTest, LeavingItGoesOnAndKeepsTheJournal)
{
    LeaveUnitAndJournal();
    dialog->GoToStep(STEP_COM_PORT);
    ASSERT_TRUE(ArriveAt(STEP_RESUME, 60000)) << dialog->GetCurrentIndex();
    EXPECT_TRUE(Find<wxRadioButton>("ID_RESUME_LATER")->GetValue());
    Press(ID_NEXT);
    // A unit in its boot loader: the hardware page with its model row.
    EXPECT_EQ(dialog->GetCurrentIndex(), STEP_HARDWARE);
    EXPECT_FALSE(Record().plan.resume);
    EXPECT_FALSE(JournalFinished());
    EXPECT_EQ(unit->Counters().programmingsCompleted, 0u);
}

} // namespace
