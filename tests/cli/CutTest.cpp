// Nothing lost when a run dies: a main-controller upgrade by qwj2-flash
// update is cut at each of its steps, once by killing the program (SIGKILL,
// no chance to clean up) and once by cutting the unit's power (the unit
// falls silent mid-sentence and comes back from its state folder alone).
// After each cut one more "update --yes" must leave the unit at the new
// main firmware with every one of its 771 settings as they were before the
// first run. The moments are found by watching the journal the run writes,
// the unit's counters and the bytes it has taken, never by sleeping.
#include "FlashKit.h"

#include "cli/FlashOptions.h"
#include "settings/UpgradeJournal.h"

#include <wx/dir.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using flashtest::CatalogueSettings;
using flashtest::Events;
using flashtest::FlashRun;

constexpr size_t kLoaderBytes = 2827;
constexpr size_t kImageBytes = 133120;

enum class Point
{
    SettingsRead,
    SettingsWritten,
    LoaderEntered,
    MidImage,
    ChecksumWait,
    ChecksumAbort,
    MidRestore
};

struct CutPoint
{
    Point point;
    const char* name;
};

const CutPoint kPoints[] = {
    {Point::SettingsRead, "during the settings read"},
    {Point::SettingsWritten, "settings file just written"},
    {Point::LoaderEntered, "loader entered"},
    {Point::MidImage, "middle of the image"},
    {Point::ChecksumWait, "checksum wait"},
    {Point::ChecksumAbort, "bad checksum, abort"},
    {Point::MidRestore, "middle of the restore"},
};

// The newest journal in the run's settings folder, finished or not.
CJournal NewestJournal(const TempDir& folder)
{
    CJournal newest;
    const wxString settings = folder.File("data") + "/qwj2-loader/settings";
    wxArrayString names;
    if (wxDir::Exists(settings))
        wxDir::GetAllFiles(settings, &names, "*.journal", wxDIR_FILES);
    for (const wxString& name : names)
    {
        CJournal journal;
        if (ReadJournal(name, journal) && (!newest.started.IsValid() || journal.started >= newest.started))
            newest = journal;
    }
    return newest;
}

wxArrayString LeftOver(const TempDir& folder, const char* pattern)
{
    wxArrayString names;
    const wxString settings = folder.File("data") + "/qwj2-loader/settings";
    if (wxDir::Exists(settings))
        wxDir::GetAllFiles(settings, &names, pattern, wxDIR_FILES);
    return names;
}

struct Row
{
    std::string point;
    std::string first;  // how the first run ended
    std::string second; // what the second run did
    bool equal = false;
};

class CutRig
{
public:
    explicit CutRig(bool cutUnit) : cutUnit(cutUnit) {}

