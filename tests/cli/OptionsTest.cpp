// The command line of qwj2-flash: what each form fills in, and the wrong
// ones refused with a reason.
#include "cli/FlashOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the arguments as the program receives them: its name first, then each word converted from
// UTF-8. The reason is copied out whatever the result, so callers go by the return value.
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

// Converts to std::string so that EXPECT_EQ can compare and print whole lists.
std::vector<std::string> Strings(const wxArrayString& list)
{
    std::vector<std::string> out;
    for (const wxString& s : list)
        out.push_back(s.ToStdString());
    return out;
}

// The same o is passed to every Parse. Each check looks only at what the line just parsed should
// set.
TEST(FlashOptions, CommandsAndTheirOptions)
{
    FlashOptions o;
    ASSERT_TRUE(Parse({"detect", "--port", "/dev/ttyUSB0", "--model", "r440"}, o));
    EXPECT_EQ(FlashCommand::Detect, o.command);
    EXPECT_EQ("/dev/ttyUSB0", o.port);
    // The model is stored upper-cased: "r440" becomes "R440".
    EXPECT_EQ("R440", o.model);

    ASSERT_TRUE(Parse({"--json", "update", "--modules", "main, DSP,velmo", "--yes", "--on-error=retry"}, o));
    EXPECT_EQ(FlashCommand::Update, o.command);
    EXPECT_TRUE(o.json);
    EXPECT_TRUE(o.yes);
    EXPECT_TRUE(o.onErrorGiven);
    EXPECT_EQ(OnError::Retry, o.onError);
    // The module list is split at commas, trimmed and lower-cased: "main, DSP,velmo" becomes main,
    // dsp, velmo. --json before the command still counts, and --on-error=retry shows the
    // NAME=VALUE form.
    EXPECT_EQ((std::vector<std::string>{"main", "dsp", "velmo"}), Strings(o.modules));

    // The wizard's options pass through as typed, ours are taken out
    // wherever they stand.
    ASSERT_TRUE(Parse({"program", "-mcu", "Main.MOT", "--port=/dev/ttyS4", "-fast", "-dsp", "NULL", "s.txt"}, o));
    EXPECT_EQ(FlashCommand::Program, o.command);
    EXPECT_EQ("/dev/ttyS4", o.port);
    // The wizard's words keep their order, with --port=/dev/ttyS4 taken out from between them.
    EXPECT_EQ((std::vector<std::string>{"-mcu", "Main.MOT", "-fast", "-dsp", "NULL", "s.txt"}), Strings(o.moduleArgs));
    // Every option the wizard's parser takes gets through.
    ASSERT_TRUE(
        Parse({"program",       "-MCU",        "m.mot",  "20000000", "-kd560-vxp", "-s.bin", "p.bin", "-kd570",
               "-velmo",        "-dx710-boot", "-pages", "2",        "-model",     "r440",   "-com",  "/dev/ttyUSB1",
               "-log-settings", "-log-dir",    "logs",   "-trace",   "t.txt",      "-auto"},
              o));

    // The settings file is the word after restore. --log takes its value as the next word and
    // --trace after '='; both forms fill the same kind of field.
    ASSERT_TRUE(Parse({"settings", "restore", "saved.txt", "--log", "my.log", "--trace=line.txt"}, o));
    EXPECT_EQ(FlashCommand::SettingsRestore, o.command);
    EXPECT_EQ("saved.txt", o.settingsFile);
    EXPECT_EQ("my.log", o.logFile);
    EXPECT_EQ("line.txt", o.traceFile);

    // Help after a command, or "help COMMAND", is that command's.
    const struct
    {
        // The help command whose words come before a command names none, so it is expected to give
        // FlashCommand::None.
        std::vector<std::string> words;
        FlashCommand about;
    } helps[] = {
        {{"update", "--help", "--frob"}, FlashCommand::Update},
        {{"help", "detect"}, FlashCommand::Detect},
        {{"settings", "-h"}, FlashCommand::SettingsSave},
        {{"program", "-mcu", "-h"}, FlashCommand::Program},
        {{"--help", "detect"}, FlashCommand::None},
    };
    // Help wins over the rest of the line: an unknown --frob after it is not refused. -h counts
    // even among wizard options, and settings alone gives save's help.
    for (const auto& h : helps)
    {
        // ASSERT stops at the first line refused, naming its first word.
        ASSERT_TRUE(Parse(h.words, o)) << h.words[0];
        EXPECT_EQ(FlashCommand::Help, o.command);
        EXPECT_EQ(h.about, o.helpFor) << h.words[0] << " " << h.words[1];
    }

    // -q and -v go with every command, before it or after.
    ASSERT_TRUE(Parse({"-q", "ports"}, o));
    // A -q placed before the command sets Quiet.
    EXPECT_EQ(Verbosity::Quiet, o.verbosity);
    ASSERT_TRUE(Parse({"program", "-mcu", "m.mot", "-v", "-fast"}, o));
    EXPECT_EQ(Verbosity::Verbose, o.verbosity);
    // -v is taken out of the wizard's words, which stay in order around it.
    EXPECT_EQ((std::vector<std::string>{"-mcu", "m.mot", "-fast"}), Strings(o.moduleArgs));

    // --version wins wherever it stands, as --help does.
    ASSERT_TRUE(Parse({"detect", "--version", "--frob"}, o));
    // As with help, the unknown --frob after --version is not refused.
    EXPECT_EQ(FlashCommand::Version, o.command);

    // --port again adds a port (once each); the first stays the one port.
    ASSERT_TRUE(Parse({"update", "--port", "/dev/ttyUSB0", "--port=/dev/ttyUSB1", "--port", "/dev/ttyUSB0"}, o));
    // Three --port words give two ports, because the repeated /dev/ttyUSB0 is kept once; port
    // stays the first given.
    EXPECT_EQ("/dev/ttyUSB0", o.port);
    EXPECT_EQ((std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}), Strings(o.ports));
    // Several() holds for two ports and for --all alone, but not for a single port.
    EXPECT_TRUE(o.Several());
    ASSERT_TRUE(Parse({"program", "-mcu", "m.mot", "--all"}, o));
    EXPECT_TRUE(o.all && o.Several());
    ASSERT_TRUE(Parse({"detect", "--port", "/dev/ttyUSB0"}, o));
    EXPECT_FALSE(o.Several());

    // --paths belongs to ports.
    ASSERT_TRUE(Parse({"ports", "--paths"}, o));
    EXPECT_EQ(FlashCommand::Ports, o.command);
    EXPECT_TRUE(o.paths);
}

