// Retrieve and Restore over a pseudo-terminal against a scripted unit: the
// lines older firmware sends, and exactly what goes back on the wire.
#include "LogCapture.h"
#include "ScriptedUnit.h"
#include "link/ComPort.h"
#include "link/Timing.h"
#include "settings/SettingsCatalogue.h"
#include "settings/UnitSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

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

CUnitSettings::Map DefaultValues()
{
    return CUnitSettings().values;
}

class SettingsWire : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(port.Open(unit.Path(), 115200)) << port.GetOpenError(); }
    void TearDown() override { qwj::SetTimeScale(1.0); }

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
    LogCapture log;
};

TEST_F(SettingsWire, SilentUnitKeepsDefaultsAndGetsThemAllBack)
{
    unit.SetEcho(false);
    settings.Retrieve(port, "v1.50", 0, true);
    EXPECT_EQ(settings.values, DefaultValues());
    EXPECT_TRUE(settings.extras.empty());
    ASSERT_FALSE(unit.Received().empty());
    EXPECT_EQ(unit.Received().front(), "Main?");
    EXPECT_EQ(unit.Received().back(), "Terminal?");
    EXPECT_EQ(unit.Received().size(), 24u);
    EXPECT_EQ(log.lines, std::vector<std::string>{"retrieve current user settings"});

    // No setting is confirmed, so every one costs its whole budget: shortened.
    qwj::SetTimeScale(0.05);
    unit.ClearReceived();
    log.lines.clear();
    settings.Restore(port, nullptr, true);

    std::vector<std::string> expected;
    std::vector<std::string> unconfirmed;
    for (const auto& v : settings.values) {
        const std::string line = (v.first + "=" + v.second).ToStdString();
        if (v.first.StartsWith("Audyssey."))
            expected.push_back("Audyssey.Upgrade=Yes");
        expected.push_back(line);
        unconfirmed.push_back(line);
    }
    EXPECT_EQ(expected.size(), 771u + 40u);
    EXPECT_EQ(SettingsSent(), expected);
    // With the flag every unconfirmed setting is logged.
    ASSERT_EQ(log.lines.size(), 771u + 2);
    EXPECT_EQ(log.lines.front(), "restore user settings");
    EXPECT_EQ(log.lines.back(), "restore user settings complete");
    EXPECT_EQ(std::vector<std::string>(log.lines.begin() + 1, log.lines.end() - 1), unconfirmed);
}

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

    settings.Retrieve(port, "v1.50", 0, true);

    CUnitSettings::Map expected = DefaultValues();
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
    EXPECT_EQ(log.lines, logged);

    // Nothing outside the catalogue goes back.
    unit.SetSettings(CatalogueDefaults());
    unit.ClearReceived();
    settings.Restore(port, nullptr, false);
    const auto sent = SettingsSent();
    EXPECT_EQ(sent.size(), 771u + 40u);
    for (const auto& line : sent) {
        const std::string key = line.substr(0, line.find('='));
        EXPECT_TRUE(key == "Audyssey.Upgrade" || settings.values.count(key)) << line;
    }
}

TEST_F(SettingsWire, VersionAndDspRules)
{
    unit.SetSettings({
        {"Main.ListeningMode", "PLIIMovie"},
        {"Preset1.ListeningMode", "Stereo"},
        {"Source10.VideoFormat", "HDMI"},
        {"Audyssey.Level.Left", "3"},
        {"Audyssey.Speaker.Sub", "Yes"},
    });
    const struct
    {
        const char* version;
        int dsp;
        const char* listeningMode;
        const char* presetMode;
        const char* source10;
        const char* audyssey; // Level.Left; Speaker.Sub follows it
    } cases[] = {
        {"v1.18", 6, "AudioCodec", "AudioCodec", "Tuner", "Unknown"},
        {"v1.19", 5, "PLIIMovie", "Stereo", "Tuner", "3"},
        {"v1.36", 0, "PLIIMovie", "Stereo", "Tuner", "3"},
        {"v1.4", 6, "PLIIMovie", "Stereo", "HDMI", "Unknown"},
    };
    qwj::SetTimeScale(0.2); // the dump ends after a shorter silence
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << ", DSP " << c.dsp);
        CUnitSettings s;
        s.Retrieve(port, c.version, c.dsp, false);
        EXPECT_EQ(s.values["Main.ListeningMode"], c.listeningMode);
        EXPECT_EQ(s.values["Preset1.ListeningMode"], c.presetMode);
        EXPECT_EQ(s.values["Source10.VideoFormat"], c.source10);
        EXPECT_EQ(s.values["Audyssey.Level.Left"], c.audyssey);
        EXPECT_EQ(s.values["Audyssey.Speaker.Sub"], c.dsp > 5 ? "Unknown" : "Yes");
        EXPECT_TRUE(s.extras.empty());
    }
}

