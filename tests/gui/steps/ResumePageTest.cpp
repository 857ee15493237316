// The resume page: a unit left in its boot loader by a run cut in the middle
// of the main image is found, the page says whose upgrade it takes it for
// and what is left, and Next finishes it (the unit recovered, the settings
// of the file written back) or leaves it for the next time.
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
        record.time.SetPauseFloor(40); // under the unit's silence (100 ms at its scale)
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

    const std::string text = Unwrapped(Find<wxStaticText>("ID_RESUME_TEXT")->GetLabel());
    for (const std::string& said :
         {std::string("An earlier upgrade of this unit's main controller did not finish."),
          "the newest unfinished upgrade on " + unit->SlavePath() + ", of serial number QWJ2004711, is taken to be its",
          std::string("Begun: 2026-12-13 11:12:13, main firmware v2.10 to v2.14"),
          std::string("Reached: loader entered"), "User settings: " + journal.settingsFile.ToStdString(),
          std::string("Left to do: recover the main controller through its boot loader, then write the user settings "
                      "of the file back to the unit.")})
        EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    EXPECT_TRUE(Find<wxRadioButton>("ID_RESUME_NOW")->GetValue());
    EXPECT_TRUE(Button(ID_PREV)->IsEnabled());

    Record().time.SetPauseScale(kFastScale);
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
    Find<wxRadioButton>("ID_RESUME_LATER")->SetValue(true);
    Press(ID_NEXT);
    // A unit in its boot loader: the hardware page with its model row.
    EXPECT_EQ(dialog->GetCurrentIndex(), STEP_HARDWARE);
    EXPECT_FALSE(Record().plan.resume);
    EXPECT_FALSE(JournalFinished());
    EXPECT_EQ(unit->Counters().programmingsCompleted, 0u);
}

} // namespace
