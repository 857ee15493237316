// What a run that finds an earlier main-controller upgrade does with it, as
// qwj2-flash is run by a person or a script: it never writes older settings
// over the owner's newer ones, finishes an upgrade once, says at once when
// its journal cannot be written, and asks about a unit that cannot say its
// serial number instead of guessing.
#include "FlashKit.h"
#include "JournalKit.h"

#include "cli/FlashOptions.h"
#include "settings/UpgradeJournal.h"

#include <wx/dir.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using flashtest::CatalogueSettings;
using flashtest::Events;
using flashtest::FlashRun;

wxString SettingsFolder(const TempDir& folder)
{
    return folder.File("data") + "/qwj2-loader/settings";
}

CJournal NewestJournal(const TempDir& folder)
{
    CJournal newest;
    wxArrayString names;
    if (wxDir::Exists(SettingsFolder(folder)))
        wxDir::GetAllFiles(SettingsFolder(folder), &names, "*.journal", wxDIR_FILES);
    for (const wxString& name : names)
    {
        CJournal journal;
        if (ReadJournal(name, journal) && (!newest.started.IsValid() || journal.started >= newest.started))
            newest = journal;
    }
    return newest;
}

std::unique_ptr<vu::CVirtualUnit> OwnersUnit(const TempDir& folder, vu::UnitOptions options = {})
{
    if (options.versions.empty())
        options.versions = {{"Main.Version", "v2.10"}, {"DSP.Version", "v9.99"}};
    auto unit = flashtest::StartUnit(folder, options);
    unit->SetSetting("Main.Volume", "-35");
    unit->SetSetting("Preset2.Name", "Caf\xE9");
    return unit;
}

// Killed once its settings were saved, before anything on the unit changed;
// the owner then set two settings with the remote. The next run starts an
// upgrade of its own and keeps what the owner set.
TEST(FlashResume, AnUpgradeThatOnlySavedTheSettingsIsNeverWrittenBack)
{
    TempDir folder;
    vu::UnitOptions options;
    // The unit takes no loader while the first run lives: killed, it has
    // changed nothing on the unit, whenever the kill lands.
    options.faults.items["no-upgrade-ok"] = -1;
    auto unit = OwnersUnit(folder, options);
    const std::string port = unit->SlavePath();
    {
        FlashRun first(folder, {"update", "--yes", "--json", "--port", port});
        ASSERT_TRUE(first.WaitUntil([&] { return NewestJournal(folder).Reached(JournalStep::SettingsSaved); }));
        kill(first.pid, SIGKILL);
        first.Wait();
    }
    unit->SetFaults({});
    const CJournal old = NewestJournal(folder);
    ASSERT_EQ(old.LastStep(), "settings saved");
    unit->SetSetting("Main.Volume", "-20");
    unit->SetSetting("Preset2.Name", "Movie Night");

    FlashRun second(folder, {"update", "--yes", "--json", "--port", port});
    EXPECT_EQ(FLASH_OK, second.Wait()) << second.out << second.err;

    EXPECT_TRUE(Events(second.out, "unfinished").empty()) << second.out;
    EXPECT_EQ(unit->Setting("Main.Volume"), "-20");
    EXPECT_EQ(unit->Setting("Preset2.Name"), "Movie Night");
    EXPECT_EQ(unit->Counters().programmingsCompleted, 1u);
    // Its files are kept, and it is offered no more.
    EXPECT_TRUE(wxFileExists(old.path));
    EXPECT_TRUE(CUpgradeRecords(SettingsFolder(folder)).Unfinished("").empty());
    EXPECT_NE(second.Log().find("nothing on the unit had been changed (reached: settings saved); not offered"),
              std::string::npos);
}

// The command the summary of a failed main controller advises finishes the
// upgrade once: the image programmed and the settings written back one time
// each, and the journal ends with "done".
TEST(FlashResume, TheAdvisedCommandAfterAFailedMainFinishesItOnce)
{
    TempDir folder;
    vu::UnitOptions options;
    options.onceFaults.items["mcu-bad-crc"] = -1;
    auto unit = OwnersUnit(folder, options);
    const std::map<std::string, std::string> before = CatalogueSettings(*unit);
    const std::string port = unit->SlavePath();
    std::string again;
    {
        FlashRun first(folder, {"update", "--yes", "--json", "--on-error", "abort", "--port", port});
        EXPECT_EQ(FLASH_MODULE_FAILED, first.Wait()) << first.out << first.err;
        const std::vector<JsonValue> summary = Events(first.out, "summary");
        ASSERT_EQ(summary.size(), 1u);
        again = summary[0]["again"].text;
    }
    ASSERT_EQ(again, "qwj2-flash update --port " + port + " --modules main");
    const vu::UnitCounters atFailure = unit->Counters();

    FlashRun advised(folder, {"update", "--port", port, "--modules", "main", "--yes", "--json"});
    EXPECT_EQ(FLASH_OK, advised.Wait()) << advised.out << advised.err;

    EXPECT_EQ(Events(advised.out, "unfinished").size(), 1u);
    EXPECT_EQ(unit->Counters().programmingsCompleted - atFailure.programmingsCompleted, 1u);
    EXPECT_LT(unit->Counters().settingsApplied - atFailure.settingsApplied, 2 * before.size());
    EXPECT_EQ(CatalogueSettings(*unit), before);
    const CJournal journal = NewestJournal(folder);
    EXPECT_EQ(journal.steps.back(), JournalStep::Done);
    EXPECT_EQ(std::count(journal.steps.begin(), journal.steps.end(), JournalStep::Done), 1);
    EXPECT_NE(advised.Log().find("current after finishing the earlier upgrade: not programmed again"),
              std::string::npos);
}

