// The command line: order of matching, argument rules, what each option
// writes, when the help window comes and when the program just ends.
#include "LogLines.h"
#include "TempDir.h"

#include "core/UpgradeSetup.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>

#include <sys/stat.h>

namespace {

// One command line: result is what ParseCommandLine must return, help whether the help callback
// must run exactly once, and check, when not null, inspects the setup after parsing.
struct Case
{
    const char* name;
    // Arguments swaps "{key}" for the path SetUp stored under key, so every braced name must be a
    // key of files or files.at throws.
    std::vector<std::string> args; // after the program path; {x} names a file below
    bool result;
    bool help;
    std::function<void(const CUpgradeSetup&)> check;
};

// For options that only set flags: no module is marked in plan.selected and fromFiles stays false.
void NoModule(const CUpgradeSetup& s)
{
    EXPECT_FALSE(s.options.fromFiles);
    for (bool selected : s.plan.selected)
        EXPECT_FALSE(selected);
}

// clang-format off
const Case kCases[] = {
    {"auto", {"-auto"}, true, false,
     [](const CUpgradeSetup& s) {
         EXPECT_TRUE(s.options.autoMode);
         NoModule(s);
     }},
    {"model in any case, stored in capitals", {"-MODEL", "r430"}, true, false,
     [](const CUpgradeSetup& s) { EXPECT_EQ(s.options.forcedModel, "R430"); }},
    {"later values overwrite", {"-model", "r410", "-Model", "R450"}, true, false,
     [](const CUpgradeSetup& s) { EXPECT_EQ(s.options.forcedModel, "R450"); }},
    {"unknown model", {"-model", "R460"}, false, true, nullptr},
    {"port kept as typed (a case-sensitive path)", {"-COM", "/dev/ttyUSB0"}, true, false,
     [](const CUpgradeSetup& s) {
         // -COM only records the text as typed; found.portName is still empty after parsing.
         EXPECT_EQ(s.options.portOption, "/dev/ttyUSB0");
         EXPECT_TRUE(s.found.portName.empty());
     }},
    {"com without its port", {"-auto", "-com"}, false, true, nullptr},
    {"mcu followed by an option keeps the unit's configuration", {"-mcu", "{mcu}", "-auto"}, true,
     false,
     [](const CUpgradeSetup& s) {
         // The video configuration word after the file is optional; a following option is not
         // taken for one, so the unit's own configuration is kept.
         EXPECT_TRUE(s.options.keepUnitConfig);
         EXPECT_TRUE(s.plan.selected[MODULE_MAIN]);
         EXPECT_TRUE(s.options.fromFiles);
         EXPECT_TRUE(s.options.autoMode);
     }},
    {"mcu last keeps the unit's configuration", {"-mcu", "{mcu}"}, true, false,
     [](const CUpgradeSetup& s) { EXPECT_TRUE(s.options.keepUnitConfig); }},
    {"mcu with a video configuration", {"-mcu", "{mcu}", "0001a2B3"}, true, false,
     [](const CUpgradeSetup& s) {
         EXPECT_FALSE(s.options.keepUnitConfig);
         // The eight hex digits are read in any letter case, 0001a2B3 giving 0x0001A2B3, and clear
         // keepUnitConfig; the six-digit word in the next case makes parsing fail without showing
         // help.
         EXPECT_EQ(s.plan.targetBuild.hardwareConfig, 0x0001A2B3u);
         EXPECT_TRUE(s.plan.selected[MODULE_MAIN]);
     }},
    {"mcu with a six-digit configuration ends without help", {"-mcu", "{mcu}", "01A2B3"}, false,
     false, nullptr},
    {"pages takes the leading digits", {"-pages", "12abc"}, true, false,
     [](const CUpgradeSetup& s) {
         // Only the leading digits count: "12abc" gives 12, "x" gives 0, and "99999999999", past
         // INT32_MAX, is clamped to it.
         EXPECT_EQ(s.options.pages, 12);
         NoModule(s);
     }},
    {"pages without digits is 0", {"-pages", "x"}, true, false,
     [](const CUpgradeSetup& s) { EXPECT_EQ(s.options.pages, 0); }},
    {"pages saturates instead of overflowing", {"-pages", "99999999999"}, true, false,
     [](const CUpgradeSetup& s) { EXPECT_EQ(s.options.pages, INT32_MAX); }},
    {"dsp: slave only", {"-dsp", "NULL", "{dsp}"}, true, false,
     [](const CUpgradeSetup& s) {
         // NULL skips the first name, so only the one file named after it is loaded.
         EXPECT_TRUE(s.plan.selected[MODULE_DSP]);
         EXPECT_EQ(s.images.dspImage.GetImageCount(), 1);
     }},
    {"dsp: NULL and nothing else leaves nothing to program", {"-dsp", "NULL"}, false, false,
     nullptr},
    {"dsp: a slave name that begins with - is the next option", {"-dsp", "{dsp}", "-fast"}, true,
     false,
     [](const CUpgradeSetup& s) {
         // A name beginning with '-' ends the -dsp names and is parsed as the next option, so
         // -fast is set and one image is loaded.
         EXPECT_TRUE(s.options.fast);
         EXPECT_EQ(s.images.dspImage.GetImageCount(), 1);
     }},
    {"dx740", {"-dx740", "{dx740}"}, true, false,
     [](const CUpgradeSetup& s) {
         EXPECT_EQ(s.plan.targetBuild.dspBoardIndex, 6);
         EXPECT_TRUE(s.plan.selected[MODULE_DSP]);
     }},
    {"dx740 refuses a file shorter than its header", {"-dx740", "{raw}"}, false, false, nullptr},
    {"kd510", {"-kd510", "{hx904}"}, true, false,
     [](const CUpgradeSetup& s) {
         EXPECT_EQ(s.plan.targetBuild.videoBoardIndex, 2);
         EXPECT_TRUE(s.plan.selected[MODULE_VIDEO]);
         EXPECT_TRUE(s.options.fromFiles);
     }},
    {"kd570 with a skipped component, then an option", {"-kd570", "{kd570hex}", "NULL", "{raw}", "-fast"},
     true, false,
     [](const CUpgradeSetup& s) {
         // The three names after -kd570 may mix a skipped component with files, and the option
         // after them is still parsed; the cases below show every name up to the next option is
         // loaded, so a missing one fails.
         EXPECT_EQ(s.plan.targetBuild.videoBoardIndex, 8);
         EXPECT_TRUE(s.plan.selected[MODULE_VIDEO]);
         EXPECT_TRUE(s.options.fast);
     }},
    {"kd570 loads every name up to the next option", {"-kd570", "{kd570hex}", "NULL", "{missing}"},
     false, false, nullptr},
    {"kd570 with nothing but NULL programs nothing", {"-kd570", "NULL", "NULL", "NULL"}, false, false, nullptr},
    {"kd570 followed at once by an option keeps the embedded images", {"-kd570", "-fast"}, true, false,
     [](const CUpgradeSetup& s) {
         // With no names at all the module is still selected; only NULL names for every part fail.
         EXPECT_TRUE(s.options.fast);
         EXPECT_TRUE(s.plan.selected[MODULE_VIDEO]);
     }},
    {"kd560-vxp with one file", {"-kd560-vxp", "{raw}"}, false, true, nullptr},
    {"kd560-vxp takes names that begin with -", {"-kd560-vxp", "-auto", "-fast"}, false, false,
     nullptr},
    {"velmo loads nothing", {"-velmo"}, true, false,
     [](const CUpgradeSetup& s) {
         // -velmo takes no file yet still sets fromFiles and selects its module.
         EXPECT_TRUE(s.options.fromFiles);
         EXPECT_TRUE(s.plan.selected[MODULE_VELMO]);
     }},
    {"uart", {"-uart", "{hex}"}, true, false,
     [](const CUpgradeSetup& s) { EXPECT_TRUE(s.plan.selected[MODULE_UART]); }},
    {"log-settings and fast are no module options", {"-LOG-SETTINGS", "-fast"}, true, false,
     [](const CUpgradeSetup& s) {
         // Option names match in any letter case.
         EXPECT_TRUE(s.options.logSettings);
         EXPECT_TRUE(s.options.fast);
         NoModule(s);
     }},
    {"log-dir is passed by with its folder", {"-LOG-DIR", "/tmp/a b", "-auto"}, true, false,
     [](const CUpgradeSetup& s) {
         // -LOG-DIR consumes the next word, spaces included, and leaves nothing the check reads;
         // parsing goes on to -auto.
         EXPECT_TRUE(s.options.autoMode);
         NoModule(s);
     }},
    {"log-dir without its folder", {"-auto", "-log-dir"}, false, true, nullptr},
    {"trace opens its file", {"-TRACE", "{trace}", "-auto"}, true, false,
     [](const CUpgradeSetup& s) {
         // Asserted before IsOpen; the path came from dir.File, which only names it, so -trace
         // itself created the file.
         ASSERT_TRUE(s.trace);
         EXPECT_TRUE(s.trace->IsOpen());
         NoModule(s);
     }},
    {"trace without its file", {"-auto", "-trace"}, false, true, nullptr},
    {"dx710-boot", {"-dx710-boot"}, true, false,
     [](const CUpgradeSetup& s) {
         // Takes no file yet selects DSP and sets fromFiles.
         EXPECT_TRUE(s.options.dx710Boot);
         EXPECT_TRUE(s.plan.selected[MODULE_DSP]);
         EXPECT_TRUE(s.options.fromFiles);
     }},
    {"a bare file name where an option is expected", {"{raw}"}, false, true, nullptr},
    {"a stray word after an option", {"-auto", "stray"}, false, true, nullptr},
    {"-h is no option", {"-h"}, false, true, nullptr},
    {"an unknown option", {"-turbo"}, false, true, nullptr},
};
// clang-format on

class CommandLine : public testing::TestWithParam<Case>
{
protected:
    // Fixture files for each test in a fresh TempDir; "missing" and "trace" are only paths, never
    // created. hx904.bin is 524288 bytes, the largest -kd510 accepts, while the 3-byte small.bin
    // is shorter than the -dx740 header and is refused.
    void SetUp() override
    {
        files["mcu"] = dir.Write("main.s19", "S2050E000011DB\nS9030000FC\n");
        files["hex"] = dir.Write("uart.hex", ":0100000011EE\n:00000001FF\n");
        files["kd570hex"] = dir.Write("kd570.hex", ":020000041D00DD\n:0110000022CD\n:00000001FF\n");
        files["dsp"] = dir.Write("dsp.txt", "words,\n0x12345678,\n7,\n");
        files["raw"] = dir.Write("small.bin", "raw");
        files["dx740"] = dir.Write("dx740.bin", std::string(64, '\x11'));
        files["hx904"] = dir.Write("hx904.bin", std::string(524288, '\x5A'));
        files["missing"] = dir.File("missing.bin");
        files["trace"] = dir.File("trace.txt");
    }

