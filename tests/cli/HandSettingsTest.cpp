// settings restore with a file a person wrote: the settings it names reach
// the unit, and not one other setting of the unit changes.
#include "FlashKit.h"
#include "JsonDocument.h"

#include "cli/FlashOptions.h"

#include <map>
#include <string>

namespace {

using flashtest::Events;
using flashtest::FlashRun;
using flashtest::StartUnit;

} // namespace

TEST(FlashHandSettings, OnlyTheSettingsTheFileNamesChange)
{
    TempDir folder;
    auto unit = StartUnit(folder);
    // The unit's own values away from the defaults: a file read as a whole
    // set would put the defaults back over them.
    unit->SetSetting("Main.Volume", "-27");
    unit->SetSetting("Zone2.Source", "4");
    unit->SetSetting("Source3.Name", "Tape Deck");
    unit->SetSetting("iPod.Shuffle", "On");
    const std::map<std::string, std::string> before = unit->Settings();
    const std::string file = folder.Write("lounge.txt", "# for the lounge\n"
                                                        "Main.Volume=-35\n"
                                                        "Preset2.Name=Movie Night\n"
                                                        "Source4.Name=B\xC3\xBCro TV\n");

    FlashRun restore(folder, {"settings", "restore", file, "--json", "--port", unit->SlavePath()});
    ASSERT_EQ(FLASH_OK, restore.Wait()) << restore.err;
    std::map<std::string, std::string> want = before;
    want["Main.Volume"] = "-35";
    want["Preset2.Name"] = "Movie Night";
    want["Source4.Name"] = "B\xFCro TV"; // the unit's own byte, Latin-1
    EXPECT_EQ(want, unit->Settings());
    EXPECT_EQ(3u, unit->Counters().settingsApplied);
    const std::vector<JsonValue> restored = Events(restore.out, "settingsRestored");
    ASSERT_EQ(1u, restored.size()) << restore.out;
    EXPECT_EQ(3, restored[0]["settings"].number);
    EXPECT_EQ(3, restored[0]["sent"].number);
    EXPECT_TRUE(restored[0]["writtenByHand"].boolean);
    std::string problem;
    const jsondoc::JsonDocument doc = jsondoc::ReadDocument(&problem);
    ASSERT_EQ("", problem);
    EXPECT_EQ(1u, jsondoc::CheckRun(doc, restore.out).count("settingsRestored")) << "as the manual page says";

    // A person is told which settings go and which stay.
    FlashRun again(folder, {"settings", "restore", file, "--port", unit->SlavePath()});
    ASSERT_EQ(FLASH_OK, again.Wait()) << again.err;
    EXPECT_NE(std::string::npos,
              again.out.find("3 settings from a file written by hand; the unit's other settings are left as they are"))
        << again.out;
    EXPECT_EQ(want, unit->Settings());
}
