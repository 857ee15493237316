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

#include <filesystem>

namespace {

// One unfinished upgrade to leave behind; Leave gives every one the same model, build and hardware
// word, so only these fields tell the journals apart.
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
        // Each entry becomes one journal plus its settings file in the record's settings folder,
        // written through LeaveUpgrade.
        LeftUpgrade upgrade;
        upgrade.serial = left.serial;
        upgrade.model = "R440";
        upgrade.build = "R440_HX904L_XM";
        // Read back as the target's hardware word when finishing is chosen: "20000000" gives
        // 0x20000000.
        upgrade.config = "20000000";
        upgrade.port = left.port;
        // The day becomes the start time, which orders the offers and is read back with GetDay to
        // name them.
        upgrade.started = wxDateTime(static_cast<wxDateTime::wxDateTime_t>(left.day), wxDateTime::Jan, 2026, 10, 0, 0);
        upgrade.steps = left.steps;
        CUnitSettings settings;
        // Marks whose settings file was read: day 4's file holds Main.Volume "-4".
        settings.values["Main.Volume"] = wxString::Format("-%d", left.day);
        LeaveUpgrade(setup.settingsBackupFolder, settings, upgrade);
    }
}

// Journals that stop after the settings were saved, after the image was sent, or after the
// settings were written back.
const std::vector<JournalStep> kSaved = {JournalStep::SettingsSaved};
const std::vector<JournalStep> kImage = {JournalStep::SettingsSaved, JournalStep::LoaderEntered,
                                         JournalStep::ImageSent};
const std::vector<JournalStep> kRestored = {JournalStep::SettingsSaved, JournalStep::LoaderEntered,
                                            JournalStep::ImageSent, JournalStep::ChecksumGood,
                                            JournalStep::SettingsRestored};