// The journal cannot take its next step (its path is taken by a folder, which
// stops root as well as anyone): said on screen at once, and the run ends as
// one that could not keep the settings safe.
TEST(FlashResume, AJournalStepThatCannotBeWrittenIsSaidAndEndsTheRun)
{
    TempDir folder;
    vu::UnitOptions options;
    // Time to take the journal's place while the unit checks its image.
    options.faults.items["mcu-verify-ms"] = 6000;
    auto unit = OwnersUnit(folder, options);
    FlashRun run(folder, {"update", "--yes", "--json", "--port", unit->SlavePath()});
    ASSERT_TRUE(run.WaitUntil([&] { return NewestJournal(folder).Reached(JournalStep::ImageSent); }));
    const std::string journal = NewestJournal(folder).path.ToStdString();
    std::filesystem::rename(journal, journal + ".moved");
    std::filesystem::create_directory(journal);

    EXPECT_EQ(FLASH_NOT_WRITTEN, run.Wait()) << run.out << run.err;

    EXPECT_NE(run.err.find("The upgrade's journal could not be written"), std::string::npos) << run.err;
    EXPECT_EQ(Events(run.out, "journalNotWritten").size(), 1u) << run.out;
}

// A unit held in its boot loader shows no serial number, on a port whose
// name changed since the cut. Every unfinished upgrade of the computer is
// listed; --yes alone finishes none; --finish names the one that was its.
TEST(FlashResume, AUnitThatCannotSayItsSerialIsAskedAboutNeverGuessed)
{
    TempDir folder;
    vu::UnitOptions options;
    options.mode = vu::UnitMode::BootLoader;
    options.versions = {{"Main.Version", "v2.10"}};
    auto unit = flashtest::StartUnit(folder, options);
    const std::string port = unit->SlavePath();

    CUnitSettings saved;
    saved.values["Main.Volume"] = "-35";
    saved.values["Preset2.Name"] = "Movie Night";
    LeftUpgrade left;
    left.port = "/dev/ttyUSB0"; // the adapter's name before it came back
    left.steps = {JournalStep::SettingsSaved, JournalStep::LoaderEntered};
    left.started = wxDateTime::Now().Subtract(wxTimeSpan::Hours(2));
    const CJournal its = LeaveUpgrade(SettingsFolder(folder), saved, left);
    LeftUpgrade other = left;
    other.serial = "QWJ2000002";
    other.started = wxDateTime::Now().Subtract(wxTimeSpan::Hours(1));
    LeaveUpgrade(SettingsFolder(folder), saved, other);

    {
        FlashRun yes(folder, {"update", "--yes", "--json", "--port", port});
        EXPECT_EQ(FLASH_CANNOT_UPDATE, yes.Wait()) << yes.out << yes.err;
        const std::vector<JsonValue> offered = Events(yes.out, "unfinished");
        ASSERT_EQ(offered.size(), 2u) << yes.out;
        EXPECT_EQ(offered[0]["serial"].text, "QWJ2000002");
        EXPECT_EQ(offered[1]["serial"].text, "QWJ2004711");
        EXPECT_EQ(offered[0]["matchedBy"].text, "choice");
        EXPECT_EQ(unit->Counters().programmingsCompleted, 0u);
        EXPECT_NE(yes.err.find("--finish"), std::string::npos) << yes.err;
    }

    FlashRun chosen(folder, {"update", "--yes", "--json", "--port", port, "--finish", its.path.ToStdString()});
    EXPECT_EQ(FLASH_OK, chosen.Wait()) << chosen.out << chosen.err;
    EXPECT_EQ(unit->Counters().programmingsCompleted, 1u);
    EXPECT_EQ(unit->Identity().mode, vu::UnitMode::Normal);
    EXPECT_EQ(unit->Setting("Main.Volume"), "-35");
    EXPECT_EQ(unit->Setting("Preset2.Name"), "Movie Night");
    CJournal after;
    ASSERT_TRUE(ReadJournal(its.path, after));
    EXPECT_TRUE(after.Finished());
    // The other unit's upgrade is left as it was.
    EXPECT_EQ(CUpgradeRecords(SettingsFolder(folder)).Unfinished("").size(), 1u);
}

} // namespace
