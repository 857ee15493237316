// Retrieve and Restore against the virtual unit over a pseudo-terminal: the
// rules as a unit of each firmware age exercises them, and the round trip
// around a main-controller upgrade.
#include "UnitChecks.h"
#include "LogLines.h"
#include "WxPrint.h"
#include "link/ComPort.h"
#include "link/Timing.h"
#include "OutcomeChecks.h"
#include "TempDir.h"
#include "unit/Pty.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsFile.h"
#include "settings/UnitSettings.h"
#include "unit/VirtualUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

std::vector<SettingDefault> Catalogue()
{
    size_t count = 0;
    const SettingDefault* table = GetSettingsCatalogue(&count);
    return std::vector<SettingDefault>(table, table + count);
}

class SettingsOnUnit : public testing::Test
{
protected:
    void StartUnit(const std::string& mainVersion = "", const vu::UnitFaults& faults = {})
    {
        vu::UnitOptions options;
        if (!mainVersion.empty())
            options.versions["Main.Version"] = mainVersion;
        options.faults = faults;
        unit = std::make_unique<vu::CVirtualUnit>(options);
        ASSERT_TRUE(Started(*unit));
        port.SetTimeBase(&clock);
        ASSERT_TRUE(Holds(port.Open(unit->SlavePath(), 115200)));
    }

    // The unit reads on its own thread: wait (up to a generous limit) until
    // it has taken count lines, for a host that did not wait for replies.
    void WaitUntilUnitHasRead(unsigned long count) const
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (unit->Counters().linesReceived < count && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The setting lines the unit received, in order.
    std::vector<std::string> SettingLines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : unit->ReceivedLines())
            if (line.find('=') != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    std::unique_ptr<vu::CVirtualUnit> unit;
    qwj::CTimeBase clock; // the port's; before it, which counts on it
    CComPort port;
    CUnitSettings settings;
    LogLines log;
};

TEST_F(SettingsOnUnit, SilentUnitKeepsDefaultsAndGetsThemAllBack)
{
    vu::UnitFaults silent;
    silent.items["silent"] = 0;
    StartUnit("", silent);

    EXPECT_TRUE(Holds(settings.Retrieve(port, "v2.10", 0, true))); // ends after a second of silence
    EXPECT_EQ(settings.values, CUnitSettings().values);
    EXPECT_TRUE(settings.extras.empty());
    const auto queries = unit->ReceivedLines();
    ASSERT_EQ(queries.size(), 24u);
    EXPECT_EQ(queries.front(), "Main?");
    EXPECT_EQ(queries.back(), "Terminal?");
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"retrieve current user settings"});

    // No setting is confirmed, so each costs its whole budget: shortened here.
    clock.SetScale(0.05);
    log.Clear();
    EXPECT_EQ(settings.Restore(port, nullptr, true), 0u);
    WaitUntilUnitHasRead(24 + 771 + 40);

    std::vector<std::string> expected;
    std::vector<std::string> unconfirmed;
    for (const auto& v : settings.values)
    {
        const std::string line = (v.first + "=" + v.second).ToStdString();
        if (v.first.StartsWith("Audyssey."))
            expected.push_back("Audyssey.Upgrade=Yes");
        expected.push_back(line);
        unconfirmed.push_back(line);
    }
    EXPECT_EQ(SettingLines(), expected);
    EXPECT_EQ(expected.size(), 771u + 40u);
    const std::vector<std::string> lines = log.Texts();
    ASSERT_EQ(lines.size(), 771u + 3);
    EXPECT_EQ(lines.front(), "restore user settings");
    EXPECT_EQ(lines[771 + 1], "restore user settings complete");
    EXPECT_EQ(lines.back(), "771 of 771 user settings were not confirmed by the unit");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 2), unconfirmed);
}

