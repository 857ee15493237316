// The command line of qwj2-flash: what each form fills in, and the wrong
// ones refused with a reason.
#include "cli/FlashOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Parse(const std::vector<std::string>& words, FlashOptions& options, std::string* error = nullptr)
{
    wxArrayString args;
    args.Add("qwj2-flash");
    for (const std::string& w : words)
        args.Add(wxString::FromUTF8(w.c_str()));
    wxString why;
    const bool ok = ParseFlashArgs(args, options, &why);
    if (error)
        *error = why.ToStdString();
    return ok;
}

std::vector<std::string> Strings(const wxArrayString& list)
{
    std::vector<std::string> out;
    for (const wxString& s : list)
        out.push_back(s.ToStdString());
    return out;
}

TEST(FlashOptions, CommandsAndTheirOptions)
{
    FlashOptions o;
    ASSERT_TRUE(Parse({"detect", "--port", "/dev/ttyUSB0", "--model", "r440"}, o));
    EXPECT_EQ(FlashCommand::Detect, o.command);
    EXPECT_EQ("/dev/ttyUSB0", o.port);
    EXPECT_EQ("R440", o.model);

    ASSERT_TRUE(Parse({"--json", "update", "--modules", "main, DSP,velmo", "--yes", "--on-error=retry"}, o));
    EXPECT_EQ(FlashCommand::Update, o.command);
    EXPECT_TRUE(o.json);
    EXPECT_TRUE(o.yes);
    EXPECT_TRUE(o.onErrorGiven);
    EXPECT_EQ(OnError::Retry, o.onError);
    EXPECT_EQ((std::vector<std::string>{"main", "dsp", "velmo"}), Strings(o.modules));

    // The wizard's options pass through as typed, ours are taken out
    // wherever they stand.
    ASSERT_TRUE(Parse({"program", "-mcu", "Main.MOT", "--port=/dev/ttyS4", "-fast", "-dsp", "NULL", "s.txt"}, o));
    EXPECT_EQ(FlashCommand::Program, o.command);
    EXPECT_EQ("/dev/ttyS4", o.port);
    EXPECT_EQ((std::vector<std::string>{"-mcu", "Main.MOT", "-fast", "-dsp", "NULL", "s.txt"}), Strings(o.moduleArgs));

    ASSERT_TRUE(Parse({"settings", "restore", "saved.txt", "--log", "my.log", "--trace=line.txt"}, o));
    EXPECT_EQ(FlashCommand::SettingsRestore, o.command);
    EXPECT_EQ("saved.txt", o.settingsFile);
    EXPECT_EQ("my.log", o.logFile);
    EXPECT_EQ("line.txt", o.traceFile);

    ASSERT_TRUE(Parse({"update", "--help", "--frob"}, o));
    EXPECT_EQ(FlashCommand::Help, o.command);

    // --version wins wherever it stands, as --help does.
    ASSERT_TRUE(Parse({"detect", "--version", "--frob"}, o));
    EXPECT_EQ(FlashCommand::Version, o.command);

    ASSERT_TRUE(Parse({"ports", "--paths"}, o));
    EXPECT_EQ(FlashCommand::Ports, o.command);
    EXPECT_TRUE(o.paths);
}

TEST(FlashOptions, WrongCommandLinesSayWhy)
{
    const struct
    {
        std::vector<std::string> words;
        const char* reason;
    } cases[] = {
        {{}, "no command given"},
        {{"flash"}, "unknown command \"flash\""},
        {{"detect", "--frob"}, "unknown option --frob"},
        {{"detect", "--port"}, "--port needs a value"},
        {{"detect", "--port", ""}, "--port needs a device path"},
        {{"detect", "--model", "R460"}, "\"R460\" is not one of"},
        {{"detect", "--yes"}, "detect does not take --yes"},
        {{"ports", "--port", "/dev/ttyS0"}, "ports does not take --port"},
        {{"ports", "--trace", "t.txt"}, "ports does not take --trace"},
        {{"detect", "--trace", ""}, "--trace needs a file name"},
        {{"update", "--modules", "main,lcd"}, "unknown module \"lcd\""},
        {{"update", "--modules", ","}, "at least one module"},
        {{"update", "--on-error", "sometimes"}, "use ask, retry, skip or abort"},
        {{"update", "--yes=no"}, "--yes takes no value"},
        {{"update", "now"}, "unexpected \"now\" after update"},
        {{"settings", "load", "f"}, "settings save FILE"},
        {{"settings", "save"}, "settings save needs a file name"},
        {{"settings", "save", "a", "b"}, "unexpected \"b\""},
        {{"program", "--yes"}, "program needs module options"},
        {{"ports", "--paths", "--json"}, "--paths or --json"},
        {{"detect", "--paths"}, "detect does not take --paths"},
    };
    for (const auto& c : cases)
    {
        FlashOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.words, o, &error)) << c.reason;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

TEST(FlashOptions, HelpNamesEveryExitStatus)
{
    const std::string help = FlashHelpText().ToStdString();
    for (int status : {FLASH_OK, FLASH_COMMAND_LINE, FLASH_NOT_FOUND, FLASH_CANNOT_UPDATE, FLASH_MODULE_FAILED,
                       FLASH_CANCELLED, FLASH_NOT_WRITTEN, FLASH_TERMINATED})
        EXPECT_NE(std::string::npos, help.find("\n  " + std::to_string(status) + " ")) << status;
}

} // namespace
