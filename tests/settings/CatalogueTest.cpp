// The catalogue is data the unit's protocol depends on: a missing, doubled or
// misspelt key loses a user setting on every main-controller upgrade.
#include "link/Crc32.h"
#include "settings/SettingsCatalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// CRC-32 of every "key=default\n" of the published list, in its order,
// computed once by a separate script.
constexpr uint32_t kPublishedCrc = 0x2B4AC951u;

// One group's expected run in the catalogue: its key count and its first and last entries, each
// written as key=default.
struct GroupSpan
{
    std::string group;
    size_t count;
    std::string first; // key=default
    std::string last;
};

// Copies the table GetSettingsCatalogue returns into pairs, in table order, using the count it
// reports.
Pairs Catalogue()
{
    size_t count = 0;
    const SettingDefault* table = GetSettingsCatalogue(&count);
    Pairs pairs;
    for (size_t i = 0; i < count; ++i)
        pairs.emplace_back(table[i].key, table[i].value);
    return pairs;
}

// Joins the pairs as key=default lines, each ending in a line feed; this is the text the published
// checksum was taken over.
std::string Text(const Pairs& pairs)
{
    std::string text;
    for (const auto& p : pairs)
        text += p.first + "=" + p.second + "\n";
    return text;
}

uint32_t Crc(const Pairs& pairs)
{
    const std::string text = Text(pairs);
    return crc32(text.data(), text.size());
}

// The published list (catalogue.txt beside this file), one key=default a line.
Pairs Published()
{
    // A file that fails to open gives an empty list, which the checksum assertion in the first
    // test then reports as a changed published list.
    std::ifstream in(QWJ_PUBLISHED_CATALOGUE);
    Pairs pairs;
    for (std::string line; std::getline(in, line);)
    {
        const size_t eq = line.find('=');
        // A line without '=' becomes a key with an empty default, since substr up to npos takes
        // the whole line.
        pairs.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
    }
    return pairs;
}

// How `actual` differs from `published`, one line a key: defaults changed,
// keys missing or new, and keys whose neighbour before them (among the keys
// both share) is not the published one, which is how a move shows.
std::vector<std::string> Changes(const Pairs& published, const Pairs& actual)
{
    // The maps serve for membership tests; the two vectors keep the order that the move check
    // needs.
    std::map<std::string, std::string> was(published.begin(), published.end());
    std::map<std::string, std::string> is(actual.begin(), actual.end());
    std::vector<std::string> changes;
    auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    for (const auto& p : published)
    {
        const auto found = is.find(p.first);
        if (found == is.end())
            changes.push_back(p.first + ": missing (default " + quoted(p.second) + ")");
        else if (found->second != p.second)
            changes.push_back(p.first + ": default " + quoted(p.second) + " is now " + quoted(found->second));
    }
    for (const auto& p : actual)
        if (was.count(p.first) == 0)
            changes.push_back(p.first + ": not in the published list (default " + quoted(p.second) + ")");

    // Maps each key to the key before it, counting only keys the other list also has, so a missing
    // or new key does not make its neighbours look moved; the first shared key follows "(the
    // start)".
    auto predecessors = [](const Pairs& pairs, const std::map<std::string, std::string>& other) {
        std::map<std::string, std::string> before;
        std::string last = "(the start)";
        for (const auto& p : pairs)
            if (other.count(p.first))
            {
                before[p.first] = last;
                last = p.first;
            }
        return before;
    };
    const auto publishedBefore = predecessors(published, is);
    const auto actualBefore = predecessors(actual, was);
    for (const auto& p : actual)
    {
        const auto here = actualBefore.find(p.first);
        // Every key in actualBefore is shared, so at() finds it. For example, with published A.One
        // A.Two A.Three B.Four against A.One A.Three B.Four A.Two, A.Three follows A.One here but
        // A.Two there, and A.Two follows B.Four here but A.One there. B.Four keeps A.Three, so
        // exactly two moves are reported.
        if (here != actualBefore.end() && here->second != publishedBefore.at(p.first))
            changes.push_back(p.first + ": comes after " + here->second + ", published after " +
                              publishedBefore.at(p.first));
    }
    return changes;
}

