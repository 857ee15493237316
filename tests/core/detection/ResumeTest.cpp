// Which unfinished upgrade is offered for the unit found (by its serial
// number, or by its port when it shows none), what is said to be left, and
// what choosing to finish puts in the setup record.
#include "JournalKit.h"
#include "LogLines.h"
#include "TempDir.h"

#include "core/UpgradeSetup.h"
#include "core/Resume.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>

namespace {

struct Left
{
    const char* serial;
    const char* port;
    int day; // of January 2026: later days are newer
    std::vector<JournalStep> steps;
};

// Journals (with their settings files) in the record's settings folder.
void Leave(const CUpgradeSetup& setup, const std::vector<Left>& journals)
{
    for (const Left& left : journals)
    {
        LeftUpgrade upgrade;
        upgrade.serial = left.serial;
        upgrade.model = "R440";
        upgrade.build = "R440_HX904L_XM";
        upgrade.config = "20000000";
        upgrade.port = left.port;
        upgrade.started = wxDateTime(static_cast<wxDateTime::wxDateTime_t>(left.day), wxDateTime::Jan, 2026, 10, 0, 0);
        upgrade.steps = left.steps;
        CUnitSettings settings;
        settings.values["Main.Volume"] = wxString::Format("-%d", left.day);
        LeaveUpgrade(setup.settingsBackupFolder, settings, upgrade);
    }
}

const std::vector<JournalStep> kSaved = {JournalStep::SettingsSaved};
const std::vector<JournalStep> kImage = {JournalStep::SettingsSaved, JournalStep::LoaderEntered,
                                         JournalStep::ImageSent};
const std::vector<JournalStep> kRestored = {JournalStep::SettingsSaved, JournalStep::LoaderEntered,
                                            JournalStep::ImageSent, JournalStep::ChecksumGood,
                                            JournalStep::SettingsRestored};

TEST(Resume, TheUnitsSerialOrWithoutOneItsPortFindsTheNewestUnfinishedUpgrade)
{
    const struct
    {
        const char* name;
        int mode;
        const char* serial;
        int day; // of the journal offered; 0: none
        bool byPort;
    } cases[] = {
        {"running: its serial number", UNIT_NORMAL, "QWJ2004711", 3, false},
        {"another unit on the same port", UNIT_NORMAL, "QWJ2000999", 0, false},
        {"boot loader: the newest of its port", UNIT_BOOT_LOADER, "", 5, true},
        {"recovery: the newest of its port", UNIT_RECOVERY, "", 5, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir folder;
        CUpgradeSetup setup;
        setup.settingsBackupFolder = folder.File("settings");
        Leave(setup, {{"QWJ2004711", "/dev/ttyUSB0", 2, kImage},
                      {"QWJ2004711", "/dev/ttyUSB1", 3, kSaved},
                      {"QWJ2000001", "/dev/ttyUSB0", 5, kImage},
                      {"QWJ2000002", "/dev/ttyUSB2", 6, kImage},
                      // Its settings went back; killed before its last line.
                      {"QWJ2004711", "/dev/ttyUSB0", 7, kRestored}});
        setup.found.unitMode = c.mode;
        setup.found.unitSerial = c.serial;
        setup.found.portName = "/dev/ttyUSB0";
        LogLines log;

        EXPECT_EQ(LookForUnfinished(setup), c.day != 0);
        if (c.day != 0)
        {
            ASSERT_TRUE(setup.found.unfinished);
            EXPECT_EQ(setup.found.unfinished->started.GetDay(), c.day);
            EXPECT_EQ(setup.found.unfinishedByPort, c.byPort);
            EXPECT_NE(UnfinishedText(setup).Find(setup.found.unfinished->settingsFile), wxNOT_FOUND);
            EXPECT_EQ(UnfinishedText(setup).Find("is taken to be its") != wxNOT_FOUND, c.byPort);
        }
        // This unit's one whose settings had gone back is closed, never
        // offered; another unit's is left alone.
        bool restoredLeft = false;
        for (const CJournal& journal : UnfinishedJournals(setup.settingsBackupFolder))
            restoredLeft = restoredLeft || journal.started.GetDay() == 7;
        EXPECT_EQ(restoredLeft, c.day == 0);
    }
}

TEST(Resume, WhatIsLeftFollowsTheJournalAndTheUnitsMode)
{
    const struct
    {
        int mode;
        std::vector<JournalStep> steps;
        std::vector<std::string> left;
    } cases[] = {
        {UNIT_NORMAL,
         kSaved,
         {"program the main controller again", "write the user settings of the file back to the unit"}},
        {UNIT_NORMAL,
         {JournalStep::SettingsSaved, JournalStep::LoaderEntered, JournalStep::ImageSent, JournalStep::ChecksumGood},
         {"write the user settings of the file back to the unit"}},
        {UNIT_BOOT_LOADER,
         kImage,
         {"recover the main controller through its boot loader",
          "write the user settings of the file back to the unit"}},
    };
    for (const auto& c : cases)
    {
        CUpgradeSetup setup;
        setup.found.unitMode = c.mode;
        CJournal journal;
        journal.steps = c.steps;
        setup.found.unfinished = journal;
        std::vector<std::string> left;
        for (const wxString& item : WhatIsLeft(setup))
            left.push_back(item.ToStdString());
        EXPECT_EQ(left, c.left);
    }
}

TEST(Resume, ChoosingToFinishReadsTheFileAndTargetsWhatTheEarlierRunProgrammed)
{
    TempDir folder;
    CUpgradeSetup setup;
    setup.settingsBackupFolder = folder.File("settings");
    Leave(setup, {{"QWJ2004711", "/dev/ttyUSB0", 4, kImage}});
    setup.found.unitMode = UNIT_BOOT_LOADER;
    setup.found.portName = "/dev/ttyUSB0";
    setup.plan.selected[MODULE_DSP] = true;
    ASSERT_TRUE(LookForUnfinished(setup));

    const qwj::Outcome chosen = ChooseToFinish(setup);
    ASSERT_TRUE(chosen) << chosen.Reason();
    EXPECT_TRUE(setup.plan.resume);
    EXPECT_EQ(setup.settings.values["Main.Volume"], "-4");
    EXPECT_EQ(setup.plan.targetBuild.build, "R440_HX904L_XM");
    EXPECT_EQ(setup.plan.targetBuild.model, "R440");
    EXPECT_EQ(setup.plan.targetBuild.hardwareConfig, 0x20000000u);
    EXPECT_GT(setup.images.mcuImage.GetImageSize(0), 0u);
    for (int module = 0; module < MODULE_COUNT; ++module)
        EXPECT_EQ(setup.plan.selected[module], module == MODULE_MAIN) << module;

    // A settings file gone since: said, and nothing chosen.
    CUpgradeSetup gone;
    gone.settingsBackupFolder = setup.settingsBackupFolder;
    gone.found.unitMode = UNIT_BOOT_LOADER;
    gone.found.portName = "/dev/ttyUSB0";
    ASSERT_TRUE(LookForUnfinished(gone));
    ASSERT_TRUE(wxRemoveFile(gone.found.unfinished->settingsFile));
    const qwj::Outcome refused = ChooseToFinish(gone);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.Reason().Find(gone.found.unfinished->settingsFile), wxNOT_FOUND) << refused.Reason();
    EXPECT_FALSE(gone.plan.resume);

    // A few lines a person wrote in its place: finishing writes back the
    // whole settings the run saved, so they will not do.
    std::ofstream(gone.found.unfinished->settingsFile.ToStdString()) << "Main.Volume=-35\n";
    const qwj::Outcome byHand = ChooseToFinish(gone);
    EXPECT_FALSE(byHand);
    EXPECT_NE(byHand.Reason().Find("was not written by this program"), wxNOT_FOUND) << byHand.Reason();
    EXPECT_FALSE(gone.plan.resume);
}

} // namespace
