// The unit's user settings with their defaults, in the order the unit lists
// its groups. Groups that repeat (presets, sources, speaker lists) are written
// once here and expanded on first use.
#include "settings/SettingsCatalogue.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// One setting in a table: its name within the group and its default as text, both string literals
// that last for the whole run.
struct Item
{
    // The part after the group and its dot, as in "Bass" for "Main.Bass".
    const char* item;
    // May hold '#', which Numbered replaces with the group's number.
    const char* value;
};

// clang-format off
const Item kMain[] = {
    {"Amp.Back",                        "Back"},
    {"Audyssey",                        "Off"},
    {"Audyssey.ADV",                    "Off"},
    {"Audyssey.DEQ",                    "Off"},
    {"Audyssey.Offset",                 "0"},
    {"AutoTrigger",                     "Main"},
    {"Bass",                            "0"},
    {"CEC.Power",                       "Off"},
    {"CEC.Switch",                      "On"},
    {"CEC.Audio",                       "On"},
    {"CEC.ARC",                         "Auto"},
    {"CenterDialog",                    "0"},
    {"Dimmer",                          "Off"},
    {"Dirac",                           "0"},
    {"Distance.BackLeft",               "0"},
    {"Distance.BackRight",              "0"},
    {"Distance.Center",                 "0"},
    {"Distance.Left",                   "0"},
    {"Distance.Right",                  "0"},
    {"Distance.Sub",                    "0"},
    {"Distance.SurroundLeft",           "0"},
    {"Distance.SurroundRight",          "0"},
    {"Distance.UOM",                    "Feet"},
    {"Distance.User1Left",              "0"},
    {"Distance.User1Right",             "0"},
    {"Distance.User2Left",              "0"},
    {"Distance.User2Right",             "0"},
    {"Dolby.CenterSpread",              "On"},
    {"Dolby.CenterWidth",               "3"},
    {"Dolby.Dimension",                 "0"},
    {"Dolby.DRC",                       "Auto"},
    {"Dolby.Panorama",                  "Off"},
    {"DTS.CenterGain",                  "0.2"},
    {"DTS.DRC",                         "100"},
    {"EnhancedBass",                    "Off"},
    {"EnhancedStereo.Back",             "On"},
    {"EnhancedStereo.Center",           "On"},
    {"EnhancedStereo.Front",            "On"},
    {"EnhancedStereo.Surround",         "On"},
    {"EnhancedStereo.User1",            "On"},
    {"EnhancedStereo.User2",            "On"},
    {"IR.Channel",                      "0"},
    {"Language",                        "Unknown"},
    {"Level.BackLeft",                  "0"},
    {"Level.BackRight",                 "0"},
    {"Level.Center",                    "0"},
    {"Level.Left",                      "0"},
    {"Level.Right",                     "0"},
    {"Level.Sub",                       "0"},
    {"Level.SurroundLeft",              "0"},
    {"Level.SurroundRight",             "0"},
    {"Level.User1Left",                 "0"},
    {"Level.User1Right",                "0"},
    {"Level.User2Left",                 "0"},
    {"Level.User2Right",                "0"},
    {"LipSyncDelay",                    "0"},
    {"ListeningMode",                   "None"},
    {"ListeningMode.Analog",            "None"},
    {"ListeningMode.Dolby.Stereo",      "DolbySurround"},
    {"ListeningMode.Dolby.Surround",    "DolbySurround"},
    {"ListeningMode.DTS.Stereo",        "NEO6Music"},
    {"ListeningMode.DTS.Surround",      "NEO6Cinema"},
    {"ListeningMode.PCM.Stereo",        "None"},
    {"ListeningMode.PCM.Surround",      "None"},
    {"Mute",                            "Off"},
    {"OSD.TempDisplay",                 "On"},
    {"Sleep",                           "0"},
    {"Source",                          "1"},
    {"Speaker.Back.Config",             "Small"},
    {"Speaker.Back.Frequency",          "80"},
    {"Speaker.Back.Mode",               "Stereo"},
    {"Speaker.Center.Config",           "Small"},
    {"Speaker.Center.Frequency",        "80"},
    {"Speaker.Front.Config",            "Small"},
    {"Speaker.Front.Frequency",         "80"},
    {"Speaker.Sub",                     "On"},
    {"Speaker.Surround.Config",         "Small"},
    {"Speaker.Surround.Frequency",      "80"},
    {"Speaker.User1.Config",            "Off"},
    {"Speaker.User1.Frequency",         "80"},
    {"Speaker.User1.Mode",              "DolbyFront"},
    {"Speaker.User2.Config",            "Off"},
    {"Speaker.User2.Frequency",         "80"},
    {"Speaker.User2.Mode",              "DolbyFront"},
    {"SpeakerA",                        "On"},
    {"SpeakerB",                        "Off"},
    {"ToneDefeat",                      "Off"},
    {"Treble",                          "0"},
    {"Trigger1.Delay",                  "0"},
    {"Trigger1.Out",                    "Main"},
    {"Trigger2.Delay",                  "0"},
    {"Trigger2.Out",                    "Zone2"},
    {"Trigger3.Delay",                  "0"},
    {"Trigger3.Out",                    "Source"},
    {"Trim.Center",                     "0"},
    {"Trim.Sub",                        "0"},
    {"Trim.Surround",                   "0"},
    {"VFD.Display",                     "On"},
    {"VFD.Line1",                       "MainSource"},
    {"VFD.Line2",                       "AudioCodec"},
    {"VFD.TempLine",                    "2"},
    {"Video.Aspect.Mode",               "LetterBox"},
    {"Video.Aspect.Ratio",              "4:3"},
    {"Video.Brightness",                "0"},
    {"Video.Contrast",                  "0"},
    {"Video.EdgeEnhancement.Level",     "0"},
    {"Video.EdgeEnhancement.Threshold", "0"},
    {"Video.NoiseReduction",            "0"},
    {"Video.Rate",                      "50"},
    {"Video.Resolution",                "Auto"},
    {"VideoMode",                       "NTSC"},
    {"Volume",                          "-20"},
};

