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

// Builds the journal in memory only; nothing reaches the disk until Create. The settings file is
// the stem plus ".txt" in the folder, and the journal path is derived from it. The other fields
// are fixed so that a read-back can compare each one.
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
    // The stem is the serial, date and time of the started value set next. The serial has a
    // newline inside, so that the read-back can show how a value is kept to one line.
    CJournal journal = NewJournal(folder, "QWJ2004711-20261213-111213", "QWJ2004711\nport=/etc");
    journal.started = wxDateTime(13, wxDateTime::Dec, 2026, 11, 12, 13);
    // Create writes the journal with its first step and Append adds one more. The ".part" check
    // shows that neither leaves a temporary file behind.
    ASSERT_TRUE(journal.Create(JournalStep::SettingsSaved));
    ASSERT_TRUE(journal.Append(JournalStep::LoaderEntered));
    EXPECT_EQ(folder.File("QWJ2004711-20261213-111213.journal"), journal.path.ToStdString());
    EXPECT_FALSE(std::filesystem::exists(journal.path.ToStdString() + ".part"));
    // A crash in the middle of the next step's line.
    std::ofstream(journal.path.ToStdString(), std::ios::app) << "2026-12-13 11:12:20 image se";

    CJournal read;
    // The half-written line appended above is dropped on reading, so only the two whole steps come
    // back.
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
    // The start time survives the round trip to the second. Finished stays false because no Done
    // step was written.
    EXPECT_EQ(read.started, journal.started);
    EXPECT_FALSE(read.Finished());
}

// In these cases a good checksum counts only if it comes after every loader entry. Having no
// checksum step, or ending on a failed one, is not confirmed.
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
        // LastStep goes into the failure message, so it names which case went wrong.
        EXPECT_EQ(journal.MainConfirmed(), c.confirmed) << journal.LastStep();
    }
}

