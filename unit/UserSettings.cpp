/*
 * Keeps the settings as a list of key/value pairs in the order they were first set, with a hash
 * index from the lower-cased key to its place in that list. Reset fills the list from the
 * catalogue and then the Terminal keys, so this order is the unit's listing order and the source
 * of Position. Every lookup lowers the key first, so a key keeps the spelling it was first stored
 * with. Group queries and legacy writes translate between the stored Config/Mode pair and the
 * Config1/Config2 pair that older main firmware uses.
 */
#include "unit/UserSettings.h"

#include "settings/SettingsCatalogue.h"

#include <algorithm>
#include <cctype>

namespace vu {

namespace {

// Settings the unit holds besides the catalogue; the loader reads them and
// never writes them back.
const std::pair<const char*, const char*> kOutsideCatalogue[] = {
    {"Terminal.Baud", "115200"},
    {"Terminal.Echo", "Off"},
    {"Terminal.Feedback", "Off"},
};

// Groups whose back speakers older firmware reports as a Config1/Config2 pair.
const char* const kBackSpeakerGroups[] = {"Main", "Preset1", "Preset2", "Preset3", "Preset4", "Preset5", "Audyssey"};

// Lowers letters one byte at a time, using the C locale's tolower.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The text before the first dot; a key with no dot is its own group.
std::string GroupOf(const std::string& key)
{
    return key.substr(0, key.find('.'));
}

bool IsBackSpeakerGroup(const std::string& group)
{
    for (const char* g : kBackSpeakerGroups)
        if (Lower(group) == Lower(g))
            return true;
    return false;
}

} // namespace

// Compared character by character, "v1.9" is greater than "v1.19" because '9' sorts after '1', so
// it does not count as older.
bool IsLegacyBackSpeakerFirmware(const std::string& mainVersion)
{
    // A plain text comparison, as the loader makes it for the same versions.
    return mainVersion < "v1.19";
}

CUserSettings::CUserSettings()
{
    Reset();
}

void CUserSettings::Reset()
{
    // The index holds positions into entries, so both must be cleared together.
    entries.clear();
    index.clear();
    size_t count = 0;
    const SettingDefault* catalogue = GetSettingsCatalogue(&count);
    for (size_t i = 0; i < count; ++i)
        Set(catalogue[i].key, catalogue[i].value);
    for (const auto& extra : kOutsideCatalogue)
        Set(extra.first, extra.second);
}

long CUserSettings::Position(const std::string& key) const
{
    auto it = index.find(Lower(key));
    // One is added so that 0 can mean an unknown key.
    return it == index.end() ? 0 : static_cast<long>(it->second) + 1;
}

bool CUserSettings::Find(const std::string& key, std::string* storedKey, std::string* value) const
{
    auto it = index.find(Lower(key));
    if (it == index.end())
        return false;
    if (storedKey)
        *storedKey = entries[it->second].first;
    if (value)
        *value = entries[it->second].second;
    return true;
}

void CUserSettings::Set(const std::string& key, const std::string& value)
{
    auto it = index.find(Lower(key));
    if (it != index.end())
    {
        // An existing key keeps the spelling it was stored with: Set("main.x", v) after "Main.X"
        // changes only the value of "Main.X".
        entries[it->second].second = value;
        return;
    }
    // The new entry's position is the list size before it is appended.
    index.emplace(Lower(key), entries.size());
    entries.emplace_back(key, value);
}

std::string CUserSettings::Value(const std::string& key) const
{
    std::string value;
    Find(key, nullptr, &value);
    return value;
}

bool CUserSettings::IsGroup(const std::string& group) const
{
    const std::string wanted = Lower(group);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const auto& e) { return Lower(GroupOf(e.first)) == wanted; });
}

std::vector<std::string> CUserSettings::GroupLines(const std::string& group, bool legacyBackSpeaker) const
{
    const std::string wanted = Lower(group);
    const bool pair = legacyBackSpeaker && IsBackSpeakerGroup(group);
    std::vector<std::string> lines;
    for (const auto& e : entries)
    {
        const std::string g = GroupOf(e.first);
        if (Lower(g) != wanted)
            continue;
        const std::string item = e.first.substr(g.size() + 1);
        // On older firmware the Mode line is not listed, because its value is folded into Config1.
        if (pair && item == "Speaker.Back.Mode")
            continue;
        if (pair && item == "Speaker.Back.Config")
        {
            const std::string config = e.second;
            const std::string mode = Value(g + ".Speaker.Back.Mode");
            std::string c1, c2;
            if (config == "Unknown" || mode == "Unknown")
                c1 = c2 = "Unknown";
            else
            {
                // Config "Large" with Mode "Stereo" gives Config1=2 and Config2=Large; Config
                // "Off" gives Config1=0 and Config2=Small, whatever the mode.
                c1 = config == "Off" ? "0" : mode == "Mono" ? "1" : "2";
                c2 = config == "Off" ? "Small" : config;
            }
            lines.push_back(g + ".Speaker.Back.Config1=" + c1);
            lines.push_back(g + ".Speaker.Back.Config2=" + c2);
            continue;
        }
        lines.push_back(e.first + "=" + e.second);
    }
    return lines;
}

bool CUserSettings::SetLegacyBackSpeaker(const std::string& key, const std::string& value, std::string* echo)
{
    const std::string group = GroupOf(key);
    if (group.size() == key.size() || !IsBackSpeakerGroup(group))
        return false;
    const std::string item = Lower(key.substr(group.size() + 1));
    std::string config, mode;
    if (!Find(group + ".Speaker.Back.Config", &config, nullptr) || !Find(group + ".Speaker.Back.Mode", &mode, nullptr))
        return false;
    // Cuts the fixed suffix off the stored key, leaving the group and its dot in their stored
    // spelling ("Main."), which the echo uses.
    const std::string stored = config.substr(0, config.size() - std::string("Speaker.Back.Config").size());
    if (item == "speaker.back.config1")
    {
        if (value == "0")
            Set(config, "Off");
        else if (value == "1" || value == "2")
        {
            // Turning the speakers on from Off gives them the size Small, the same size that
            // Config2 reports while they are off.
            if (Value(config) == "Off")
                Set(config, "Small");
            Set(mode, value == "1" ? "Mono" : "Stereo");
        }
        else
            return false;
        *echo = stored + "Speaker.Back.Config1=" + value;
        return true;
    }
    if (item == "speaker.back.config2")
    {
        // While the speakers are Off, a Config2 write changes nothing, but it is still accepted
        // and echoed.
        if (Value(config) != "Off")
            Set(config, value);
        *echo = stored + "Speaker.Back.Config2=" + value;
        return true;
    }
    return false;
}

std::map<std::string, std::string> CUserSettings::All() const
{
    // Sorted by the case-sensitive key; since Set never stores two keys that differ only in case,
    // no entry is lost.
    return std::map<std::string, std::string>(entries.begin(), entries.end());
}

} // namespace vu