    // Builds argv with a fixed program path first, then each argument, with "{mcu}" replaced by
    // files["mcu"] and so on.
    wxArrayString Arguments(const std::vector<std::string>& args)
    {
        wxArrayString list;
        list.push_back("/opt/qwj2/qwj2-loader");
        for (std::string arg : args)
        {
            // Only the first character is tested and substr drops the first and last; "{}" and
            // shorter words pass through unchanged.
            if (arg.size() > 2 && arg.front() == '{')
                arg = files.at(arg.substr(1, arg.size() - 2));
            list.push_back(arg);
        }
        return list;
    }

    TempDir dir;
    std::map<std::string, std::string> files;
};

// Each case checks the return value, how often help was asked for, and that the first log record
// is the command line, which is logged even when parsing then fails.
TEST_P(CommandLine, Case)
{
    const Case& c = GetParam();
    CUpgradeSetup setup;
    int helpShown = 0;
    // A counter replaces the help window, so no window opens and repeated calls would show in the
    // count.
    setup.showHelp = [&] { ++helpShown; };
    LogLines log;

    EXPECT_EQ(setup.ParseCommandLine(Arguments(c.args)), c.result);
    EXPECT_EQ(helpShown, c.help ? 1 : 0);
    // Asserted so Records()[0] below is never read from an empty log.
    ASSERT_FALSE(log.Records().empty());
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(log.Records()[0].text.rfind("command line: /opt/qwj2/qwj2-loader ", 0), 0u);
    if (c.check)
        c.check(setup);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_',
// e.g. "dsp: slave only" becomes "dsp__slave_only".
INSTANTIATE_TEST_SUITE_P(Options, CommandLine, testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (char ch : std::string(info.param.name))
        name += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// With only the program name, parsing succeeds without logging, unlike any run with arguments, and
// leaves every option at its default, pages at -1.
TEST(CommandLineStart, NoArgumentsLogsNothingAndChangesNothing)
{
    CUpgradeSetup setup;
    LogLines log;
    const wxChar* argv[] = {L"qwj2-loader"};
    EXPECT_TRUE(setup.ParseCommandLine(1, argv));
    EXPECT_TRUE(log.Records().empty());
    EXPECT_FALSE(setup.options.autoMode || setup.options.fast || setup.options.fromFiles ||
                 setup.options.keepUnitConfig);
    EXPECT_EQ(setup.options.pages, -1);
    EXPECT_TRUE(setup.options.forcedModel.empty() && setup.options.portOption.empty());
}

TEST(CommandLineStart, LogsTheWholeLine)
{
    CUpgradeSetup setup;
    LogLines log;
    const wxChar* argv[] = {L"qwj2-loader", L"-auto", L"-COM", L"/dev/ttyS1"};
    EXPECT_TRUE(setup.ParseCommandLine(4, argv));
    // The logged line joins the program name and arguments with single spaces, as exactly one
    // message-level record.
    EXPECT_EQ(log.Texts(wxLOG_Message), std::vector<std::string>{"command line: qwj2-loader -auto -COM /dev/ttyS1"});
}

// The log's folder is read before the parser runs, the way the parser reads
// the option: any letter case, the last one wins, its folder taken as typed.
TEST(CommandLineStart, LogFolderIsFoundBeforeParsing)
{
    // Cases: "-log-dir" with nothing after it gives no folder; the word after it is taken even
    // when it begins with '-'; a trailing bare "-log-dir" does not erase the earlier "a"; the last
    // complete one, "B c", wins.
    const struct
    {
        std::vector<wxString> args;
        wxString folder;
    } cases[] = {
        {{}, ""},
        {{"-auto"}, ""},
        {{"-log-dir"}, ""},
        {{"-Log-Dir", "/home/t/.local/state/qwj2-loader"}, "/home/t/.local/state/qwj2-loader"},
        {{"-auto", "-log-dir", "a", "-com", "/dev/ttyUSB0", "-LOG-DIR", "B c"}, "B c"},
        {{"-log-dir", "-log-dir"}, "-log-dir"},
        {{"-log-dir", "a", "-log-dir"}, "a"},
    };
    for (const auto& c : cases)
    {
        wxArrayString args;
        args.push_back("qwj2-loader");
        for (const wxString& a : c.args)
            args.push_back(a);
        SCOPED_TRACE(wxJoin(args, ' ').ToStdString());
        EXPECT_EQ(CUpgradeSetup::LogFolderOption(args), c.folder);
    }
}

// A refused file is reported once, at error level, with the option and the
// reason; the library's own "can't open" line does not come twice. Odd files
// are refused before a byte is read: a named pipe would block, a huge file
// would be read whole (the sparse ones here cost nothing on disk).
TEST(CommandLineFiles, RefusedFileIsReportedOnceWithItsReason)
{
    TempDir dir;
    // Writes an empty file and grows it, so e.g. 5 << 30 gives 5368709120 bytes without using
    // disk; the limit in the messages, 33554432, is 32 << 20.
    auto sparse = [&](const std::string& name, uintmax_t size) {
        const std::string path = dir.Write(name, "");
        std::filesystem::resize_file(path, size);
        return path;
    };
    const std::string pipe = dir.File("pipe");
    // A named pipe, which an open for reading would block on, so it must be refused from its file
    // type alone.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct
    {
        std::vector<std::string> args; // after the program path
        std::string file;              // named in the message, if any
        std::string reason;
    } cases[] = {
        {{"-uart", dir.File("absent.hex")}, dir.File("absent.hex"), "No such file or directory"},
        {{"-uart", dir.Write("bad.hex", ":0000000xFF\n")}, dir.File("bad.hex"), "line 1"},
        {{"-uart", dir.Write("none.hex", "")}, dir.File("none.hex"), "holds no data record"},
        // Cut at a line end, before the end record.
        {{"-uart", dir.Write("cut.hex", ":0100000011EE\n")}, dir.File("cut.hex"), "has no end-of-file record"},
        {{"-mcu", dir.Write("cut.s19", "S00600004844521B\nS2050E000011DB\n")},
         dir.File("cut.s19"),
         "has no termination record (S7, S8 or S9)"},
        {{"-kd550", dir.Write("README", "Build it with cmake.\n")}, dir.File("README"), "holds no S2 data record"},
        {{"-dx740", pipe}, pipe, "is a named pipe; a firmware image must be a file"},
        {{"-dx740", dir.path.string()}, dir.path.string(), "is a folder"},
        {{"-dx740", sparse("huge.bin", uintmax_t(5) << 30)},
         dir.File("huge.bin"),
         "is 5368709120 bytes long, more than the 33554432 bytes"},
        {{"-kd570", "NULL", sparse("flash.bin", uintmax_t(4000) << 20)},
         dir.File("flash.bin"),
         "is 4194304000 bytes long, more than the 33554432 bytes"},
        {{"-uart", sparse("huge.hex", uintmax_t(5) << 30)},
         dir.File("huge.hex"),
         "is 5368709120 bytes long, more than the 33554432 bytes"},
        {{"-kd560-vxp", "/dev/null", "/dev/null"}, "/dev/null", "is a device"},
        {{"-kd510", sparse("hx904.bin", 524289)},
         dir.File("hx904.bin"),
         "is 524289 bytes long, more than the 524288 bytes"},
        {{"-kd570", "NULL", dir.Write("zero.bin", "")}, dir.File("zero.bin"), "is empty"},
        {{"-trace", dir.File("absent/trace.txt")}, dir.File("absent/trace.txt"), "No such file or directory"},
        {{"-kd570", "NULL", "null", "NULL"}, "", "-kd570 leaves nothing to program"},
    };
    // Every case must fail without help and leave exactly one error line holding the option, the
    // file and the reason.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        CUpgradeSetup setup;
        int helpShown = 0;
        setup.showHelp = [&] { ++helpShown; };
        LogLines log;
        wxArrayString argv;
        argv.push_back("qwj2-loader");
        for (const std::string& arg : c.args)
            argv.push_back(arg);
        EXPECT_FALSE(setup.ParseCommandLine(argv));
        EXPECT_EQ(helpShown, 0);
        const auto errors = log.Texts(wxLOG_Error);
        ASSERT_EQ(errors.size(), 1u);
        // The message must name the option, e.g. "-kd570".
        EXPECT_NE(errors[0].find(c.args[0]), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.file), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    }
}

// A configuration word of the wrong length fails the parse, and the single error line quotes the
// word it refused.
TEST(CommandLineFiles, BadVideoConfigurationIsNamed)
{
    TempDir dir;
    CUpgradeSetup setup;
    LogLines log;
    const wxString argv[] = {"qwj2-loader", "-mcu", dir.Write("m.s19", "S2050E000011DB\nS9030000FC\n"), "12345"};
    EXPECT_FALSE(setup.ParseCommandLine(wxArrayString(4, argv)));
    const auto errors = log.Texts(wxLOG_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"12345\""), std::string::npos) << errors[0];
}

} // namespace