// Preset1 to Preset5; "#" in a default stands for the preset's number.
const Item kPreset[] = {
    {"Audyssey",                        "Off"},
    {"Audyssey.ADV",                    "Off"},
    {"Audyssey.DEQ",                    "Off"},
    {"Audyssey.Offset",                 "0"},
    {"Bass",                            "0"},
    {"CenterDialog",                    "0"},
    {"Dimmer",                          "Off"},
    {"Dirac",                           "0"},
    {"Distance.BackLeft",               "0"},
    {"Distance.BackRight",              "0"},
    {"Distance.Center",                 "0"},
    {"Distance.Left",                   "0"},
    {"Distance.Right",                  "0"},
    {"Distance.Sub",                    "0"},
    {"Distance.SurroundLeft",           "0"},
    {"Distance.SurroundRight",          "0"},
    {"Distance.User1Left",              "0"},
    {"Distance.User1Right",             "0"},
    {"Distance.User2Left",              "0"},
    {"Distance.User2Right",             "0"},
    {"Distance.UOM",                    "Feet"},
    {"Dolby.CenterSpread",              "On"},
    {"Dolby.CenterWidth",               "3"},
    {"Dolby.Dimension",                 "0"},
    {"Dolby.DRC",                       "Auto"},
    {"Dolby.Panorama",                  "Off"},
    {"DTS.CenterGain",                  "0.2"},
    {"DTS.DRC",                         "100"},
    {"EnhancedBass",                    "Off"},
    {"EnhancedStereo.Back",             "On"},
    {"EnhancedStereo.Center",           "On"},
    {"EnhancedStereo.Front",            "On"},
    {"EnhancedStereo.Surround",         "On"},
    {"EnhancedStereo.User1",            "On"},
    {"EnhancedStereo.User2",            "On"},
    {"Level.BackLeft",                  "0"},
    {"Level.BackRight",                 "0"},
    {"Level.Center",                    "0"},
    {"Level.Left",                      "0"},
    {"Level.Right",                     "0"},
    {"Level.Sub",                       "0"},
    {"Level.SurroundLeft",              "0"},
    {"Level.SurroundRight",             "0"},
    {"Level.User1Left",                 "0"},
    {"Level.User1Right",                "0"},
    {"Level.User2Left",                 "0"},
    {"Level.User2Right",                "0"},
    {"LipSyncDelay",                    "0"},
    {"ListeningMode",                   "None"},
    {"ListeningMode.Analog",            "None"},
    {"ListeningMode.Dolby.Stereo",      "PLIIMusic"},
    {"ListeningMode.Dolby.Surround",    "PLIIMovie"},
    {"ListeningMode.DTS.Stereo",        "NEO6Music"},
    {"ListeningMode.DTS.Surround",      "NEO6Cinema"},
    {"ListeningMode.PCM.Stereo",        "None"},
    {"ListeningMode.PCM.Surround",      "None"},
    {"Name",                            "Preset #"},
    {"OSD.TempDisplay",                 "On"},
    {"Setup.Display",                   "No"},
    {"Setup.DSPOptions",                "Yes"},
    {"Setup.ListeningMode",             "Yes"},
    {"Setup.PictureControls",           "Yes"},
    {"Setup.Speaker",                   "No"},
    {"Setup.ToneControls",              "Yes"},
    {"Setup.Video",                     "No"},
    {"Speaker.Back.Config",             "Small"},
    {"Speaker.Back.Frequency",          "80"},
    {"Speaker.Back.Mode",               "Stereo"},
    {"Speaker.Center.Config",           "Small"},
    {"Speaker.Center.Frequency",        "80"},
    {"Speaker.Front.Config",            "Small"},
    {"Speaker.Front.Frequency",         "80"},
    {"Speaker.Sub",                     "On"},
    {"Speaker.Surround.Config",         "Small"},
    {"Speaker.Surround.Frequency",      "80"},
    {"Speaker.User1.Config",            "Off"},
    {"Speaker.User1.Frequency",         "80"},
    {"Speaker.User1.Mode",              "DolbyFront"},
    {"Speaker.User2.Config",            "Off"},
    {"Speaker.User2.Frequency",         "80"},
    {"Speaker.User2.Mode",              "DolbyFront"},
    {"ToneDefeat",                      "Off"},
    {"Treble",                          "0"},
    {"VFD.Display",                     "On"},
    {"VFD.Line1",                       "MainSource"},
    {"VFD.Line2",                       "AudioCodec"},
    {"VFD.TempLine",                    "2"},
    {"Video.Aspect.Mode",               "LetterBox"},
    {"Video.Aspect.Ratio",              "4:3"},
    {"Video.Brightness",                "0"},
    {"Video.Contrast",                  "0"},
    {"Video.EdgeEnhancement.Level",     "0"},
    {"Video.EdgeEnhancement.Threshold", "0"},
    {"Video.NoiseReduction",            "0"},
    {"Video.Rate",                      "50"},
    {"Video.Resolution",                "Auto"},
};