TEST_F(SettingsWire, RestoreOrderAndProgress)
{
    unit.SetSettings(CatalogueDefaults());
    std::vector<int> percents;
    settings.Restore(port, [&](int percent) { percents.push_back(percent); }, true);

    // Every setting was confirmed, so only the two framing lines are logged.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"restore user settings", "restore user settings complete"}));

    const auto sent = SettingsSent();
    ASSERT_EQ(sent.size(), 771u + 40u);
    std::vector<std::string> keys;
    for (size_t i = 0; i < sent.size(); ++i) {
        const std::string key = sent[i].substr(0, sent[i].find('='));
        if (key == "Audyssey.Upgrade") {
            EXPECT_EQ(sent[i], "Audyssey.Upgrade=Yes");
            ASSERT_LT(i + 1, sent.size());
            EXPECT_EQ(sent[i + 1].rfind("Audyssey.", 0), 0u) << sent[i + 1];
            continue;
        }
        keys.push_back(key);
    }
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Audyssey.Upgrade=Yes"), 40);
    EXPECT_EQ(sent.front(), "Audyssey.Upgrade=Yes");
    EXPECT_EQ(keys.front(), "Audyssey.Distance.BackLeft");
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(keys[i].rfind("Audyssey.", 0), 0u) << keys[i];
    for (size_t i = keys.size() - 6; i < keys.size(); ++i)
        EXPECT_EQ(keys[i].rfind("iPod.", 0), 0u) << keys[i];

    auto position = [&](const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) - keys.begin();
    };
    EXPECT_LT(position("Source1.VideoInput"), position("Source10.Preset"));
    EXPECT_LT(position("Source10.VideoInput"), position("Source2.AnalogAudioFormat"));
    EXPECT_EQ(position("Source10.VideoInput") + 1, position("Source2.AnalogAudioFormat"));

    ASSERT_EQ(percents.size(), 771u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents[7], 1); // 100 * 8 / 771
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

// What the unit held before its main firmware was replaced is what it holds
// afterwards, values with expression characters included.
TEST_F(SettingsWire, RoundTripBringsBackEverySetting)
{
    ScriptedUnit::Settings before = CatalogueDefaults();
    int n = 0;
    for (auto& setting : before) {
        ++n;
        setting.second = "v" + std::to_string(n) + (n % 7 == 0 ? " (x)[y]*^$" : "");
    }
    unit.SetSettings(before);
    unit.AddLines("Terminal", {"Terminal.Echo=Off"});

    settings.Retrieve(port, "v1.50", 0, false);
    unit.SetSettings(CatalogueDefaults()); // what a new main firmware does
    unit.ClearReceived();
    settings.Restore(port, nullptr, true);

    EXPECT_EQ(unit.GetSettings(), before);
    EXPECT_EQ(settings.extras.size(), 1u);
    // Every setting was confirmed; nothing outside the catalogue was sent.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"retrieve current user settings", "restore user settings",
                                                    "restore user settings complete"}));
    for (const auto& line : unit.Received())
        EXPECT_EQ(line.rfind("Terminal", 0), std::string::npos) << line;
}

} // namespace
