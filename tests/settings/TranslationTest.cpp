// What happens to each received line before it is stored, and how stored
// lines land in values or extras. No port needed.
#include "LogLines.h"
#include "WxPrint.h"
#include "settings/SettingsCatalogue.h"
#include "settings/UnitSettings.h"

#include <gtest/gtest.h>

#include <wx/regex.h>

namespace {

// The ordering compares UTF-16 code units one by one. Digits sort before letters, so "Source10"
// comes before "Source2", and a key sorts before any longer key it begins. A supplementary
// character's high surrogate sorts below high BMP characters such as FF80.
TEST(UnitSettingsOrder, KeysSortAsUtf16CodeUnits)
{
    const struct
    {
        wxString less;
        wxString more;
    } cases[] = {
        {"Source10.Preset", "Source2.AnalogGain"},
        {"Zone4.VolumeFixed", "iPod.AudiobookSpeed"},
        {"Main.Zone", "Main.a"}, // upper case before lower case
        {"Main", "Main.Bass"},
        {"Audyssey.Level.Left", "Dirac.Level.BackLeft"},
        {wxString::FromUTF8("\xF0\x90\x80\x80"), wxString(wxUniChar(0xFF80))}, // surrogate D800 < FF80
        {wxString::FromUTF8("\xF0\x90\x80\x80"), wxString::FromUTF8("\xF0\x90\x80\x81")},
        // a lone high surrogate against the pair D800 DC00 of U+10000
        {wxString(wxUniChar(0xD800)), wxString::FromUTF8("\xF0\x90\x80\x80")},
        {wxString::FromUTF8("\xF0\x90\x80\x80"), wxString(wxUniChar(0xD800)) + wxUniChar(0xE000)},
    };
    // Each pair is checked both ways and each key against itself, so the comparator must be a
    // strict order: never less than itself, never both ways.
    CUnitSettings::KeyLess less;
    for (const auto& c : cases)
    {
        EXPECT_TRUE(less(c.less, c.more)) << c.less << " < " << c.more;
        EXPECT_FALSE(less(c.more, c.less)) << c.more << " < " << c.less;
        EXPECT_FALSE(less(c.less, c.less));
    }
}

// Reset replaces the values with the catalogue's defaults and empties the extras. The bass value
// and the echo extra set first must not survive.
TEST(UnitSettingsReset, HoldsTheCatalogueAndNothingElse)
{
    CUnitSettings s;
    s.values["Main.Bass"] = "5";
    s.extras["Terminal.Echo"] = "On";
    s.Reset();
    size_t count = 0;
    // The catalogue comes back as an array, with its length given through the count pointer.
    const SettingDefault* catalogue = GetSettingsCatalogue(&count);
    ASSERT_EQ(s.values.size(), count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(s.values[catalogue[i].key], catalogue[i].value) << catalogue[i].key;
    EXPECT_TRUE(s.extras.empty());
    // Under the code-unit order, lowercase sorts after every uppercase letter, so the "iPod" group
    // ends the map.
    EXPECT_EQ(s.values.begin()->first, "Audyssey.Distance.BackLeft");
    EXPECT_EQ(s.values.rbegin()->first, "iPod.Shuffle");
}

// TranslateLine changes the line in place. The version is compared as text, and dsp is a board
// index.
TEST(UnitSettingsTranslate, Rules)
{
    const struct
    {
        const char* line;
        const char* version;
        int dsp;
        const char* expected;
    } cases[] = {
        // renames, the rest of the line kept
        {"Source1.ListeningMode.DolbyDigital=PLIIMovie", "v1.50", 0, "Source1.ListeningMode.Dolby.Surround=PLIIMovie"},
        {"Main.ListeningMode.DolbyDigital2ch=PLIIMusic", "v1.50", 0, "Main.ListeningMode.Dolby.Stereo=PLIIMusic"},
        {"Preset2.ListeningMode.DTS=NEO6Cinema", "v1.50", 0, "Preset2.ListeningMode.DTS.Surround=NEO6Cinema"},
        {"Main.ListeningMode.Digital=None", "v1.50", 0, "Main.ListeningMode.PCM.Stereo=None"},
        {"Main.ListeningMode.DTS=a=b", "v1.50", 0, "Main.ListeningMode.DTS.Surround=a=b"},
        // only whole item names are renamed, with their letter case
        {"Main.ListeningMode.DTS.Surround=X", "v1.50", 0, "Main.ListeningMode.DTS.Surround=X"},
        {"Main.listeningmode.dts=X", "v1.50", 0, "Main.listeningmode.dts=X"},
        // listening mode below v1.19, compared as plain text
        {"Main.ListeningMode=PLIIMovie", "v1.18", 0, "Main.ListeningMode=AudioCodec"},
        {"Main.ListeningMode=PLIIMovie", "v1.19", 0, "Main.ListeningMode=PLIIMovie"},
        {"Preset4.ListeningMode=Stereo", "v1.0", 0, "Preset4.ListeningMode=AudioCodec"},
        {"Main.ListeningMode=Stereo", "", 0, "Main.ListeningMode=AudioCodec"},
        {"Main.ListeningMode=Stereo", "V1.50", 0, "Main.ListeningMode=AudioCodec"}, // 'V' < 'v'
        {"Main.ListeningMode=Stereo", "v1.2", 0, "Main.ListeningMode=Stereo"},
        // Source10 video format below v1.37
        {"Source10.VideoFormat=HDMI", "v1.36", 0, "Source10.VideoFormat=Tuner"},
        {"Source10.VideoFormat=HDMI", "v1.37", 0, "Source10.VideoFormat=HDMI"},
        {"Source10.VideoFormat=HDMI", "v1.4", 0, "Source10.VideoFormat=HDMI"},
        {"Source1.VideoFormat=Off", "v1.36", 0, "Source1.VideoFormat=Off"},
        // Audyssey values mean nothing to the DSP boards above index 5
        {"Audyssey.Level.Left=3", "v1.50", 6, "Audyssey.Level.Left=Unknown"},
        {"Audyssey.Speaker.Back.Config1=0", "v1.50", 7, "Audyssey.Speaker.Back.Config1=Unknown"},
        {"Audyssey.Level.Left=3", "v1.50", 5, "Audyssey.Level.Left=3"},
        {"Main.Audyssey=On", "v1.50", 6, "Main.Audyssey=On"},
        // a later rule works from the received line and wins
        {"Audyssey.ListeningMode.DTS=X", "v1.50", 6, "Audyssey.ListeningMode.DTS=Unknown"},
        // not a setting line: left alone
        {"Main.ListeningMode.DTS", "v1.50", 0, "Main.ListeningMode.DTS"},
        {"Main.ListeningMode", "v1.18", 0, "Main.ListeningMode"},
        {"Audyssey=3", "v1.50", 6, "Audyssey=3"},
        {"Main=x.ListeningMode.DTS", "v1.50", 0, "Main=x.ListeningMode.DTS"},
        {"=Main.ListeningMode", "v1.18", 0, "=Main.ListeningMode"},
    };
    // Versions compare as text: "v1.2" is above "v1.19" because '2' > '1', and "v1.4" is at least
    // "v1.37". An empty version is below everything, so the old-version rules apply.
    for (const auto& c : cases)
    {
        wxString line = c.line;
        CUnitSettings::TranslateLine(line, c.version, c.dsp);
        EXPECT_EQ(line, c.expected) << c.line << " at " << c.version << ", DSP " << c.dsp;
    }
}

// StoreLine splits at the first '='. A catalogue key goes into values. Any other key goes into
// extras, where a later line replaces an earlier one. A line with no '=' is stored in extras as
// both key and value. A line with an empty key lands in neither values nor extras and is not
// logged.
TEST(UnitSettingsStore, LinesLandInValuesOrExtras)
{
    CUnitSettings s;
    LogLines log;
    s.StoreLine("Main.Bass=4", true);
    s.StoreLine("Main.Treble=0", true); // equals the default: not logged
    s.StoreLine("Terminal.Baud=115200", true);
    s.StoreLine("Terminal.Baud=9600", true); // replaces the earlier one
    s.StoreLine("=Main.Bass=9", true);
    s.StoreLine("garbage without equals", true);
    s.StoreLine("Main.Volume", true);        // a catalogue key, but no setting
    s.StoreLine("Zone2.Volume=-30=x", true); // value runs to the end of the line
    s.StoreLine("main.bass=7", true);        // keys are case-sensitive

    EXPECT_EQ(s.values["Main.Bass"], "4");
    EXPECT_EQ(s.values["Main.Treble"], "0");
    EXPECT_EQ(s.values["Zone2.Volume"], "-30=x");
    EXPECT_EQ(s.values["Main.Volume"], "-20");
    // The size shows that the unknown, malformed and lowercase lines added no keys to values.
    EXPECT_EQ(s.values.size(), 771u);
    const CUnitSettings::Map extras = {
        {"Terminal.Baud", "9600"},
        {"garbage without equals", "garbage without equals"},
        {"Main.Volume", "Main.Volume"},
        {"main.bass", "7"},
    };
    // The extras use the same key ordering as values, so comparing the maps ignores the order the
    // lines were stored in.
    EXPECT_EQ(s.extras, extras);
    const std::vector<std::string> logged = {
        "Main.Bass=4", "Terminal.Baud=115200", "Terminal.Baud=9600", "garbage without equals",
        "Main.Volume", "Zone2.Volume=-30=x",   "main.bass=7",
    };
    // With logging on, a value equal to its default and an empty-key line are not logged. Every
    // other line is logged once, in order.
    EXPECT_EQ(log.Texts(), logged);

    // With logging off, values still change, as the bass line shows, but nothing is logged.
    LogLines quiet;
    s.StoreLine("Main.Bass=5", false);
    s.StoreLine("Terminal.Echo=On", false);
    EXPECT_EQ(s.values["Main.Bass"], "5");
    EXPECT_TRUE(quiet.Texts().empty());
}

// In the cases below, Config1 0 gives Off, 1 gives Config2's size with Mono, 2 gives Config2 with
// Stereo, and Unknown gives Config2 with Stereo. In the Audyssey group, Unknown on either side
// gives Unknown. Both lines must arrive non-empty, in a group that has back speakers.
TEST(UnitSettingsBackSpeaker, OlderPairConverted)
{
    const struct
    {
        const char* group;
        const char* config1; // nullptr: not received
        const char* config2;
        const char* config; // expected; nullptr: the defaults stay
        const char* mode;
    } cases[] = {
        {"Main", "0", "Large", "Off", "Stereo"},
        {"Main", "1", "Small", "Small", "Mono"},
        {"Preset3", "2", "Large", "Large", "Stereo"},
        {"Preset5", "Unknown", "Large", "Large", "Stereo"},
        {"Audyssey", "Unknown", "Large", "Unknown", "Unknown"},
        {"Audyssey", "1", "Unknown", "Unknown", "Unknown"},
        {"Audyssey", "1", "Small", "Small", "Mono"},
        {"Main", "0", nullptr, nullptr, nullptr},
        {"Main", nullptr, "Large", nullptr, nullptr},
        {"Main", "0", "", nullptr, nullptr},
        {"Zone2", "0", "Large", nullptr, nullptr}, // not a group with back speakers
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.group << " " << (c.config1 ? c.config1 : "-") << "/"
                                        << (c.config2 ? c.config2 : "-"));
        CUnitSettings s;
        const wxString g = c.group;
        if (c.config1)
            s.StoreLine(g + ".Speaker.Back.Config1=" + c.config1, false);
        if (c.config2)
            s.StoreLine(g + ".Speaker.Back.Config2=" + c.config2, false);
        // The snapshot is taken after the old pair is stored. The expected map is then this plus
        // the two new keys, so Config1 and Config2 must be left in place.
        const CUnitSettings::Map before = s.values;
        s.ConvertBackSpeaker();
        if (!c.config)
        {
            EXPECT_EQ(s.values, before);
            continue;
        }
        CUnitSettings::Map expected = before;
        expected[g + ".Speaker.Back.Config"] = c.config;
        expected[g + ".Speaker.Back.Mode"] = c.mode;
        EXPECT_EQ(s.values, expected);
    }
}

// Restore waits for a line containing the key, its dots matching any
// character, letter case ignored; nothing in a key may break the expression.
TEST(UnitSettingsReply, ExpressionFromKey)
{
    const struct
    {
        wxString key;
        const char* line;
        bool matches;
    } cases[] = {
        {"Main.Bass", "Main.Bass=3", true},
        {"Main.Bass", "MAIN_BASS=3", true},
        {"Main.Bass", "Preset1.Main.Bass=3", true},
        {"Main.Bass", "Main.Treble=3", false},
        {"Main.Name(1)", "Main.Name(1)=x", true},
        {"Main.Name(1)", "Main.Name1=x", false},
        {"a[b]*", "a[b]*", true},
        {"a\\b", "a\\b", true},
        {"^$|?+{}", "x^$|?+{}", true},
        {wxString("Main.Na") + wxUniChar(0xD800) + "me", "Main.Name", false},
    };
    for (const auto& c : cases)
    {
        wxRegEx reply;
        // Case is ignored only through wxRE_ICASE given here. The expression itself adds no case
        // folding.
        ASSERT_TRUE(reply.Compile(CUnitSettings::ReplyExpression(c.key), wxRE_EXTENDED | wxRE_ICASE)) << c.key;
        EXPECT_EQ(reply.Matches(c.line), c.matches) << c.key << " in " << c.line;
    }
}

} // namespace