// Source1 to Source9, one row per item; "#" in the Source1-5 column stands for
// the source's number.
struct SourceRow
{
    // The item name, shared by all nine source groups.
    const char* item;
    // Used for Source1 to Source5; a '#' here becomes the source's number, as in "Source #" giving
    // "Source 4".
    const char* source1to5;
    // This and the next three columns serve Source6 to Source9; the constructor picks one with n -
    // 6.
    const char* source6;
    const char* source7;
    const char* source8;
    const char* source9;
};

// Eleven rows, each giving one entry in each of nine groups: 99 entries in all. Because the source
// loop is outer, they are grouped by source, not by row.
const SourceRow kSources[] = {
    //  item                  1-5         6        7           8              9
    {"AnalogAudioFormat",  "Stereo",   "Off",   "7.1",      "Stereo",      "Stereo"},
    {"AnalogAudioInput",   "#",        "1",     "1",        "7",           "8"},
    {"AnalogGain",         "0",        "0",     "0",        "0",           "0"},
    {"DigitalAudioFormat", "HDMI",     "Velmo", "Off",      "Optical",     "Off"},
    {"DigitalAudioInput",  "#",        "1",     "1",        "3",           "1"},
    {"Enabled",            "Yes",      "Yes",   "Yes",      "Yes",         "Yes"},
    {"Name",               "Source #", "Velmo", "Source 7", "Front Input", "Media Player"},
    {"Preset",             "0",        "0",     "0",        "0",           "0"},
    {"TriggerOut",         "0",        "0",     "0",        "0",           "0"},
    {"VideoFormat",        "HDMI",     "Velmo", "Off",      "Off",         "Off"},
    {"VideoInput",         "#",        "1",     "2",        "8",           "1"},
};

