// The journal on disk: what it keeps and how it reads back after a crash,
// which journals count as unfinished, the settings files a killed run left
// half written, and the restore command as a person types it.
#include "TempDir.h"

#include "settings/SettingsFile.h"
#include "settings/UpgradeJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

CJournal NewJournal(const TempDir& folder, const std::string& stem, const wxString& serial)
{
    CJournal journal;
    journal.settingsFile = folder.File(stem + ".txt");
    journal.path = JournalPathFor(journal.settingsFile);
    journal.serial = serial;
    journal.model = "R440";
    journal.build = "R440_HX904L_XM";
    journal.config = "20000000";
    journal.port = "/dev/ttyUSB0";
    journal.fromVersion = "v2.10";
    journal.toVersion = "v2.14";
    return journal;
}

TEST(Journal, ReadsBackWhatWasWrittenAndCountsNoStepCutShort)
{
    TempDir folder;
    CJournal journal = NewJournal(folder, "QWJ2004711-20261213-111213", "QWJ2004711\nport=/etc");
    journal.started = wxDateTime(13, wxDateTime::Dec, 2026, 11, 12, 13);
    ASSERT_TRUE(journal.Create(JournalStep::SettingsSaved));
    ASSERT_TRUE(journal.Append(JournalStep::LoaderEntered));
    EXPECT_EQ(folder.File("QWJ2004711-20261213-111213.journal"), journal.path.ToStdString());
    EXPECT_FALSE(std::filesystem::exists(journal.path.ToStdString() + ".part"));
    // A crash in the middle of the next step's line.
    std::ofstream(journal.path.ToStdString(), std::ios::app) << "2026-12-13 11:12:20 image se";

    CJournal read;
    const qwj::Outcome outcome = ReadJournal(journal.path, read);
    ASSERT_TRUE(outcome) << outcome.Reason();
    EXPECT_EQ(read.steps, (std::vector<JournalStep>{JournalStep::SettingsSaved, JournalStep::LoaderEntered}));
    EXPECT_EQ(read.LastStep(), "loader entered");
    // A value from the unit cannot add a line of its own.
    EXPECT_EQ(read.serial, "QWJ2004711?port=/etc");
    EXPECT_EQ(read.port, "/dev/ttyUSB0");
    EXPECT_EQ(read.settingsFile, journal.settingsFile);
    EXPECT_EQ(read.build, "R440_HX904L_XM");
    EXPECT_EQ(read.config, "20000000");
    EXPECT_EQ(read.fromVersion, "v2.10");
    EXPECT_EQ(read.toVersion, "v2.14");
    EXPECT_EQ(read.started, journal.started);
    EXPECT_FALSE(read.Finished());
}

TEST(Journal, TheLastWordOnTheChecksumCounts)
{
    const struct
    {
        std::vector<JournalStep> steps;
        bool confirmed;
    } cases[] = {
        {{JournalStep::SettingsSaved, JournalStep::LoaderEntered, JournalStep::ImageSent}, false},
        {{JournalStep::SettingsSaved, JournalStep::LoaderEntered, JournalStep::ImageSent, JournalStep::ChecksumGood},
         true},
        {{JournalStep::LoaderEntered, JournalStep::ImageSent, JournalStep::ChecksumFailed}, false},
        // A retry within the run programmed it again and it was good.
        {{JournalStep::ChecksumFailed, JournalStep::LoaderEntered, JournalStep::ImageSent, JournalStep::ChecksumGood},
         true},
        // Good once, then programmed again and cut off.
        {{JournalStep::ChecksumGood, JournalStep::LoaderEntered}, false},
    };
    for (const auto& c : cases)
    {
        CJournal journal;
        journal.steps = c.steps;
        EXPECT_EQ(journal.MainConfirmed(), c.confirmed) << journal.LastStep();
    }
}

TEST(Journal, OnlyUnfinishedJournalsAreListedTheNewestFirst)
{
    TempDir folder;
    CJournal older = NewJournal(folder, "A-20260101-100000", "A");
    older.started = wxDateTime(1, wxDateTime::Jan, 2026, 10, 0, 0);
    ASSERT_TRUE(older.Create(JournalStep::SettingsSaved));
    CJournal newer = NewJournal(folder, "B-20260102-100000", "B");
    newer.started = wxDateTime(2, wxDateTime::Jan, 2026, 10, 0, 0);
    ASSERT_TRUE(newer.Create(JournalStep::SettingsSaved));
    CJournal done = NewJournal(folder, "C-20260103-100000", "C");
    ASSERT_TRUE(done.Create(JournalStep::SettingsSaved));
    ASSERT_TRUE(done.Append(JournalStep::Done));
    folder.Write("D-20260104-100000.journal", "no journal at all\n");
    // One whose settings file name would leave the folder.
    folder.Write("E-20260105-100000.journal",
                 "# QWJ2 main controller upgrade journal\nsettings=../x.txt\n2026-01-05 10:00:00 settings saved\n");

    const std::vector<CJournal> found = UnfinishedJournals(folder.path.string());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].serial, "B");
    EXPECT_EQ(found[1].serial, "A");
    EXPECT_TRUE(UnfinishedJournals(folder.File("missing")).empty());
}

// A run killed while it wrote a settings file: whole, it is finished; cut
// short, removed; another unit's is left for that unit.
TEST(Journal, SettingsFilesLeftHalfWrittenAreFinishedOrRemoved)
{
    TempDir folder;
    CUnitSettings settings;
    settings.values["Main.Volume"] = "-41";
    const std::string whole = folder.File("QWJ2004711-20260101-100000.txt");
    ASSERT_TRUE(SaveSettingsFile(settings, {"R440", "QWJ2004711", "v2.10"}, whole));
    std::filesystem::rename(whole, whole + ".part");
    const std::string cut = folder.Write("QWJ2004711-20260101-110000.txt.part", "# QWJ2 user settings\nMain.Vol");
    const std::string other = folder.Write("QWJ2000001-20260101-100000.txt.part", "# QWJ2 user settings\n");
    const std::string journal = folder.Write("QWJ2004711-20260101-100000.journal.part", "# QWJ2 main");

    EXPECT_EQ(TidyPartFiles(folder.path.string(), "QWJ2004711"), 3u);
    EXPECT_FALSE(std::filesystem::exists(journal));

    CUnitSettings read;
    EXPECT_TRUE(LoadSettingsFile(whole, read));
    EXPECT_EQ(read.values["Main.Volume"], "-41");
    EXPECT_FALSE(std::filesystem::exists(whole + ".part"));
    EXPECT_FALSE(std::filesystem::exists(cut));
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST(Journal, TheRestoreCommandIsQuotedWhereTheShellNeedsIt)
{
    EXPECT_EQ(
        RestoreCommand("/home/tech/.local/share/qwj2-loader/settings/QWJ2004711-20260101-100000.txt"),
        "qwj2-flash settings restore /home/tech/.local/share/qwj2-loader/settings/QWJ2004711-20260101-100000.txt");
    EXPECT_EQ(RestoreCommand("/home/Jo's data/a b.txt"), "qwj2-flash settings restore '/home/Jo'\\''s data/a b.txt'");
    EXPECT_EQ(JournalPathFor("/x/QWJ2-1.txt"), "/x/QWJ2-1.journal");
}

} // namespace
