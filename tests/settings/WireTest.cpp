// Retrieve and Restore over a pseudo-terminal against a scripted unit, for
// lines no unit in good order sends: stray lines among the settings.
#include "OutcomeChecks.h"
#include "LogLines.h"
#include "WxPrint.h"
#include "ScriptedUnit.h"
#include "link/ComPort.h"
#include "link/Timing.h"
#include "settings/SettingsCatalogue.h"
#include "settings/UnitSettings.h"

#include <gtest/gtest.h>

namespace {

ScriptedUnit::Settings CatalogueDefaults()
{
    size_t count = 0;
    const SettingDefault* table = GetSettingsCatalogue(&count);
    ScriptedUnit::Settings s;
    for (size_t i = 0; i < count; ++i)
        s.emplace_back(table[i].key, table[i].value);
    return s;
}

class SettingsWire : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Holds(port.Open(unit.Path(), 115200))); }

    // The settings lines the host wrote, with "Audyssey.Upgrade=Yes" kept.
    std::vector<std::string> SettingsSent() const
    {
        std::vector<std::string> sent;
        for (const auto& line : unit.Received())
            if (line.find('=') != std::string::npos)
                sent.push_back(line);
        return sent;
    }

    ScriptedUnit unit;
    CComPort port;
    CUnitSettings settings;
    LogLines log;
};

// The dump of an older unit, with stray lines among the settings.
TEST_F(SettingsWire, OlderDumpIsTranslatedAndStrayLinesSetAside)
{
    unit.AddLines("Main", {
                              "Main.Bass=3",
                              "Main.ListeningMode.DolbyDigital=PLIIMovie",
                              "Main.ListeningMode.Digital=Stereo",
                              "Main.Speaker.Back.Config1=1",
                              "Main.Speaker.Back.Config2=Small",
                              "=Main.Treble=5",
                              "Main.Treble",
                          });
    unit.AddLines("Source1", {"Source1.ListeningMode.DolbyDigital=PLIIMovie"});
    unit.AddLines("Preset2", {"Preset2.Speaker.Back.Config1=0", "Preset2.Speaker.Back.Config2=Large"});
    unit.AddLines("Terminal", {"Terminal.Echo=Off", "Terminal.Baud=115200"});

    EXPECT_TRUE(Holds(settings.Retrieve(port, "v1.50", 0, true)));

    CUnitSettings::Map expected = CUnitSettings().values;
    expected["Main.Bass"] = "3";
    expected["Main.ListeningMode.Dolby.Surround"] = "PLIIMovie";
    expected["Main.ListeningMode.PCM.Stereo"] = "Stereo";
    expected["Main.Speaker.Back.Config"] = "Small";
    expected["Main.Speaker.Back.Mode"] = "Mono";
    expected["Preset2.Speaker.Back.Config"] = "Off";
    expected["Preset2.Speaker.Back.Mode"] = "Stereo";
    EXPECT_EQ(settings.values, expected);
    const CUnitSettings::Map extras = {
        {"Main.Speaker.Back.Config1", "1"},
        {"Main.Speaker.Back.Config2", "Small"},
        {"Main.Treble", "Main.Treble"},
        {"Preset2.Speaker.Back.Config1", "0"},
        {"Preset2.Speaker.Back.Config2", "Large"},
        {"Source1.ListeningMode.Dolby.Surround", "PLIIMovie"},
        {"Terminal.Baud", "115200"},
        {"Terminal.Echo", "Off"},
    };
    EXPECT_EQ(settings.extras, extras);
    // Logged after translation; the ignored line and unchanged defaults not.
    const std::vector<std::string> logged = {
        "retrieve current user settings",
        "Main.Bass=3",
        "Main.ListeningMode.Dolby.Surround=PLIIMovie",
        "Main.ListeningMode.PCM.Stereo=Stereo",
        "Main.Speaker.Back.Config1=1",
        "Main.Speaker.Back.Config2=Small",
        "Main.Treble",
        "Source1.ListeningMode.Dolby.Surround=PLIIMovie",
        "Preset2.Speaker.Back.Config1=0",
        "Preset2.Speaker.Back.Config2=Large",
        "Terminal.Echo=Off",
        "Terminal.Baud=115200",
    };
    EXPECT_EQ(log.Texts(), logged);

    // Nothing outside the catalogue goes back.
    unit.SetSettings(CatalogueDefaults());
    unit.ClearReceived();
    settings.Restore(port, nullptr, false);
    const auto sent = SettingsSent();
    EXPECT_EQ(sent.size(), 771u + 40u);
    for (const auto& line : sent)
    {
        const std::string key = line.substr(0, line.find('='));
        EXPECT_TRUE(key == "Audyssey.Upgrade" || settings.values.count(key)) << line;
    }
}

// A line that sends a line every few milliseconds, past the read's time
// bound: every read ends with that failure, at whatever moment the bound
// falls within the wait for the next line. Only a read during which the
// line really fell silent (a busy machine stalled the talker) may end well.
TEST_F(SettingsWire, AReadThatKeepsTalkingPastItsBoundIsAFailure)
{
    qwj::CTimeBase clock(0.02); // the bound 1.2 s
    // The silence 400 ms: more than a busy machine holds the line's bytes
    // back (a stopped process, a kernel worker that waits for a core).
    clock.SetBudgetFloor(400);
    port.SetTimeBase(&clock);
    unit.Chatter("Junk.Line=noise", 4);
    for (int run = 0; run < 5; ++run)
    {
        SCOPED_TRACE(run);
        CUnitSettings s;
        const qwj::Outcome read = s.Retrieve(port, "v2.10", 0, false);
        if (read)
        {
            EXPECT_GE(unit.LongestChatterGapMs(), clock.Budget(1000));
            continue;
        }
        EXPECT_EQ(read.Reason(), "the unit kept sending for more than 60 s");
    }
}

// The settings are read until two reads agree: twice from a unit in good
// order; a dump that differs every time fails after four reads, and the
// maps are left as they were.
TEST_F(SettingsWire, ReadsAreRepeatedUntilTwoAgree)
{
    const struct
    {
        bool numbered;
        size_t queries;
        const char* failure;
    } cases[] = {
        {false, 2 * 24, nullptr},
        {true, 4 * 24, "no two of 4 reads of the settings agreed (a noisy line or unit)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.numbered);
        ScriptedUnit scripted;
        scripted.SetSettings({{"Main.Volume", "-35"}});
        if (c.numbered)
            scripted.NumberAnswers("Preset2");
        CComPort line;
        ASSERT_TRUE(Holds(line.Open(scripted.Path(), 115200)));
        CUnitSettings s;
        const qwj::Outcome read = s.RetrieveChecked(line, "v2.10", 0, false);
        EXPECT_EQ(scripted.Received().size(), c.queries);
        if (!c.failure)
        {
            ASSERT_TRUE(Holds(read));
            EXPECT_EQ(s.values["Main.Volume"], "-35");
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(read.Reason(), c.failure);
        EXPECT_EQ(s.values, CUnitSettings().values);
        EXPECT_TRUE(s.extras.empty());
    }
}

} // namespace