// Only an upgrade that changed the unit is left to finish, and only while
// no later upgrade of the same unit went as far or finished.
TEST(Journal, OnlyUpgradesThatChangedTheUnitAndWereNotSupersededAreLeft)
{
    // These are four stages: only saved, meaning the unit was untouched; the loader took over;
    // restored but cut off before Done; and finished.
    const std::vector<JournalStep> saved = {JournalStep::SettingsSaved};
    const std::vector<JournalStep> entered = {JournalStep::SettingsSaved, JournalStep::LoaderEntered};
    const std::vector<JournalStep> restored = {JournalStep::SettingsSaved, JournalStep::LoaderEntered,
                                               JournalStep::ChecksumGood, JournalStep::SettingsRestored};
    const std::vector<JournalStep> done = {JournalStep::SettingsSaved, JournalStep::Done};
    struct Left
    {
        const char* serial;
        int day;
        std::vector<JournalStep> steps;
    };
    const struct
    {
        const char* name;
        std::vector<Left> journals;
        const char* serial;    // asked for; "" for every unit's
        std::vector<int> left; // the days of those left, newest first
    } cases[] = {
        {"killed after the settings were saved: nothing changed", {{"A", 1, saved}}, "A", {}},
        {"the loader had taken over", {{"A", 1, entered}}, "A", {1}},
        {"killed between its last two lines", {{"A", 1, restored}}, "A", {}},
        {"a newer upgrade that finished supersedes an old one", {{"A", 1, entered}, {"A", 2, done}}, "A", {}},
        {"a newer one that only saved does not", {{"A", 1, entered}, {"A", 2, saved}}, "A", {1}},
        {"a newer one that changed the unit is the one left", {{"A", 1, entered}, {"A", 3, entered}}, "A", {3}},
        {"an older finished one does not", {{"A", 1, done}, {"A", 2, entered}}, "A", {2}},
        {"another unit's is not this one's", {{"B", 1, entered}}, "A", {}},
        {"every unit's, the newest first", {{"A", 1, entered}, {"B", 4, entered}, {"C", 2, saved}}, "", {4, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir folder;
        for (const Left& left : c.journals)
        {
            // The stem is the serial, then January 2026 with a two-digit day, then 10:00:00.
            // started uses the same day, so each journal left over can be identified by its day.
            CJournal journal = NewJournal(
                folder, wxString::Format("%s-202601%02d-100000", left.serial, left.day).ToStdString(), left.serial);
            journal.started = wxDateTime(static_cast<wxDateTime::wxDateTime_t>(left.day), wxDateTime::Jan, 2026, 10);
            // Create takes the first step and the loop appends the rest, so the file holds exactly
            // the listed steps.
            ASSERT_TRUE(journal.Create(left.steps.front()));
            for (size_t i = 1; i < left.steps.size(); ++i)
                ASSERT_TRUE(journal.Append(left.steps[i]));
        }
        // This file is named like a journal for day 4 but does not hold one. In the every-unit
        // case the expected {4, 1} comes from B and A, so it is skipped rather than listed or
        // failing the whole listing.
        folder.Write("D-20260104-100000.journal", "no journal at all\n");
        std::vector<int> days;
        // Unfinished takes one serial, or "" for every unit, and returns the journals newest
        // first.
        for (const CJournal& journal : CUpgradeRecords(folder.path.string()).Unfinished(c.serial))
            days.push_back(journal.started.GetDay());
        EXPECT_EQ(days, c.left);
    }
    // A settings folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(CUpgradeRecords(TempDir().File("missing")).Unfinished("").empty());
}

// Two upgrades begun in the same second, of one unit or of two without a
// serial, keep their own files; "done" is only ever the last line.
TEST(Journal, EveryUpgradeHasFilesOfItsOwnAndEndsOnce)
{
    TempDir folder;
    const CUpgradeRecords records(folder.File("settings"));
    const wxDateTime when(13, wxDateTime::Dec, 2026, 11, 12, 13);
    std::vector<CJournal> begun;
    // Four upgrades begin at the same second: two with no serial and two with the same serial. All
    // four would collide on one file name unless Begin keeps them apart.
    for (const char* serial : {"", "", "QWJ2004711", "QWJ2004711"})
    {
        CUnitSettings settings;
        // Each run saves a different volume (-30, -31, -32, -33), so reading each file back shows
        // it was not overwritten by a later one.
        settings.values["Main.Volume"] = wxString::Format("-%zu", begun.size() + 30);
        // The stem "ignored" is replaced: Begin picks the settings file and the journal path
        // itself, as the checks below show.
        CJournal journal = NewJournal(folder, "ignored", serial);
        journal.started = when;
        ASSERT_TRUE(records.Begin(settings, {"R440", serial, "v2.10"}, journal));
        begun.push_back(journal);
    }
    for (size_t i = 0; i < begun.size(); ++i)
    {
        CUnitSettings read;
        ASSERT_TRUE(LoadSettingsFile(begun[i].settingsFile, read));
        EXPECT_EQ(read.values["Main.Volume"], wxString::Format("-%zu", i + 30));
        EXPECT_EQ(begun[i].path, JournalPathFor(begun[i].settingsFile));
        for (size_t k = 0; k < i; ++k)
            EXPECT_NE(begun[i].settingsFile, begun[k].settingsFile);
        EXPECT_FALSE(std::filesystem::exists(begun[i].path.ToStdString() + ".part"));
    }
    // The second upgrade of the same serial in the same second gets "-2" before ".txt".
    EXPECT_NE(begun[3].settingsFile.Find("QWJ2004711-20261213-111213-2.txt"), wxNOT_FOUND) << begun[3].settingsFile;

    // This is a reference, so Note and Finish update the journal held in the vector, and its path
    // stays valid for ReadJournal.
    CJournal& journal = begun[2];
    ASSERT_TRUE(CUpgradeRecords::Note(journal, JournalStep::LoaderEntered));
    // The read-back below shows that Finish writes SettingsRestored and then Done.
    ASSERT_TRUE(CUpgradeRecords::Finish(journal));
    // Once Done is written, Note refuses any further step, so Done stays the last line.
    EXPECT_FALSE(CUpgradeRecords::Note(journal, JournalStep::ImageSent));
    CJournal read;
    ASSERT_TRUE(ReadJournal(journal.path, read));
    EXPECT_EQ(read.steps, (std::vector<JournalStep>{JournalStep::SettingsSaved, JournalStep::LoaderEntered,
                                                    JournalStep::SettingsRestored, JournalStep::Done}));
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
    // The complete file renamed to ".part" stands for a run killed after writing but before the
    // final rename.
    std::filesystem::rename(whole, whole + ".part");
    // This file is cut off mid-line after the header, so it cannot be finished.
    const std::string cut = folder.Write("QWJ2004711-20260101-110000.txt.part", "# QWJ2 user settings\nMain.Vol");
    const std::string other = folder.Write("QWJ2000001-20260101-100000.txt.part", "# QWJ2 user settings\n");
    const std::string journal = folder.Write("QWJ2004711-20260101-100000.journal.part", "# QWJ2 main");

    // Tidy counts three files for this serial: the whole ".part" renamed into place, the cut one
    // removed and the journal ".part" removed. The other serial's file is neither touched nor
    // counted.
    EXPECT_EQ(CUpgradeRecords(folder.path.string()).Tidy("QWJ2004711"), 3u);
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
    // A path with a space or a single quote is wrapped in single quotes, and each quote inside
    // becomes '\'' (close, escaped quote, reopen).
    EXPECT_EQ(RestoreCommand("/home/Jo's data/a b.txt"), "qwj2-flash settings restore '/home/Jo'\\''s data/a b.txt'");
    // Only the ".txt" ending is swapped for ".journal"; the rest of the name is kept.
    EXPECT_EQ(JournalPathFor("/x/QWJ2-1.txt"), "/x/QWJ2-1.journal");
}

} // namespace