// Each case checks only that the error contains the given text, so a reason may be just part of
// the message.
TEST(FlashOptions, WrongCommandLinesSayWhy)
{
    const struct
    {
        std::vector<std::string> words;
        // This text must appear somewhere in the error for the case to pass.
        const char* reason;
    } cases[] = {
        {{}, "no command given"},
        {{"flash"}, "unknown command \"flash\""},
        {{"detect", "--frob"}, "unknown option --frob"},
        {{"detect", "--port"}, "--port needs a device path (such as"},
        {{"detect", "--log"}, "--log needs a FILE"},
        // An option where the value belongs is a value forgotten.
        {{"update", "--port", "--yes"}, "--port needs a device path"},
        {{"update", "--log", "-q", "--yes"}, "--log needs a FILE"},
        {{"detect", "-q", "--verbose"}, "do not go together"},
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
        {{"update", "now"}, "unexpected \"now\" after update (only options were expected"},
        {{"settings", "load", "f"}, "settings save FILE"},
        {{"settings", "save"}, "settings save needs a file name"},
        {{"settings", "save", "a", "b"}, "unexpected \"b\""},
        {{"program", "--yes"}, "program needs module options"},
        // What the wizard's parser would refuse, said with what it expected.
        {{"program", "-mcu"}, "program: -mcu needs a FILE"},
        {{"program", "-mcu", "--port", "/dev/ttyUSB0"}, "program: -mcu needs a FILE"},
        {{"program", "-kd560-vxp", "serial.bin"}, "program: -kd560-vxp needs two FILEs"},
        {{"program", "-kd570"}, "program: -kd570 needs up to three files"},
        {{"program", "-velmo", "extra"}, "-velmo takes no file, and \"extra\" is no module option"},
        {{"program", "-pages"}, "program: -pages needs a number N"},
        {{"program", "-mcu", "m.mot", "-model", "R99"}, "-model: \"R99\" is not one of"},
        {{"program", "-lcd", "f"}, "unknown module option -lcd"},
        {{"program", "m.mot"}, "\"m.mot\" is no module option"},
        {{"ports", "--paths", "--json"}, "--paths or --json"},
        {{"detect", "--paths"}, "detect does not take --paths"},
        // Several units: only the commands that serve them, one trace each.
        {{"update", "--all", "--port", "/dev/ttyUSB0"}, "--all and --port do not go together"},
        {{"ports", "--all"}, "ports does not take --all"},
        {{"settings", "save", "f", "--all"}, "settings save does not take --all"},
        {{"settings", "save", "f", "--port", "/dev/ttyUSB0", "--port", "/dev/ttyUSB1"},
         "settings save takes one --port"},
        {{"update", "--all", "--trace", "t.txt"}, "--trace takes one unit"},
        {{"detect", "--port", "a", "--port", "b", "--trace", "t.txt"}, "--trace takes one unit"},
    };
    // A fresh FlashOptions for each case, so nothing from an earlier case takes part.
    for (const auto& c : cases)
    {
        FlashOptions o;
        std::string error;
        // On failure, the first check prints the expected reason and the second prints the error
        // actually given.
        EXPECT_FALSE(Parse(c.words, o, &error)) << c.reason;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

// Each exit status must appear at the start of a help line as two spaces, the number and a space,
// so a number found inside other text does not count.
TEST(FlashOptions, HelpNamesEveryExitStatus)
{
    const std::string help = FlashHelpText().ToStdString();
    for (int status : {FLASH_OK, FLASH_COMMAND_LINE, FLASH_NOT_FOUND, FLASH_CANNOT_UPDATE, FLASH_MODULE_FAILED,
                       FLASH_CANCELLED, FLASH_NOT_WRITTEN, FLASH_TERMINATED})
        EXPECT_NE(std::string::npos, help.find("\n  " + std::to_string(status) + " ")) << status;
}

TEST(FlashOptions, CommandHelpShowsThatCommandsOptionsOnly)
{
    const std::string detect = FlashHelpText(FlashCommand::Detect).ToStdString();
    // find returns 0 only when the help begins with the usage line.
    EXPECT_EQ(0u, detect.find("usage: qwj2-flash detect")) << detect;
    for (const char* taken : {"--port P", "--model M", "--json", "--trace FILE", "-q, --quiet", "-v, --verbose"})
        EXPECT_NE(std::string::npos, detect.find(taken)) << taken;
    // None of these, including the update command's name, may appear in detect's help.
    for (const char* other : {"--modules", "--yes", "--on-error", "--paths", "update"})
        EXPECT_EQ(std::string::npos, detect.find(other)) << other;

    const std::string program = FlashHelpText(FlashCommand::Program).ToStdString();
    // program's help shows the wizard's -mcu form with its optional second word.
    EXPECT_NE(std::string::npos, program.find("-mcu FILE [XXXXXXXX]"));
    const std::string settings = FlashHelpText(FlashCommand::SettingsRestore).ToStdString();
    // One help covers both settings commands, so restore's help names save too.
    EXPECT_NE(std::string::npos, settings.find("qwj2-flash settings save FILE"));
    EXPECT_NE(std::string::npos, settings.find("qwj2-flash settings restore FILE"));
}

} // namespace
