// The ID code as a setting: the built-in value unless the program's
// configuration file names another, a malformed value refused without being
// repeated anywhere, and the file found under the XDG config home.
#include "TempDir.h"

#include "core/ProgramConfig.h"
#include "core/UpgradeSetup.h"

#include <wx/utils.h>

#include <gtest/gtest.h>

namespace {

TEST(ProgramConfig, TheIdCodeComesFromTheFileOrStaysBuiltIn)
{
    const renesas::IdCode builtIn = renesas::kDefaultIdCode;
    const renesas::IdCode other = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD};
    const struct
    {
        const char* name;
        const char* content; // null: no file at all
        bool ok;
        renesas::IdCode code;
    } cases[] = {
        {"no file", nullptr, true, builtIn},
        {"no key", "[Renesas]\nOther=1\n", true, builtIn},
        {"a value", "[Renesas]\nIdCode=0123456789ABCD\n", true, other},
        {"lower case and blanks", "[Renesas]\nIdCode =  0123456789abcd \n", true, other},
        {"too short", "[Renesas]\nIdCode=0123456789AB\n", false, builtIn},
        {"not hex", "[Renesas]\nIdCode=0123456789ABCZ\n", false, builtIn},
        {"a sign", "[Renesas]\nIdCode=-123456789ABCD\n", false, builtIn},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = c.content ? dir.Write("qwj2-loader.conf", c.content) : dir.File("none.conf");
        renesas::IdCode code = builtIn;
        wxString error;
        EXPECT_EQ(LoadIdCode(code, &error, path), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(error.empty(), c.ok);
        if (!c.ok)
        {
            EXPECT_TRUE(error.Contains(path)) << error;
            EXPECT_FALSE(error.Contains("0123456789")) << error; // the value is never repeated
        }
    }
    EXPECT_EQ(CUpgradeSetup().idCode, builtIn);
}

TEST(ProgramConfig, TheFileLivesUnderTheXdgConfigHome)
{
    wxString saved;
    const bool had = wxGetEnv("XDG_CONFIG_HOME", &saved);
    wxSetEnv("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(ProgramConfigPath(), "/srv/config/qwj2-loader/qwj2-loader.conf");
    wxSetEnv("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_TRUE(ProgramConfigPath().EndsWith("/.config/qwj2-loader/qwj2-loader.conf"));
    EXPECT_TRUE(ProgramConfigPath().StartsWith("/"));
    if (had)
        wxSetEnv("XDG_CONFIG_HOME", saved);
    else
        wxUnsetEnv("XDG_CONFIG_HOME");
}

} // namespace
