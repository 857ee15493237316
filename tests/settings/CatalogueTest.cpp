// The catalogue is data the unit's protocol depends on: a missing, doubled or
// misspelt key loses a user setting on every main-controller upgrade.
#include "link/Crc32.h"
#include "settings/SettingsCatalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct GroupSpan
{
    std::string group;
    size_t count;
    std::string first; // key=default
    std::string last;
};

std::vector<std::pair<std::string, std::string>> Catalogue()
{
    size_t count = 0;
    const SettingDefault* table = GetSettingsCatalogue(&count);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < count; ++i)
        pairs.emplace_back(table[i].key, table[i].value);
    return pairs;
}

TEST(SettingsCatalogue, HasEveryKeyOnceInOrder)
{
    const auto pairs = Catalogue();
    ASSERT_EQ(pairs.size(), 771u);

    std::set<std::string> keys;
    for (const auto& p : pairs)
        EXPECT_TRUE(keys.insert(p.first).second) << "doubled: " << p.first;

    // CRC-32 of every "key=default\n" in catalogue order, computed once from
    // the published list by a separate script.
    std::string text;
    for (const auto& p : pairs)
        text += p.first + "=" + p.second + "\n";
    EXPECT_EQ(crc32(text.data(), text.size()), 0x2B4AC951u);
}

TEST(SettingsCatalogue, GroupsInOrderWithTheirFirstAndLastKeys)
{
    const std::vector<GroupSpan> groups = {
        {"Main", 112, "Main.Amp.Back=Back", "Main.Volume=-20"},
        {"Preset1", 96, "Preset1.Audyssey=Off", "Preset1.Video.Resolution=Auto"},
        {"Preset2", 96, "Preset2.Audyssey=Off", "Preset2.Video.Resolution=Auto"},
        {"Preset3", 96, "Preset3.Audyssey=Off", "Preset3.Video.Resolution=Auto"},
        {"Preset4", 96, "Preset4.Audyssey=Off", "Preset4.Video.Resolution=Auto"},
        {"Preset5", 96, "Preset5.Audyssey=Off", "Preset5.Video.Resolution=Auto"},
        {"Source1", 11, "Source1.AnalogAudioFormat=Stereo", "Source1.VideoInput=1"},
        {"Source2", 11, "Source2.AnalogAudioFormat=Stereo", "Source2.VideoInput=2"},
        {"Source3", 11, "Source3.AnalogAudioFormat=Stereo", "Source3.VideoInput=3"},
        {"Source4", 11, "Source4.AnalogAudioFormat=Stereo", "Source4.VideoInput=4"},
        {"Source5", 11, "Source5.AnalogAudioFormat=Stereo", "Source5.VideoInput=5"},
        {"Source6", 11, "Source6.AnalogAudioFormat=Off", "Source6.VideoInput=1"},
        {"Source7", 11, "Source7.AnalogAudioFormat=7.1", "Source7.VideoInput=2"},
        {"Source8", 11, "Source8.AnalogAudioFormat=Stereo", "Source8.VideoInput=8"},
        {"Source9", 11, "Source9.AnalogAudioFormat=Stereo", "Source9.VideoInput=1"},
        {"Source10", 4, "Source10.Preset=0", "Source10.VideoInput=1"},
        {"Tuner", 1, "Tuner.AMStep=10", "Tuner.AMStep=10"},
        {"Zone2", 5, "Zone2.Mute=Off", "Zone2.VolumeFixed=0"},
        {"Zone3", 6, "Zone3.Mode=Record", "Zone3.VolumeFixed=0"},
        {"Zone4", 6, "Zone4.Mode=Record", "Zone4.VolumeFixed=0"},
        {"iPod", 6, "iPod.AudiobookSpeed=Normal", "iPod.Shuffle=Off"},
        {"Dirac", 12, "Dirac.Level.BackLeft=0", "Dirac.Level.User2Right=0"},
        {"Audyssey", 40, "Audyssey.Distance.BackLeft=Unknown", "Audyssey.Speaker.User2.Mode=Unknown"},
    };

    const auto pairs = Catalogue();
    size_t at = 0;
    for (const GroupSpan& g : groups)
    {
        SCOPED_TRACE(g.group);
        ASSERT_LE(at + g.count, pairs.size());
        EXPECT_EQ(pairs[at].first + "=" + pairs[at].second, g.first);
        EXPECT_EQ(pairs[at + g.count - 1].first + "=" + pairs[at + g.count - 1].second, g.last);
        for (size_t i = at; i < at + g.count; ++i)
            EXPECT_EQ(pairs[i].first.substr(0, pairs[i].first.find('.')), g.group) << pairs[i].first;
        at += g.count;
    }
    EXPECT_EQ(at, pairs.size());
}

TEST(SettingsCatalogue, NumberedDefaults)
{
    std::map<std::string, std::string> byKey;
    for (const auto& p : Catalogue())
        byKey[p.first] = p.second;
    const std::pair<const char*, const char*> cases[] = {
        {"Preset1.Name", "Preset 1"},
        {"Preset5.Name", "Preset 5"},
        {"Source3.Name", "Source 3"},
        {"Source3.AnalogAudioInput", "3"},
        {"Source3.DigitalAudioInput", "3"},
        {"Source6.Name", "Velmo"},
        {"Source8.Name", "Front Input"},
        {"Source9.Name", "Media Player"},
        {"Source8.DigitalAudioInput", "3"},
        {"Main.DTS.CenterGain", "0.2"},
        {"Main.Video.Aspect.Ratio", "4:3"},
        {"Preset2.ListeningMode.Dolby.Surround", "PLIIMovie"},
        {"Main.ListeningMode.Dolby.Surround", "DolbySurround"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(byKey[c.first], c.second) << c.first;
}

} // namespace