// One unit per firmware age, holding the same settings: what each rule makes
// of what it reports.
TEST_F(SettingsOnUnit, VersionDspAndBackSpeakerRules)
{
    const struct
    {
        const char* version;
        int dsp;
        const char* listeningMode; // Main's and Preset1's
        const char* source10;
        const char* audyssey;   // Level.Left, and Speaker.Back.Config/Mode
        bool olderBackSpeakers; // reported as Config1/Config2
    } cases[] = {
        {"v1.18", 6, "AudioCodec", "Tuner", "Unknown", true}, {"v1.18", 0, "AudioCodec", "Tuner", "3", true},
        {"v1.19", 5, "PLIIMovie", "Tuner", "3", false},       {"v1.36", 0, "PLIIMovie", "Tuner", "3", false},
        {"v1.4", 6, "PLIIMovie", "HDMI", "Unknown", false},
    };
    clock.SetScale(0.5); // each dump ends after a shorter silence
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.version << ", DSP " << c.dsp);
        StartUnit(c.version);
        unit->SetSetting("Main.ListeningMode", "PLIIMovie");
        unit->SetSetting("Preset1.ListeningMode", "PLIIMovie");
        unit->SetSetting("Source10.VideoFormat", "HDMI");
        unit->SetSetting("Audyssey.Level.Left", "3");
        unit->SetSetting("Audyssey.Speaker.Back.Config", "Large");
        unit->SetSetting("Audyssey.Speaker.Back.Mode", "Mono");
        unit->SetSetting("Main.Speaker.Back.Config", "Large");
        unit->SetSetting("Main.Speaker.Back.Mode", "Mono");
        unit->SetSetting("Preset2.Speaker.Back.Config", "Off");
        unit->SetSetting("Preset3.Speaker.Back.Config", "Small");
        unit->SetSetting("Preset3.Speaker.Back.Mode", "Stereo");
        // Names older firmware used.
        unit->SetSetting("Main.ListeningMode.DolbyDigital", "PLIIMovie");
        unit->SetSetting("Preset4.ListeningMode.DTS", "NEO6Music");
        unit->SetSetting("Source1.ListeningMode.Digital", "Stereo");

        CUnitSettings s;
        EXPECT_TRUE(Holds(s.Retrieve(port, c.version, c.dsp, false)));
        EXPECT_EQ(s.values["Main.ListeningMode"], c.listeningMode);
        EXPECT_EQ(s.values["Preset1.ListeningMode"], c.listeningMode);
        EXPECT_EQ(s.values["Source10.VideoFormat"], c.source10);
        EXPECT_EQ(s.values["Audyssey.Level.Left"], c.audyssey);
        EXPECT_EQ(s.values["Main.Speaker.Back.Config"], "Large");
        EXPECT_EQ(s.values["Main.Speaker.Back.Mode"], "Mono");
        EXPECT_EQ(s.values["Preset2.Speaker.Back.Config"], "Off");
        EXPECT_EQ(s.values["Preset3.Speaker.Back.Config"], "Small");
        EXPECT_EQ(s.values["Preset3.Speaker.Back.Mode"], "Stereo");
        const bool unknown = c.dsp > 5;
        EXPECT_EQ(s.values["Audyssey.Speaker.Back.Config"], unknown ? "Unknown" : "Large");
        EXPECT_EQ(s.values["Audyssey.Speaker.Back.Mode"], unknown ? "Unknown" : "Mono");
        EXPECT_EQ(s.values["Main.ListeningMode.Dolby.Surround"], "PLIIMovie");
        EXPECT_EQ(s.values["Preset4.ListeningMode.DTS.Surround"], "NEO6Music");
        EXPECT_EQ(s.extras["Source1.ListeningMode.PCM.Stereo"], "Stereo");
        EXPECT_EQ(s.extras.count("Main.Speaker.Back.Config1"), c.olderBackSpeakers ? 1u : 0u);
        EXPECT_EQ(s.extras.count("Main.ListeningMode.DolbyDigital"), 0u);
        port.Close();
        unit.reset();
    }
}

TEST_F(SettingsOnUnit, RestoreOrderUnlocksAndProgress)
{
    StartUnit();
    // Longer reply budgets: an echo delayed by a busy machine is still a
    // confirmation. The unit echoes at once, so this costs nothing.
    clock.SetScale(4.0);
    std::vector<int> percents;
    settings.Restore(
        port, [&](int percent) { percents.push_back(percent); }, true);

    // The unit takes a calibration value only right after an unlock: all
    // 771 applied means every Audyssey key had its own.
    const vu::UnitCounters counters = unit->Counters();
    EXPECT_EQ(counters.settingsApplied, 771u);
    EXPECT_EQ(counters.audysseyUnlocks, 40u);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"restore user settings", "restore user settings complete"}));

    const auto sent = SettingLines();
    ASSERT_EQ(sent.size(), 771u + 40u);
    std::vector<std::string> keys;
    for (size_t i = 0; i < sent.size(); ++i)
    {
        if (sent[i] == "Audyssey.Upgrade=Yes")
        {
            ASSERT_LT(i + 1, sent.size());
            EXPECT_EQ(sent[i + 1].rfind("Audyssey.", 0), 0u) << sent[i + 1];
            continue;
        }
        keys.push_back(sent[i].substr(0, sent[i].find('=')));
    }
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Audyssey.Upgrade=Yes"), 40);
    EXPECT_EQ(sent.front(), "Audyssey.Upgrade=Yes");
    ASSERT_EQ(keys.size(), 771u);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(keys[i].rfind("Audyssey.", 0), 0u) << keys[i];
    for (size_t i = keys.size() - 6; i < keys.size(); ++i)
        EXPECT_EQ(keys[i].rfind("iPod.", 0), 0u) << keys[i];
    auto position = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    EXPECT_EQ(position("Source1.VideoInput") + 1, position("Source10.Preset"));
    EXPECT_EQ(position("Source10.VideoInput") + 1, position("Source2.AnalogAudioFormat"));

    ASSERT_EQ(percents.size(), 771u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents[7], 1); // 100 * 8 / 771
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

