// The unit's user settings: the 771 catalogue keys with their values, plus
// the keys the unit holds outside the catalogue (its Terminal group). Keys
// are looked up ignoring letter case, as the unit's firmware does, and kept
// in the order the unit lists them.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vu {

class CUserSettings
{
public:
    CUserSettings();

    // The defaults of a freshly programmed main controller.
    void Reset();

    // The stored key (its own letter case) and value; false when unknown.
    bool Find(const std::string& key, std::string* storedKey, std::string* value) const;
    // Stores a value; a key not held yet is added after the others.
    void Set(const std::string& key, const std::string& value);

    // True when some setting belongs to the group (ignoring case).
    bool IsGroup(const std::string& group) const;
    // The lines "key=value" of a group query, in the unit's order. Older
    // main firmware (legacyBackSpeaker) knows the back speakers only as the
    // pair Speaker.Back.Config1 and Config2, in place of Config and Mode.
    std::vector<std::string> GroupLines(const std::string& group, bool legacyBackSpeaker) const;
    // Applies one of the pair Config1/Config2 written to older firmware;
    // false when the key is not one. *echo is the line to echo.
    bool SetLegacyBackSpeaker(const std::string& key, const std::string& value, std::string* echo);

    // Where the key stands in the unit's order, from 1 (as the
    // settings-flip faults count); 0 when unknown.
    long Position(const std::string& key) const;

    std::map<std::string, std::string> All() const;
    const std::vector<std::pair<std::string, std::string>>& InOrder() const { return entries; }

private:
    std::string Value(const std::string& key) const;

    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_map<std::string, size_t> index; // lower-case key -> entry
};

// Firmware older than this reports the back speakers as Config1/Config2.
bool IsLegacyBackSpeakerFirmware(const std::string& mainVersion);

} // namespace vu