// Five journals are left, and the unit's mode and serial decide what is offered and whether one is
// taken without asking.
TEST(Resume, AUnitIsOfferedItsOwnUpgradeOrWithoutASerialEveryOneToChooseFrom)
{
    const struct
    {
        const char* name;
        int mode;
        const char* serial;
        std::vector<int> offered; // days, newest first
        // When true, found.unfinished is set at once; when false with offers, the person must pick
        // one and unfinishedByPort is set.
        bool chosen;              // one is taken to be the unit's without asking
    } cases[] = {
        // Day 2's upgrade is superseded by day 7's, which wrote its settings
        // back; day 3's only saved them.
        {"running: its serial number", UNIT_NORMAL, "QWJ2004711", {}, false},
        {"running: another serial", UNIT_NORMAL, "QWJ2000001", {5}, true},
        {"running without a serial", UNIT_NORMAL, "", {6, 5}, false},
        {"boot loader: every unit's, whatever port", UNIT_BOOT_LOADER, "", {6, 5}, false},
        {"recovery: the same", UNIT_RECOVERY, "", {6, 5}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir folder;
        CUpgradeSetup setup;
        setup.settingsBackupFolder = folder.File("settings");
        // Day 5 is the only journal for QWJ2000001, so that unit gets it directly; without a
        // serial, days 6 and 5 are listed, since day 7 restored QWJ2004711's settings.
        Leave(setup, {{"QWJ2004711", "/dev/ttyUSB0", 2, kImage},
                      {"QWJ2004711", "/dev/ttyUSB1", 3, kSaved},
                      {"QWJ2000001", "/dev/ttyUSB0", 5, kImage},
                      {"QWJ2000002", "/dev/ttyUSB2", 6, kImage},
                      {"QWJ2004711", "/dev/ttyUSB0", 7, kRestored}});
        // Taken before looking, so the later check shows that looking added or removed no file in
        // the folder.
        const auto before = std::filesystem::last_write_time(folder.File("settings"));
        setup.found.unitMode = c.mode;
        setup.found.unitSerial = c.serial;
        // The port is the same in every case, so the cases differ only by mode and serial.
        setup.found.portName = "/dev/ttyUSB0";
        LogLines log;

        // True exactly when at least one journal is offered.
        EXPECT_EQ(LookForUnfinished(setup), !c.offered.empty());
        std::vector<int> offered;
        for (const CJournal& journal : setup.found.offers)
            offered.push_back(journal.started.GetDay());
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(setup.found.unfinished.has_value(), c.chosen);
        EXPECT_EQ(setup.found.unfinishedByPort, !c.offered.empty() && !c.chosen);
        if (!c.offered.empty() && !c.chosen)
        {
            // Listed for the person, none taken to be the unit's.
            const wxString text = UnfinishedText(setup);
            EXPECT_NE(text.Find("QWJ2000002"), wxNOT_FOUND) << text;
            EXPECT_NE(text.Find("QWJ2000001"), wxNOT_FOUND) << text;
            EXPECT_FALSE(CanFinishHere(setup));
            // Index 1 in the newest-first list {6, 5} is day 5, QWJ2000001's journal, which can
            // then be finished here.
            ASSERT_TRUE(ChooseOffer(setup, 1));
            EXPECT_EQ(setup.found.unfinished->serial, "QWJ2000001");
            EXPECT_TRUE(CanFinishHere(setup));
        }
        // Looking writes nothing: the one whose settings went back is
        // left as it is.
        EXPECT_EQ(std::filesystem::last_write_time(folder.File("settings")), before);
        // Finds day 7's journal again: looking must not mark it finished even though its settings
        // were written back.
        CJournal restored;
        for (const auto& entry : std::filesystem::directory_iterator(folder.File("settings")))
            if (entry.path().extension() == ".journal" && ReadJournal(entry.path().string(), restored) &&
                restored.started.GetDay() == 7)
            {
                EXPECT_FALSE(restored.Finished());
            }
    }
}

// The items left depend on the journal's last step and on the mode the unit was found in.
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
        // Only the steps matter here, so the journal needs no file behind it.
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
    // Selected beforehand so that choosing to finish can be seen to leave only the main controller
    // selected.
    setup.plan.selected[MODULE_DSP] = true;
    ASSERT_TRUE(LookForUnfinished(setup));
    ASSERT_TRUE(ChooseOffer(setup, 0));

    // The outcome converts to false on refusal, and Reason gives the text shown.
    const qwj::Outcome chosen = ChooseToFinish(setup);
    ASSERT_TRUE(chosen) << chosen.Reason();
    EXPECT_TRUE(setup.plan.resume);
    EXPECT_EQ(setup.settings.values["Main.Volume"], "-4");
    EXPECT_EQ(setup.plan.targetBuild.build, "R440_HX904L_XM");
    EXPECT_EQ(setup.plan.targetBuild.model, "R440");
    EXPECT_EQ(setup.plan.targetBuild.hardwareConfig, 0x20000000u);
    // An image for the main controller has been loaded, as the earlier run had sent one.
    EXPECT_GT(setup.images.mcuImage.GetImageSize(0), 0u);
    for (int module = 0; module < MODULE_COUNT; ++module)
        EXPECT_EQ(setup.plan.selected[module], module == MODULE_MAIN) << module;

    // A settings file that holds another unit's settings is never used.
    CUpgradeSetup other;
    // Shares the folder, so the same day 4 journal is found by the serial alone.
    other.settingsBackupFolder = setup.settingsBackupFolder;
    other.found.unitSerial = "QWJ2004711";
    ASSERT_TRUE(LookForUnfinished(other));
    CUnitSettings foreign;
    // Overwrites that journal's settings file with one labelled with another serial; the refusal
    // must name the unit's own serial.
    ASSERT_TRUE(SaveSettingsFile(foreign, {"R440", "QWJ2000999", "v2.10"}, other.found.unfinished->settingsFile));
    const qwj::Outcome notItsOwn = ChooseToFinish(other);
    EXPECT_FALSE(notItsOwn);
    EXPECT_NE(notItsOwn.Reason().Find("QWJ2004711"), wxNOT_FOUND) << notItsOwn.Reason();
    EXPECT_FALSE(other.plan.resume);

    // A settings file gone since: said, and nothing chosen.
    CUpgradeSetup gone;
    // A third record that finds and picks the same journal, after which its settings file is
    // removed.
    gone.settingsBackupFolder = setup.settingsBackupFolder;
    gone.found.unitMode = UNIT_BOOT_LOADER;
    gone.found.portName = "/dev/ttyUSB0";
    ASSERT_TRUE(LookForUnfinished(gone));
    ASSERT_TRUE(ChooseOffer(gone, 0));
    // The journal stays offered, so its file name can be checked in the refusal.
    ASSERT_TRUE(wxRemoveFile(gone.found.unfinished->settingsFile));
    const qwj::Outcome refused = ChooseToFinish(gone);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.Reason().Find(gone.found.unfinished->settingsFile), wxNOT_FOUND) << refused.Reason();
    EXPECT_FALSE(gone.plan.resume);

    // A few lines a person wrote in its place: finishing writes back the
    // whole settings the run saved, so they will not do.
    std::ofstream(gone.found.unfinished->settingsFile.ToStdString()) << "Main.Volume=-35\n";
    // The same record is tried again after the earlier refusal; resume stays off.
    const qwj::Outcome byHand = ChooseToFinish(gone);
    EXPECT_FALSE(byHand);
    EXPECT_NE(byHand.Reason().Find("was not written by this program"), wxNOT_FOUND) << byHand.Reason();
    EXPECT_FALSE(gone.plan.resume);
}

} // namespace
