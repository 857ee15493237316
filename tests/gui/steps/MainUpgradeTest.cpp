// The main controller's page in the wizard: Exit confirmed while the image
// streams ends the process at once, with the log flushed and the user's
// settings already on disk.
#include "StepsKit.h"

#include "TempDir.h"

#include "gui/GaugeEx.h"
#include "gui/SimplePanel.h"
#include "link/ComPort.h"

#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace {

using MainUpgradePage = WizardTest;

// Answers Cancel to any message box while it lives: a test that fails half
// way must not leave the wizard waiting for a person.
class CancelEveryBox : public wxModalDialogHook
{
public:
    CancelEveryBox() { Register(); }
    ~CancelEveryBox() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (!dynamic_cast<wxMessageDialogBase*>(dialog) || expecting)
            return wxID_NONE;
        ++cancelled;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

public:
    bool expecting = false; // the test answers this one itself
    int cancelled = 0;
};

TEST_F(MainUpgradePage, ExitConfirmedWhileTheMainImageStreamsLeavesTheSettingsOnDisk)
{
    vu::UnitOptions o = UnitWith("R430", "R430_HX21_XM");
    o.versions = {{"Main.Version", "v2.10"}};
    o.pacing = true;      // eleven seconds of image: time enough to press Exit
    CancelEveryBox guard; // outlives the unit below
    auto unit = StartUnit(o);
    unit->SetSetting("Preset2.Name", "Quiet evening");

    TempDir backups;
    CUpgradeSetup& record = Record();
    record.time.SetScale(0.25);    // the settings dumps end after a shorter silence
    record.time.SetPauseFloor(40); // well under the unit's silence (a second at least)
    record.settingsBackupFolder = backups.File("settings");
    record.port = std::make_unique<CComPort>();
    record.port->SetTimeBase(&record.time);
    ASSERT_TRUE(record.port->Open(unit->SlavePath(), 115200));
    record.found.portName = unit->SlavePath();
    record.found.unitBuild.SetBuild("R430_HX21_XM");
    record.found.unitBuild.mainVersion = "v2.10";
    record.found.unitSerial = "QWJ2004711";
    record.plan.targetBuild = record.found.unitBuild;
    ASSERT_TRUE(record.UpdateTargetVersions());
    record.plan.selected[MODULE_MAIN] = true;

    std::vector<int> ended;
    auto saved = upgradeDialog::endProcess;
    upgradeDialog::endProcess = [&](int status) { ended.push_back(status); };
    LogLines log;

    dialog->GoToStep(STEP_FIRST_UPGRADE);
    auto* page = wxDynamicCast(dialog->GetPage(), SimplePanel);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(RunUntil([&] { return page->gauge->GetValue() > 0; }, 60000)) << "the image never started";
    guard.expecting = true;
    wxTEST_DIALOG(dialog->Close(), wxExpectModal<wxMessageDialog>(wxYES).Describe("exit question"));
    guard.expecting = false;
    upgradeDialog::endProcess = saved;

    EXPECT_EQ(ended, std::vector<int>{EXIT_STATUS_INTERRUPTED});
    EXPECT_TRUE(log.Has("exit confirmed while CUpgradeMCUStep was working"));
    ASSERT_FALSE(record.settingsBackup.empty());
    EXPECT_TRUE(wxFileName::FileExists(record.settingsBackup));
    EXPECT_TRUE(log.Has("user settings saved to " + record.settingsBackup.ToStdString()));
    // The process would end here; in the test the worker finishes the image
    // (and the settings) while the unit is still there.
    EXPECT_TRUE(RunUntil([&] { return !dialog->IsWorkerRunning(); }, 60000));
    EXPECT_EQ(record.results[MODULE_MAIN], ModuleResult::ProgramOk);
    EXPECT_EQ(guard.cancelled, 0) << "the engine asked a question";
}

} // namespace