    Row Run(const CutPoint& cut)
    {
        Row row;
        row.point = cut.name;
        TempDir folder;
        vu::UnitOptions options;
        // Only the main controller is out of date.
        options.versions = {{"Main.Version", "v2.10"}, {"DSP.Version", "v9.99"}};
        if (cut.point == Point::ChecksumWait)
            options.faults.items["mcu-verify-ms"] = 3000;
        if (cut.point == Point::ChecksumAbort)
            options.onceFaults.items["mcu-bad-crc"] = -1;
        auto unit = flashtest::StartUnit(folder, options);
        // A person's settings, bytes above 127 among them, kept by the unit
        // as it keeps everything it is told.
        unit->SetSetting("Main.Volume", "-37");
        unit->SetSetting("Zone2.Volume", "-12");
        unit->SetSetting("Source1.Name", "Wohnzimmer \xE4\xF6");
        unit->SetSetting("Source4.Name", "B\xFCro TV");
        unit->SetSetting("Preset2.Name", "Caf\xE9 \xBF\xFF");
        unit->SetSetting("Preset5.Bass", "4");
        unit->SetSetting("Audyssey.Level.Center", "3");
        unit->SetSetting("iPod.Shuffle", "On");
        EXPECT_EQ("", unit->SaveState());
        const std::map<std::string, std::string> before = CatalogueSettings(*unit);
        const std::string port = unit->SlavePath();
        const std::string newVersion = "v2.14";

        std::vector<std::string> args{"update", "--yes", "--json", "--port", port};
        if (cut.point == Point::ChecksumAbort)
            args.insert(args.end(), {"--on-error", "abort"});
        {
            FlashRun first(folder, args);
            EXPECT_TRUE(WaitForPoint(first, *unit, folder, cut.point)) << cut.name << ": the run ended first\n"
                                                                       << first.out << first.err << "\nlog:\n"
                                                                       << first.Log();
            const CJournal atCut = NewestJournal(folder);
            if (cut.point != Point::ChecksumAbort)
                Cut(first, *unit);
            const int status = first.Wait();
            row.first = "exit " + std::to_string(status);
            if (!atCut.path.empty())
                row.first += ", journal: " + atCut.LastStep().ToStdString();
            if (cutUnit && cut.point == Point::ChecksumAbort)
            {
                EXPECT_TRUE(unit->PowerCut().operator bool());
            }
            if (cutUnit)
            {
                const qwj::Outcome on = unit->PowerOn();
                EXPECT_TRUE(on) << on.Reason();
                row.first += std::string(", unit back ") + vu::ModeName(unit->Identity().mode);
            }
            // A run that ended by itself with the settings not written back
            // names the file and the command.
            const std::vector<JsonValue> left = Events(first.out, "settingsLeft");
            if (status != 128 + SIGKILL && !atCut.path.empty() && !atCut.Reached(JournalStep::SettingsRestored))
            {
                EXPECT_EQ(1u, left.size()) << cut.name << "\n" << first.out;
                if (!left.empty())
                {
                    EXPECT_EQ("qwj2-flash settings restore " + atCut.settingsFile.ToStdString(),
                              left[0]["command"].text);
                }
            }
        }

        const vu::UnitCounters counted = unit->Counters();
        FlashRun second(folder, {"update", "--yes", "--json", "--port", port});
        const int status = second.Wait();
        EXPECT_EQ(FLASH_OK, status) << cut.name << "\n" << second.out << second.err;
        const std::vector<JsonValue> unfinished = Events(second.out, "unfinished");
        const unsigned long programmed = unit->Counters().programmingsCompleted - counted.programmingsCompleted;
        if (unfinished.empty())
            row.second = "no journal: a new upgrade";
        else
        {
            row.second =
                "finished (by " + unfinished[0]["matchedBy"].text + ", reached: " + unfinished[0]["reached"].text + ")";
        }
        row.second += programmed > 0 ? ", main programmed" : ", main kept";
        row.second += ", settings written back";
        if (status != FLASH_OK)
            row.second += ", exit " + std::to_string(status);

        EXPECT_EQ(newVersion, unit->Memory().versions["Main.Version"]) << cut.name;
        EXPECT_EQ(vu::UnitMode::Normal, unit->Identity().mode) << cut.name;
        const std::map<std::string, std::string> after = CatalogueSettings(*unit);
        row.equal = after == before && after.size() == 771;
        EXPECT_TRUE(row.equal) << cut.name;
        EXPECT_TRUE(CUpgradeRecords(folder.File("data") + "/qwj2-loader/settings").Unfinished("").empty()) << cut.name;
        EXPECT_TRUE(LeftOver(folder, "*.part").empty()) << cut.name;
        return row;
    }

private:
    // Waits for the moment of the cut; false when the run ended first.
    bool WaitForPoint(FlashRun& run, const vu::CVirtualUnit& unit, const TempDir& folder, Point point)
    {
        auto reached = [&folder](JournalStep step) { return NewestJournal(folder).Reached(step); };
        switch (point)
        {
        case Point::SettingsRead:
            // The dump is under way and the host reads until a silence.
            return run.WaitUntil([&] { return unit.Counters().groupQueries > 0; });
        case Point::SettingsWritten:
            return run.WaitUntil([&] { return reached(JournalStep::SettingsSaved); });
        case Point::LoaderEntered:
            return run.WaitUntil([&] { return reached(JournalStep::LoaderEntered); });
        case Point::MidImage: {
            unsigned long start = 0;
            if (!run.WaitUntil([&] { return reached(JournalStep::SettingsSaved); }))
                return false;
            start = unit.Counters().bytesReceived;
            return run.WaitUntil(
                [&] { return unit.Counters().bytesReceived >= start + kLoaderBytes + kImageBytes / 2; });
        }
        case Point::ChecksumWait:
            // The unit checks the image for a while before its checksum.
            return run.WaitUntil([&] { return reached(JournalStep::ImageSent); });
        case Point::ChecksumAbort:
            return run.WaitUntil([&] { return reached(JournalStep::ChecksumFailed); });
        case Point::MidRestore:
            return run.WaitUntil([&] { return unit.Counters().settingsApplied >= 385; });
        }
        return false;
    }

    void Cut(FlashRun& run, vu::CVirtualUnit& unit)
    {
        if (cutUnit)
        {
            const qwj::Outcome cut = unit.PowerCut();
            EXPECT_TRUE(cut) << cut.Reason();
        }
        else
            kill(run.pid, SIGKILL);
    }

    const bool cutUnit;
};

// Every point in turn, each on a fresh unit; the table says how it went.
void CutAtEveryPoint(bool cutUnit, const char* title)
{
    CutRig rig(cutUnit);
    std::vector<Row> rows;
    for (const CutPoint& cut : kPoints)
        rows.push_back(rig.Run(cut));
    std::printf("\n%s\n", title);
    std::printf("%-28s | %-58s | %-86s | %s\n", "point", "first run", "second run (update --yes)", "settings equal");
    for (const Row& row : rows)
        std::printf("%-28s | %-58s | %-86s | %s\n", row.point.c_str(), row.first.c_str(), row.second.c_str(),
                    row.equal ? "yes" : "no");
    std::fflush(stdout);
}

TEST(CutAtEveryStep, TheProgramKilled)
{
    CutAtEveryPoint(false, "qwj2-flash update killed (SIGKILL):");
}

TEST(CutAtEveryStep, TheUnitsPowerCut)
{
    CutAtEveryPoint(true, "the unit's power cut, then back on:");
}

} // namespace