// Source10 has only four items and no '#', so it goes through AddGroup with n left at 0.
const Item kSource10[] = {
    {"Preset", "0"}, {"TriggerOut", "0"}, {"VideoFormat", "Tuner"}, {"VideoInput", "1"},
};

// A single item, added once under the group "Tuner".
const Item kTuner[] = {
    {"AMStep", "10"},
};

// Zone2 has its own table: unlike Zone3 and Zone4 it has no Mode, and its Volume default is -20
// rather than 0.
const Item kZone2[] = {
    {"Mute", "Off"}, {"Source", "1"}, {"Volume", "-20"}, {"VolumeControl", "Variable"},
    {"VolumeFixed", "0"},
};

// Zone3 and Zone4.
const Item kZone3and4[] = {
    {"Mode", "Record"}, {"Mute", "Off"}, {"Source", "1"}, {"Volume", "0"},
    {"VolumeControl", "Variable"}, {"VolumeFixed", "0"},
};

// The last fixed table. After it come the Dirac and Audyssey entries built from kPositions.
const Item kIPod[] = {
    {"AudiobookSpeed", "Normal"}, {"AutoConnect", "Yes"}, {"Enabled", "Yes"},
    {"MenuTimeout", "30"}, {"Repeat", "Off"}, {"Shuffle", "Off"},
};

// The twelve speaker positions, as Dirac levels (default 0) and as Audyssey
// distances and levels (default "Unknown").
const char* const kPositions[] = {
    "BackLeft", "BackRight", "Center", "Left", "Right", "Sub",
    "SurroundLeft", "SurroundRight", "User1Left", "User1Right", "User2Left", "User2Right",
};

// Audyssey's speaker set-up, after its distances and levels; all "Unknown".
const char* const kAudysseySpeakers[] = {
    "Speaker.Back.Config", "Speaker.Back.Frequency", "Speaker.Back.Mode",
    "Speaker.Center.Config", "Speaker.Center.Frequency",
    "Speaker.Front.Config", "Speaker.Front.Frequency",
    "Speaker.Sub",
    "Speaker.Surround.Config", "Speaker.Surround.Frequency",
    "Speaker.User1.Config", "Speaker.User1.Frequency", "Speaker.User1.Mode",
    "Speaker.User2.Config", "Speaker.User2.Frequency", "Speaker.User2.Mode",
};
// clang-format on

std::string Numbered(const char* text, int n)
{
    // Copies text, so the static tables are never changed.
    std::string s = text;
    // Each search restarts at the replaced spot. The digits put in contain no '#', so the loop
    // ends once every '#' is gone. E.g. "Preset #" with n = 2 gives "Preset 2", and with n = 0 a
    // '#' would give "0".
    for (size_t at = s.find('#'); at != std::string::npos; at = s.find('#', at))
        s.replace(at, 1, std::to_string(n));
    // Text without '#' comes back unchanged, whatever n is.
    return s;
}

// Collects flat key/value pairs in call order; a key is the group and item joined by a dot.
class CCatalogueBuilder
{
public:
    // Kept in the order Add was called. Add never checks for an existing key, so adding one twice
    // would list it twice.
    std::vector<std::pair<std::string, std::string>> pairs;

    // E.g. group "Zone2", item "Volume", value "-20" adds the key "Zone2.Volume" with the value
    // "-20".
    void Add(const std::string& group, const std::string& item, const std::string& value)
    {
        pairs.emplace_back(group + "." + item, value);
    }
    // N is deduced from the array, so the loop always covers the whole table; a plain pointer
    // would not bind to this parameter.
    template <size_t N>
    void AddGroup(const std::string& group, const Item (&items)[N], int n = 0)
    {
        // Every value passes through Numbered with the same n. Groups added with the default 0
        // have no '#' in their tables.
        for (const Item& it : items)
            Add(group, it.item, Numbered(it.value, n));
    }
};

