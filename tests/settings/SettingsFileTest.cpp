// Settings files read back: the program's own, which must be whole, and the
// few lines a person writes, of which only the settings named are taken.
#include "TempDir.h"

#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// This is the header line the program writes at the top of its own files. Its presence is how a
// file is told apart from one a person wrote.
const std::string kHeader = "# QWJ2 user settings: R430, serial QWJ2004711, main firmware v2.10\n";

// Converts to std::string, with UTF-8 for the values, so expected maps can be written as plain
// literals and compared directly.
std::map<std::string, std::string> Values(const CUnitSettings& settings)
{
    std::map<std::string, std::string> values;
    for (const auto& v : settings.values)
        values[v.first.ToStdString()] = v.second.ToStdString(wxConvUTF8);
    return values;
}

} // namespace

TEST(SettingsFile, NamesOnlyTheSettingsItHoldsAndKnowsWhoWroteIt)
{
    using Origin = SettingsFileOrigin;
    // origin is what the load should report. For a refused file, values stays empty and reason
    // holds words the refusal must contain.
    const struct
    {
        const char* what;
        std::string text;
        bool accepted;
        Origin origin;
        std::map<std::string, std::string> values; // or the refusal's words
        std::string reason = {};
    } cases[] = {
        {"by hand",
         "Main.Volume=-35\nPreset2.Name=Movie Night\n",
         true,
         Origin::Hand,
         {{"Main.Volume", "-35"}, {"Preset2.Name", "Movie Night"}}},
        {"by hand: remarks, a byte order mark, CR LF, no last line end",
         "\xEF\xBB\xBF# for the lounge\r\n\r\nMain.Bass=3\r\nSource3.Name=B\xC3\xBCro TV",
         true,
         Origin::Hand,
         {{"Main.Bass", "3"}, {"Source3.Name", "B\xEF\xBF\xBCro TV"}}},
        {"by hand: a key twice, the last one holds",
         "Main.Volume=-35\nMain.Volume=-30\n",
         true,
         Origin::Hand,
         {{"Main.Volume", "-30"}}},
        {"the program's, whole",
         kHeader + "Main.Volume=-35\n# not restored: Terminal.Echo=Off\n# end: 1 settings\n",
         true,
         Origin::Program,
         {{"Main.Volume", "-35"}}},
        // Cut short: the header says the program wrote it.
        {"the program's, no end", kHeader + "Main.Volume=-35\n", false, Origin::Program, {}, "is incomplete"},
        {"the program's, fewer than the end says",
         kHeader + "Main.Volume=-35\n# end: 2 settings\n",
         false,
         Origin::Program,
         {},
         "is incomplete"},
        {"the header after a remark",
         "# kept\n" + kHeader + "Main.Volume=-35\n",
         false,
         Origin::Program,
         {},
         "is incomplete"},
        {"cut inside the header", kHeader.substr(0, 12), false, Origin::Hand, {}, "names no user setting"},
        {"by hand, nothing named", "# nothing yet\n\n", false, Origin::Hand, {}, "names no user setting"},
        {"an empty file", "", false, Origin::Hand, {}, "names no user setting"},
        // The same checks as for the program's files.
        {"by hand, not a setting",
         "Main.Volume=-35\nMain.Loudness=+3\n",
         false,
         Origin::Hand,
         {},
         "line 2: not a user setting"},
        {"by hand, no equals sign", "Main.Volume\n", false, Origin::Hand, {}, "line 1: not a user setting"},
        {"by hand, a character the unit cannot take",
         "Source1.Name=5 \xE2\x82\xAC\n",
         false,
         Origin::Hand,
         {},
         "line 1: the unit cannot take the character"},
        {"by hand, too long",
         "Source1.Name=" + std::string(5000, 'x') + "\n",
         false,
         Origin::Hand,
         {},
         "line 1: longer than any line the unit sends"},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string file = dir.Write("settings.txt", c.text);
        CUnitSettings settings;
        // An extra is set beforehand so that an accepted load can be seen to clear extras.
        settings.extras["Terminal.Echo"] = "Off";
        const CUnitSettings::Map before = settings.values;
        // The origin starts as the opposite of the expected one, so the later check proves the
        // load wrote it.
        Origin origin = c.origin == Origin::Hand ? Origin::Program : Origin::Hand;
        // Passing a place for the origin is what allows a hand-written file to be accepted at all.
        const qwj::Outcome read = LoadSettingsFile(file, settings, &origin);
        ASSERT_EQ(c.accepted, bool(read)) << read.Reason();
        if (!c.accepted)
        {
            EXPECT_NE(std::string::npos, read.Reason().utf8_string().find(c.reason)) << read.Reason();
            // The values are compared with the copy taken before the load, so a refusal must not
            // apply even the lines before the bad one.
            EXPECT_EQ(before, settings.values) << "a refused file changes nothing";
            continue;
        }
        EXPECT_EQ(c.origin, origin);
        EXPECT_EQ(c.values, Values(settings));
        EXPECT_TRUE(settings.extras.empty());

        // Without a place to say so, a file a person wrote is refused: an
        // unfinished upgrade writes back the whole settings it saved.
        CUnitSettings strict;
        // With no origin pointer, only files carrying the program's header are accepted, and a
        // whole hand-written file gets its own refusal reason.
        const qwj::Outcome programOnly = LoadSettingsFile(file, strict);
        EXPECT_EQ(c.origin == Origin::Program, bool(programOnly)) << programOnly.Reason();
        if (!programOnly)
        {
            EXPECT_NE(std::string::npos, programOnly.Reason().utf8_string().find("was not written by this program"))
                << programOnly.Reason();
        }
    }
}