// Puts each change on its own indented line after a line break, for the failure message.
std::string Lines(const std::vector<std::string>& lines)
{
    std::ostringstream out;
    for (const std::string& line : lines)
        out << "\n  " << line;
    return out.str();
}

TEST(SettingsCatalogue, HasEveryKeyOnceInOrder)
{
    const auto pairs = Catalogue();
    // The group counts in the grouping test add up to this same 771.
    ASSERT_EQ(pairs.size(), 771u);

    std::set<std::string> keys;
    // insert's second member is false for a key already seen.
    for (const auto& p : pairs)
        EXPECT_TRUE(keys.insert(p.first).second) << "doubled: " << p.first;

    // The published list beside this test is the one the checksum was taken
    // from; against it a changed catalogue names the keys that changed.
    const Pairs published = Published();
    // Checking the reference file first means a failure of the next check points at the catalogue
    // rather than at the list it is compared with.
    ASSERT_EQ(Crc(published), kPublishedCrc)
        << "the published list " << QWJ_PUBLISHED_CATALOGUE << " itself has been changed";
    // The differences are worked out only for the message; the verdict rests on the checksum
    // alone.
    EXPECT_EQ(Crc(pairs), kPublishedCrc) << "the catalogue differs from the published list:"
                                         << Lines(Changes(published, pairs));
}

TEST(SettingsCatalogue, ChangesNameTheKeysAndHowTheyChanged)
{
    // In the misspelt case both the missing and the new key are reported but no move, because the
    // predecessor maps skip keys the other list lacks.
    const Pairs published = {{"A.One", "1"}, {"A.Two", "2"}, {"A.Three", "3"}, {"B.Four", "4"}};
    const struct
    {
        const char* what;
        Pairs actual;
        std::vector<std::string> changes;
    } cases[] = {
        {"the same", published, {}},
        {"a default changed",
         {{"A.One", "1"}, {"A.Two", "22"}, {"A.Three", "3"}, {"B.Four", "4"}},
         {"A.Two: default \"2\" is now \"22\""}},
        {"a key misspelt",
         {{"A.One", "1"}, {"A.Tow", "2"}, {"A.Three", "3"}, {"B.Four", "4"}},
         {"A.Two: missing (default \"2\")", "A.Tow: not in the published list (default \"2\")"}},
        {"a key moved",
         {{"A.One", "1"}, {"A.Three", "3"}, {"B.Four", "4"}, {"A.Two", "2"}},
         {"A.Three: comes after A.One, published after A.Two", "A.Two: comes after B.Four, published after A.One"}},
        {"the last key dropped",
         {{"A.One", "1"}, {"A.Two", "2"}, {"A.Three", "3"}},
         {"B.Four: missing (default \"4\")"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Changes(published, c.actual), c.changes) << c.what;
}

TEST(SettingsCatalogue, GroupsInOrderWithTheirFirstAndLastKeys)
{
    // Groups must follow one another in this order with no gaps, and their counts total 771.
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
        // Guards the indexing below; every count is at least 1, so at + g.count - 1 cannot wrap.
        ASSERT_LE(at + g.count, pairs.size());
        EXPECT_EQ(pairs[at].first + "=" + pairs[at].second, g.first);
        EXPECT_EQ(pairs[at + g.count - 1].first + "=" + pairs[at + g.count - 1].second, g.last);
        for (size_t i = at; i < at + g.count; ++i)
            EXPECT_EQ(pairs[i].first.substr(0, pairs[i].first.find('.')), g.group) << pairs[i].first;
        at += g.count;
    }
    // Catches keys left over after the last group.
    EXPECT_EQ(at, pairs.size());
}

TEST(SettingsCatalogue, NumberedDefaults)
{
    std::map<std::string, std::string> byKey;
    // A later duplicate would overwrite an earlier one here, which the first test rules out.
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
    // operator[] turns a missing key into an empty default, so a missing key fails as a mismatch
    // instead of stopping the test.
    for (const auto& c : cases)
        EXPECT_EQ(byKey[c.first], c.second) << c.first;
}

} // namespace