// Owns the strings and the array of entries handed out; it is built once by the static in
// GetSettingsCatalogue.
struct CCatalogue
{
    // Owns the key and value text that entries point at. It must not change after the constructor,
    // or the pointers would be left aimed at old storage.
    std::vector<std::pair<std::string, std::string>> pairs;
    // One entry per pair, in the same order, holding the two strings' c_str pointers.
    std::vector<SettingDefault> entries; // points into pairs

    // The order of the calls below is the order of the catalogue. Moving a call moves that group's
    // entries for every caller.
    CCatalogue()
    {
        // Built in a separate builder and moved in whole, so entries' pointers are taken only once
        // pairs is final.
        CCatalogueBuilder b;
        b.AddGroup("Main", kMain);
        // Preset1 to Preset5 each get the whole kPreset table. For n = 3, the Name default "Preset
        // #" becomes "Preset 3".
        for (int n = 1; n <= 5; ++n)
            b.AddGroup("Preset" + std::to_string(n), kPreset, n);
        // Sources are outer and rows inner, so Source1's eleven entries all come before Source2's.
        for (int n = 1; n <= 9; ++n)
            for (const SourceRow& row : kSources)
            {
                // The columns for Source6 to Source9, in that order.
                const char* columns[] = {row.source6, row.source7, row.source8, row.source9};
                // n of 1 to 5 takes the shared column. n of 6 to 9 indexes columns 0 to 3: n = 8
                // gives source8, so Name is "Front Input".
                const char* value = n <= 5 ? row.source1to5 : columns[n - 6];
                // E.g. n = 2 on the VideoInput row turns "#" into "2". The 6 to 9 columns hold no
                // '#' and pass through unchanged.
                b.Add("Source" + std::to_string(n), row.item, Numbered(value, n));
            }
        b.AddGroup("Source10", kSource10);
        b.AddGroup("Tuner", kTuner);
        b.AddGroup("Zone2", kZone2);
        // Zone3 and Zone4 share one table and so get identical defaults.
        b.AddGroup("Zone3", kZone3and4);
        b.AddGroup("Zone4", kZone3and4);
        b.AddGroup("iPod", kIPod);
        // Adds "Dirac.Level.<position>" for all twelve positions, default "0". These keys are
        // separate from the "Dirac" item in Main and in the presets.
        for (const char* position : kPositions)
            b.Add("Dirac", std::string("Level.") + position, "0");
        // First all twelve "Audyssey.Distance.<position>" entries, then all twelve
        // "Audyssey.Level.<position>", each "Unknown".
        for (const char* kind : {"Distance.", "Level."})
            for (const char* position : kPositions)
                b.Add("Audyssey", kind + std::string(position), "Unknown");
        // Sixteen speaker set-up items follow the 24 distances and levels, giving 40 Audyssey
        // entries.
        for (const char* item : kAudysseySpeakers)
            b.Add("Audyssey", item, "Unknown");

        // From here on, pairs is never changed again.
        pairs = std::move(b.pairs);
        // Reserving first means the push_back calls below never reallocate entries.
        entries.reserve(pairs.size());
        // Each entry borrows the two strings of its pair. Short strings keep their characters
        // inside the string object, so copying or moving pairs would invalidate these pointers.
        for (const auto& p : pairs)
            entries.push_back({p.first.c_str(), p.second.c_str()});
    }
};

} // namespace

// Hands out the whole catalogue as one contiguous array, valid for the rest of the run, with its
// length through count.
const SettingDefault* GetSettingsCatalogue(size_t* count)
{
    static const CCatalogue catalogue; // built once, thread-safe, on first use
    // count may be null; only the array is returned then.
    if (count)
        *count = catalogue.entries.size();
    // Points at the first entry; the entries follow in the order the constructor added them.
    return catalogue.entries.data();
}