// What the unit held before its main firmware was replaced (and its settings
// reset) is what it holds afterwards, through the file that keeps them
// meanwhile, byte for byte; its Terminal settings are never sent.
TEST_F(SettingsOnUnit, RoundTripAroundAnUpgradeLosesNothing)
{
    StartUnit();
    std::map<std::string, std::string> before;
    // Names as a user types them on the unit's own keyboard: its bytes above
    // 127 (Latin-1 "ü", "é", "ß", and the highest byte there is).
    const char* const accented[] = {"B\xFCro TV", "Caf\xE9",
                                    "Stra\xDF"
                                    "e \xFF\x80"};
    int n = 0;
    for (const SettingDefault& d : Catalogue())
    {
        ++n;
        // Every value differs from its default; some carry expression characters.
        before[d.key] = std::string(d.value) + "~" + std::to_string(n) + (n % 7 == 0 ? " (x)[y]*^$" : "") +
                        (n % 5 == 0 ? accented[n % 3] : "");
        unit->SetSetting(d.key, before[d.key]);
    }
    unit->SetSetting("Source3.Name", "B\xFCro TV");
    before["Source3.Name"] = "B\xFCro TV";
    unit->SetSetting("Terminal.Echo", "Off");

    ASSERT_TRUE(Holds(settings.Retrieve(port, "v2.10", 0, false)));
    EXPECT_EQ(settings.extras.count("Terminal.Echo"), 1u);
    EXPECT_EQ(settings.extras["Terminal.Echo"], "Off");
    // The file between the two: readable as UTF-8 text, and read back whole.
    TempDir folder;
    const std::string file = folder.File("settings.txt");
    ASSERT_TRUE(Holds(SaveSettingsFile(settings, {"R430", "QWJ2004711", "v2.10"}, file)));
    EXPECT_NE(folder.Read("settings.txt").find("Source3.Name=B\xC3\xBCro TV\n"), std::string::npos);
    CUnitSettings fromFile;
    ASSERT_TRUE(Holds(LoadSettingsFile(file, fromFile)));
    for (const SettingDefault& d : Catalogue()) // as a new main firmware leaves them
        unit->SetSetting(d.key, d.value);
    unit->SetSetting("Terminal.Echo", "On");

    clock.SetScale(4.0); // as in the order test: a late echo still confirms
    EXPECT_EQ(fromFile.Restore(port, nullptr, true), 771u);

    const auto after = unit->Settings();
    for (const auto& setting : before)
    {
        auto it = after.find(setting.first);
        ASSERT_NE(it, after.end()) << setting.first;
        EXPECT_EQ(it->second, setting.second) << setting.first;
    }
    EXPECT_EQ(unit->Setting("Terminal.Echo"), "On");
    for (const auto& line : unit->ReceivedLines())
        EXPECT_NE(line.rfind("Terminal.", 0), 0u) << line;
    // Every setting confirmed, so nothing but the framing lines.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"retrieve current user settings", "restore user settings",
                                                     "restore user settings complete"}));
}

// A unit that answers some settings after the host has moved on (a loaded
// line): the late echoes still confirm them, at real time.
TEST_F(SettingsOnUnit, LateEchoesStillConfirm)
{
    vu::UnitFaults late;
    late.items["late-echo"] = 257; // the 257th, 514th and the last echo
    StartUnit("", late);
    EXPECT_EQ(settings.Restore(port, nullptr, true), 771u);
    EXPECT_EQ(unit->Counters().settingsApplied, 771u);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"restore user settings", "restore user settings complete"}));
}

// A line that never stops talking: random bytes, with line ends or without.
// What the settings read keeps is bounded, and so is the time it takes.
TEST_F(SettingsOnUnit, ReadingAFloodingLineEndsWithAFailure)
{
    const struct
    {
        bool lineEnds;
        const char* reason;
        double scale;
    } cases[] = {
        // The line count ends it long before the time bound (30 s), however
        // busy the machine.
        {true, "more than 2000 lines", 0.5},
        {false, "kept sending for more than 60 s", 0.05}, // the bound passes in 3 s
    };
    // No pause of a busy machine passes for the silence that ends a dump.
    clock.SetBudgetFloor(400);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        clock.SetScale(c.scale);
        CPty peer;
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            uint32_t x = 12345;
            char chunk[256];
            while (!stop)
            {
                for (char& b : chunk)
                {
                    x = x * 1103515245u + 12345u;
                    b = static_cast<char>(x >> 24);
                    if (!c.lineEnds && (b == '\r' || b == '\n'))
                        b = 'x';
                }
                peer.Write(chunk, sizeof chunk, 100);
            }
        });
        CComPort flooded;
        flooded.SetTimeBase(&clock);
        ASSERT_TRUE(Holds(flooded.Open(peer.GetSlavePath(), 115200)));
        CUnitSettings s;
        const qwj::Outcome read = s.Retrieve(flooded, "v2.10", 0, false);
        stop = true;
        flood.join();
        EXPECT_FALSE(read);
        EXPECT_NE(read.Reason().Find(c.reason), wxNOT_FOUND) << read.Reason();
        EXPECT_LE(s.extras.size(), CUnitSettings::kMaxRetrieveLines);
    }
}

} // namespace
