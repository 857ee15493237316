/*
 * Turns qwj2-flash's command line into FlashOptions, checks it, and builds the help text, all from
 * three tables: commands, shared options and the wizard's module options. ParseFlashArgs makes one
 * pass over the words. Help and --version stop it at once. Options are applied by ApplyOption, and
 * their bits are gathered. The first plain word picks the command. Later words are the settings
 * file or the wizard's module options. After the pass, the gathered bits are checked against the
 * command's mask, and the options that exclude each other are checked. Helpers here also map
 * module names, check output files and quote words for a shell.
 */
#include "cli/FlashOptions.h"

#include "core/UpgradeSetup.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// Which shared options each command takes.
enum OptionBit
{
    // Each option is one bit, so a command's options are an OR, and bits given outside its mask
    // can be found with a single AND.
    OPT_PORT = 1,
    OPT_MODEL = 2,
    OPT_MODULES = 4,
    OPT_YES = 8,
    OPT_JSON = 16,
    OPT_ON_ERROR = 32,
    OPT_LOG = 64,
    OPT_PATHS = 128,
    OPT_TRACE = 256,
    OPT_QUIET = 512,
    OPT_VERBOSE = 1024,
    OPT_ALL = 2048,
    OPT_FINISH = 4096
};

// Every command takes these.
constexpr int kEveryCommand = OPT_QUIET | OPT_VERBOSE;

// A command: its words, the options it takes, and its help (the usage
// after the words, and its entry in the list of commands, whose later lines
// are indented to the text column).
struct CommandInfo
{
    const char* word;
    FlashCommand command;
    int options;
    const char* usage;
    const char* help;
};

// Lookups match the whole word, which may be two words ("settings save"). Help groups entries by
// their first word. The table's order is the help's order.
const CommandInfo kCommands[] = {
    {"ports", FlashCommand::Ports, OPT_JSON | OPT_PATHS, "[--json | --paths]",
     wxTRANSLATE("list the serial ports: device, driver, USB vendor:product,\n"
                 "product name and serial number, and whether each can be\n"
                 "opened (and why not: permission, busy, missing); --paths:\n"
                 "the device paths alone")},
    {"detect", FlashCommand::Detect, OPT_PORT | OPT_ALL | OPT_MODEL | OPT_JSON | OPT_LOG | OPT_TRACE, "[options]",
     wxTRANSLATE("find the unit (on --port, or on every port at once)\n"
                 "and show its identity, hardware, every module's\n"
                 "version, the version this program carries, and\n"
                 "which are out of date; with --all (or several --port)\n"
                 "one row per unit")},
    {"update", FlashCommand::Update,
     OPT_PORT | OPT_ALL | OPT_MODULES | OPT_YES | OPT_FINISH | OPT_JSON | OPT_ON_ERROR | OPT_LOG | OPT_TRACE,
     "[options]",
     wxTRANSLATE("program what is out of date (or the --modules\n"
                 "listed), saving the user settings before the main\n"
                 "controller and restoring them after; asks first on\n"
                 "a terminal unless --yes")},
    {"program", FlashCommand::Program,
     OPT_PORT | OPT_ALL | OPT_YES | OPT_FINISH | OPT_JSON | OPT_ON_ERROR | OPT_LOG | OPT_TRACE,
     "MODULE-OPTION... [options]",
     wxTRANSLATE("program modules from image files with the wizard's\n"
                 "options, same meaning and same file readers:\n"
                 "  -mcu FILE [XXXXXXXX]  -dsp MASTER [SLAVE]\n"
                 "  -dx740 FILE  -kd510 FILE  -kd550 FILE\n"
                 "  -kd560-mcu FILE  -kd560-vxp FILE FILE\n"
                 "  -kd570 [MCU] [FLASH1] [FLASH2]  -uart FILE  -velmo\n"
                 "(NULL skips an image) and -fast, -pages N,\n"
                 "-log-settings, -model M")},
    {"settings save", FlashCommand::SettingsSave, OPT_PORT | OPT_JSON | OPT_LOG | OPT_TRACE, "FILE [options]",
     wxTRANSLATE("read the unit's user settings into FILE")},
    {"settings restore", FlashCommand::SettingsRestore, OPT_PORT | OPT_JSON | OPT_LOG | OPT_TRACE, "FILE [options]",
     wxTRANSLATE("write the settings in FILE back to the unit; also\n"
                 "takes the files the main controller's upgrade\n"
                 "leaves in ~/.local/share/qwj2-loader/settings/")},
};

// An option: its long name, its one-letter name (0: none), whether it takes
// a value and what that value is (for the error that says it is missing),
// and its help (later lines indented to the text column).
struct OptionInfo
{
    const char* name;
    char letter;
    int bit;
    const char* value;
    const char* usage;
    const char* help;
};

// A null value marks a flag that takes no value. Only quiet and verbose have a letter. The order
// here is the order of the option list in help.
const OptionInfo kOptions[] = {
    {"port", 0, OPT_PORT, wxTRANSLATE("a device path (such as /dev/ttyUSB0)"), "--port P",
     wxTRANSLATE("the serial port, a device path (/dev/ttyUSB0); without it\n"
                 "every serial port is tried. Given more than once: every\n"
                 "unit on those ports at once")},
    {"all", 0, OPT_ALL, nullptr, "--all",
     wxTRANSLATE("every unit on every serial port at once, each on its own\n"
                 "worker")},
    {"model", 0, OPT_MODEL, wxTRANSLATE("a model: R410, R420, R430, R440 or R450"), "--model M",
     wxTRANSLATE("report the unit as this model (R410 ... R450); a unit\n"
                 "that reports another one is warned about")},
    {"modules", 0, OPT_MODULES, wxTRANSLATE("a list of modules: main, dsp, video, vxp, velmo"), "--modules LIST",
     wxTRANSLATE("program these, comma-separated: main, dsp, video,\n"
                 "vxp, velmo (those the unit has), whatever version the\n"
                 "unit reports")},
    {"yes", 0, OPT_YES, nullptr, "--yes",
     wxTRANSLATE("do not ask before programming; finish an unfinished\n"
                 "upgrade; start the network module's upgrade without\n"
                 "waiting for Enter")},
    {"finish", 0, OPT_FINISH, wxTRANSLATE("a JOURNAL file"), "--finish JOURNAL",
     wxTRANSLATE("finish the unfinished upgrade that JOURNAL records\n"
                 "without asking, also for a unit that shows no serial\n"
                 "number (boot loader, recovery), which --yes alone\n"
                 "never finishes: for scripts")},
    {"json", 0, OPT_JSON, nullptr, "--json",
     wxTRANSLATE("one JSON object per line on standard output (the events\n"
                 "and their fields: man qwj2-flash, JSON OUTPUT)")},
    {"on-error", 0, OPT_ON_ERROR, wxTRANSLATE("ask, retry, skip or abort"), "--on-error WHAT",
     wxTRANSLATE("when an attempt fails: ask, retry (at most 3 times per\n"
                 "module, then abort), skip (on to the next module) or abort\n"
                 "(end the run); ask on a terminal, abort otherwise")},
    {"log", 0, OPT_LOG, wxTRANSLATE("a FILE"), "--log FILE",
     wxTRANSLATE("append the log (the wizard's log lines) to FILE (in a\n"
                 "folder that exists) instead of\n"
                 "$XDG_STATE_HOME/qwj2-loader/qwj2-flash.log\n"
                 "(~/.local/state/qwj2-loader/qwj2-flash.log)")},
    {"paths", 0, OPT_PATHS, nullptr, "--paths", wxTRANSLATE("the device paths alone, one a line")},
    {"trace", 0, OPT_TRACE, wxTRANSLATE("a FILE"), "--trace FILE",
     wxTRANSLATE("write every byte on the serial line to FILE with its time\n"
                 "and direction, for support: send it with the log of a\n"
                 "failed run; qwj2-virtual-unit --replay FILE answers as\n"
                 "the unit did. The boot loader's ID code is written **")},
    {"quiet", 'q', OPT_QUIET, nullptr, "-q, --quiet", wxTRANSLATE("results and errors only")},
    {"verbose", 'v', OPT_VERBOSE, nullptr, "-v, --verbose",
     wxTRANSLATE("also the log's lines, on standard error as they are\n"
                 "written")},
};

// The wizard's module options as "program" passes them on: how many words
// follow each (those that do not begin with "-"), and what is missing when
// too few do.
struct ModuleOptionInfo
{
    const char* name;
    int least;
    int most;
    const char* needs;
};

// least and most count the words that follow the option. Options with 0 for both are flags, and
// their needs is never read.
const ModuleOptionInfo kModuleOptions[] = {
    {"mcu", 1, 2, wxTRANSLATE("a FILE (and, if you like, the configuration word XXXXXXXX)")},
    {"dsp", 1, 2, wxTRANSLATE("a MASTER file (and, if you like, a SLAVE file)")},
    {"dx740", 1, 1, wxTRANSLATE("a FILE")},
    {"kd510", 1, 1, wxTRANSLATE("a FILE")},
    {"kd550", 1, 1, wxTRANSLATE("a FILE")},
    {"kd560-mcu", 1, 1, wxTRANSLATE("a FILE")},
    {"kd560-vxp", 2, 2, wxTRANSLATE("two FILEs, the serial and the parallel flash image")},
    {"kd570", 1, 3, wxTRANSLATE("up to three files (MCU, FLASH1, FLASH2), or another option after it")},
    {"uart", 1, 1, wxTRANSLATE("a FILE")},
    {"velmo", 0, 0, nullptr},
    {"dx710-boot", 0, 0, nullptr},
    {"fast", 0, 0, nullptr},
    {"log-settings", 0, 0, nullptr},
    {"pages", 1, 1, wxTRANSLATE("a number N")},
    {"model", 1, 1, wxTRANSLATE("a model: R410, R420, R430, R440 or R450")},
    {"com", 1, 1, wxTRANSLATE("a device path")},
    {"auto", 0, 0, nullptr},
    {"log-dir", 1, 1, wxTRANSLATE("a FOLDER")},
    {"trace", 1, 1, wxTRANSLATE("a FILE")},
};

// What the wizard's parser would refuse in the module options, said the way
// qwj2-flash says its own errors; empty when they read well.
wxString ModuleOptionsProblem(const wxArrayString& words)
{
    // Each pass takes one module option and its words, so i always moves forward.
    for (size_t i = 0; i < words.size();)
    {
        const wxString& word = words[i];
        if (!word.StartsWith("-"))
            return wxString::Format(_("program: \"%s\" is no module option (one such as -mcu FILE was expected)"),
                                    word);
        // Names are matched without case, so "-MCU" is the same as "-mcu".
        const wxString name = word.Mid(1).Lower();
        const ModuleOptionInfo* option = nullptr;
        for (const ModuleOptionInfo& candidate : kModuleOptions)
            if (name == candidate.name)
                option = &candidate;
        if (!option)
            return wxString::Format(_("program: unknown module option %s (see qwj2-flash program --help)"), word);
        ++i;
        int taken = 0;
        // The VXP's two files are taken whatever they look like.
        if (name == "kd560-vxp")
            taken = std::min<int>(2, int(words.size() - i));
        else
            while (i + taken < words.size() && taken < std::max(option->most, 1) && !words[i + taken].StartsWith("-"))
                ++taken;
        // -kd570 takes its files or, with none, needs some word after it.
        const bool enough = name == "kd570" ? i < words.size() : taken >= option->least;
        if (!enough)
            return wxString::Format(_("program: %s needs %s"), word, wxGetTranslation(option->needs));
        if (taken > option->most)
            return wxString::Format(_("program: %s takes no file, and \"%s\" is no module option"), word, words[i]);
        // Reached only with at least one word taken, so words[i] is -model's value; it is
        // upper-cased before the lookup.
        if (name == "model" && CBuildInfo::FindModel(words[i].Upper()) < 0)
            return wxString::Format(_("program: -model: \"%s\" is not one of R410, R420, R430, R440, R450"), words[i]);
        i += taken;
    }
    return wxString();
}

// Aliases map to the same module; the first name listed for each module is its own, and ModuleKey
// returns it.
const std::pair<const char*, int> kModuleNames[] = {
    {"main", MODULE_MAIN}, {"dsp", MODULE_DSP},       {"video", MODULE_VIDEO}, {"video-mcu", MODULE_VIDEO},
    {"vxp", MODULE_VXP},   {"video-vxp", MODULE_VXP}, {"velmo", MODULE_VELMO},
};

// Always false, so a caller can return its result directly.
bool Refuse(wxString* error, const wxString& text)
{
    if (error)
        *error = text;
    return false;
}

// -q and the like; null for anything else.
const OptionInfo* LetterOption(const wxString& arg)
{
    // Only a two-character "-q" or "-v" matches. Joined letters such as "-qv" do not, and reach
    // the later checks as an unknown word.
    if (arg.length() == 2 && arg[0] == '-')
        for (const OptionInfo& option : kOptions)
            if (option.letter && arg[1] == option.letter)
                return &option;
    return nullptr;
}

// The tests' clock: "SCALE[,PAUSE_FLOOR[,BUDGET_FLOOR]]", the floors in ms.
bool ParseTestClock(const wxString& value, FlashOptions::TestClock& clock, wxString* error)
{
    // No escape character is used. "0.01,50,2000" gives scale 0.01, a pause floor of 50 and a
    // budget floor of 2000. Missing floors stay 0, and a scale of 0, below 0 or not a number is
    // refused by the test that it is above 0.
    const wxArrayString parts = wxSplit(value, ',', '\0');
    unsigned long pause = 0, budget = 0;
    if (parts.empty() || parts.size() > 3 || !parts[0].ToCDouble(&clock.scale) || !(clock.scale > 0) ||
        (parts.size() > 1 && !parts[1].ToULong(&pause)) || (parts.size() > 2 && !parts[2].ToULong(&budget)))
        return Refuse(error,
                      wxString::Format("--test-time-scale: use SCALE[,PAUSE_FLOOR[,BUDGET_FLOOR]], not \"%s\"", value));
    clock.pauseFloorMs = static_cast<unsigned>(pause);
    clock.budgetFloorMs = static_cast<unsigned>(budget);
    return true;
}

bool ApplyOption(const OptionInfo& option, const wxString& value, FlashOptions& o, wxString* error)
{
    switch (option.bit)
    {
    // The first port given stays in port. ports keeps each one once, in order: --port A --port B
    // --port A gives port A and ports A, B.
    case OPT_PORT:
        if (value.empty())
            return Refuse(error, _("--port needs a device path"));
        if (o.ports.empty())
            o.port = value;
        if (o.ports.Index(value) == wxNOT_FOUND)
            o.ports.Add(value);
        break;
    case OPT_ALL:
        o.all = true;
        break;
    case OPT_MODEL: {
        const wxString model = value.Upper();
        if (CBuildInfo::FindModel(model) < 0)
            return Refuse(error,
                          wxString::Format(_("--model: \"%s\" is not one of R410, R420, R430, R440, R450"), value));
        o.model = model;
        break;
    }
    // A later --modules replaces an earlier one. "main, DSP,," gives main and dsp. Aliases pass
    // the check and are stored as typed.
    case OPT_MODULES:
        o.modules.clear();
        for (wxString name : wxSplit(value, ','))
        {
            name = name.Strip(wxString::both).Lower();
            if (name.empty())
                continue;
            if (ModuleFromName(name) < 0)
                return Refuse(error, wxString::Format(_("--modules: unknown module \"%s\" (use main, dsp, video, "
                                                        "vxp, velmo)"),
                                                      name));
            o.modules.Add(name);
        }
        if (o.modules.empty())
            return Refuse(error, _("--modules needs at least one module"));
        break;
    case OPT_YES:
        o.yes = true;
        break;
    case OPT_JSON:
        o.json = true;
        break;
    // Matched exactly, with case. onErrorGiven lets an explicit choice be told from the default.
    case OPT_ON_ERROR: {
        const std::pair<const char*, OnError> actions[] = {
            {"ask", OnError::Ask}, {"retry", OnError::Retry}, {"skip", OnError::Skip}, {"abort", OnError::Abort}};
        bool known = false;
        for (const auto& a : actions)
            if (value == a.first)
            {
                o.onError = a.second;
                known = true;
            }
        if (!known)
            return Refuse(error, wxString::Format(_("--on-error: use ask, retry, skip or abort, not \"%s\""), value));
        o.onErrorGiven = true;
        break;
    }
    case OPT_PATHS:
        o.paths = true;
        break;
    case OPT_QUIET:
    // Repeating the same one is accepted; giving both is refused, whatever the order.
    case OPT_VERBOSE: {
        const Verbosity wanted = option.bit == OPT_QUIET ? Verbosity::Quiet : Verbosity::Verbose;
        if (o.verbosity != Verbosity::Normal && o.verbosity != wanted)
            return Refuse(error, _("-q (--quiet) and -v (--verbose) do not go together: give one of them"));
        o.verbosity = wanted;
        break;
    }
    case OPT_LOG:
        if (value.empty())
            return Refuse(error, _("--log needs a file name"));
        o.logFile = value;
        break;
    case OPT_TRACE:
        if (value.empty())
            return Refuse(error, _("--trace needs a file name"));
        o.traceFile = value;
        break;
    case OPT_FINISH:
        if (value.empty())
            return Refuse(error, _("--finish needs a journal file"));
        o.finishJournal = value;
        break;
    }
    return true;
}

} // namespace

// Exact and with case; ApplyOption lower-cases the names before it calls this.
int ModuleFromName(const wxString& name)
{
    for (const auto& m : kModuleNames)
        if (name == m.first)
            return m.second;
    return -1;
}

wxString ModuleKey(int module)
{
    // The first name of each module is its own; later ones are aliases.
    for (const auto& m : kModuleNames)
        if (m.second == module)
            return m.first;
    return wxString();
}

// An empty result means the path can be written.
wxString OutputFileProblem(const wxString& path)
{
    if (wxFileName::DirExists(path))
        return wxString::Format(_("%s is a folder"), path);
    // A file that is there (a log appended to, /dev/stderr) needs only to
    // take writes; a new one needs a folder that takes files.
    if (wxFileName::Exists(path))
    {
        if (access(path.fn_str(), W_OK) != 0)
            return wxString::Format(_("%s cannot be written: %s"), path, wxString(std::strerror(errno)));
        return wxString();
    }
    const wxFileName name(path);
    // A bare file name, such as "run.log", is checked against the current folder.
    const wxString folder = name.GetPath().empty() ? wxString(".") : name.GetPath();
    if (!wxFileName::DirExists(folder))
        return wxString::Format(_("the folder %s does not exist (it is not made for you)"), folder);
    // Making a file in a folder needs both write and search rights on it.
    if (access(folder.fn_str(), W_OK | X_OK) != 0)
        return wxString::Format(_("the folder %s does not take new files: %s"), folder, wxString(std::strerror(errno)));
    return wxString();
}

bool ParseFlashArgs(const wxArrayString& args, FlashOptions& o, wxString* error)
{
    // Starts from the defaults, so nothing from an earlier parse is carried over.
    o = FlashOptions();
    int given = 0; // the shared options seen, to check them against the command
    wxString word; // the command as typed
    // args[0] is the program's own name and is skipped.
    for (size_t i = 1; i < args.size(); ++i)
    {
        const wxString& arg = args[i];
        // "help" counts as a command only before one is chosen. "help update" gives update's help,
        // and "settings --help" gives the settings help, which covers both settings commands.
        if (arg == "--help" || arg == "-h" || (o.command == FlashCommand::None && arg == "help"))
        {
            // "COMMAND --help" and "help COMMAND": that command's help.
            FlashCommand about = o.command;
            if (arg == "help" && i + 1 < args.size())
                for (const CommandInfo& c : kCommands)
                    if (wxString(c.word).BeforeFirst(' ') == args[i + 1])
                        about = c.command;
            if (about == FlashCommand::None && word == "settings")
                about = FlashCommand::SettingsSave;
            // Whatever was parsed before the help is dropped.
            o = FlashOptions();
            o.command = FlashCommand::Help;
            o.helpFor = about;
            return true;
        }
        // Unlike help, the options already parsed are kept.
        if (arg == "--version")
        {
            o.command = FlashCommand::Version;
            return true;
        }
        if (const OptionInfo* option = LetterOption(arg))
        {
            if (!ApplyOption(*option, wxString(), o, error))
                return false;
            given |= option->bit;
            continue;
        }
        // For the tests only, so neither in --help nor taken from the
        // environment: a technician's shell cannot shorten a real run's waits.
        if (arg == "--test-time-scale" || arg.StartsWith("--test-time-scale="))
        {
            const bool joined = arg.Contains("=");
            if (!joined && i + 1 >= args.size())
                return Refuse(error, "--test-time-scale needs a value");
            if (!ParseTestClock(joined ? arg.AfterFirst('=') : args[++i], o.testClock, error))
                return false;
            continue;
        }
        // "--port=/dev/ttyUSB0" and "--port /dev/ttyUSB0" both work. An unknown name is reported
        // with the command's own --help when a command was given.
        if (arg.StartsWith("--"))
        {
            const wxString name = arg.Mid(2).BeforeFirst('=');
            const OptionInfo* option = nullptr;
            for (const OptionInfo& candidate : kOptions)
                if (name == candidate.name)
                    option = &candidate;
            if (!option)
                return Refuse(error, wxString::Format(_("unknown option %s (see qwj2-flash %s--help)"), arg,
                                                      word.empty() ? wxString() : word + " "));
            wxString value;
            // "--port=" gives an empty value, which ApplyOption refuses for port, log, trace and
            // finish.
            if (arg.Contains("="))
            {
                if (!option->value)
                    return Refuse(error, wxString::Format(_("--%s takes no value"), name));
                value = arg.AfterFirst('=');
            }
            else if (option->value)
            {
                // "--port --yes" forgot the port: the next option is not
                // taken for it (a value that starts so is written --port=...).
                if (i + 1 >= args.size() || args[i + 1].StartsWith("--") || LetterOption(args[i + 1]))
                    return Refuse(error, wxString::Format(_("--%s needs %s"), name, wxGetTranslation(option->value)));
                value = args[++i];
            }
            if (!ApplyOption(*option, value, o, error))
                return false;
            given |= option->bit;
            continue;
        }
        // Everything after "program" that is not one of ours is the wizard's.
        if (o.command == FlashCommand::Program)
        {
            o.moduleArgs.Add(arg);
            continue;
        }
        // The first plain word picks the command, and "settings" also takes the next word:
        // "settings save" becomes one command word.
        if (o.command == FlashCommand::None)
        {
            word = arg;
            if (arg == "settings")
            {
                if (i + 1 < args.size() && (args[i + 1] == "--help" || args[i + 1] == "-h"))
                    continue;
                if (i + 1 >= args.size() || (args[i + 1] != "save" && args[i + 1] != "restore"))
                    return Refuse(error, _("settings: use \"settings save FILE\" or \"settings restore FILE\""));
                word += " " + args[++i];
            }
            for (const CommandInfo& c : kCommands)
                if (word == c.word)
                    o.command = c.command;
            if (o.command == FlashCommand::None)
                return Refuse(error, wxString::Format(_("unknown command \"%s\" (one of ports, detect, update, "
                                                        "program, settings save, settings restore was expected)"),
                                                      arg));
            continue;
        }
        // One file name is taken; a second plain word is refused as unexpected.
        if ((o.command == FlashCommand::SettingsSave || o.command == FlashCommand::SettingsRestore) &&
            o.settingsFile.empty())
        {
            o.settingsFile = arg;
            continue;
        }
        return Refuse(error, wxString::Format(_("unexpected \"%s\" after %s (only options were expected; see "
                                                "qwj2-flash %s --help)"),
                                              arg, word, word.BeforeFirst(' ')));
    }

    if (o.command == FlashCommand::None)
        return Refuse(error, _("no command given (see --help)"));
    // The first option in table order that the command does not take is named; for example "ports
    // --yes" is refused for --yes.
    for (const CommandInfo& c : kCommands)
        if (c.command == o.command && (given & ~(c.options | kEveryCommand)) != 0)
            for (const OptionInfo& option : kOptions)
                if (given & option.bit & ~(c.options | kEveryCommand))
                    return Refuse(error, wxString::Format(_("%s does not take --%s (see qwj2-flash %s --help)"), word,
                                                          option.name, word.BeforeFirst(' ')));
    if (o.paths && o.json)
        return Refuse(error, _("ports takes --paths or --json, not both"));
    if (o.all && !o.ports.empty())
        return Refuse(error, _("--all and --port do not go together: give --all, or each --port"));
    // Several ports are allowed only for detect, update and program.
    if (o.ports.size() > 1 && o.command != FlashCommand::Detect && o.command != FlashCommand::Update &&
        o.command != FlashCommand::Program)
        return Refuse(error, wxString::Format(_("%s takes one --port"), word));
    if (o.Several() && !o.traceFile.empty())
        return Refuse(error, _("--trace takes one unit: give one --port with it"));
    if ((o.command == FlashCommand::SettingsSave || o.command == FlashCommand::SettingsRestore) &&
        o.settingsFile.empty())
        return Refuse(error, wxString::Format(_("%s needs a file name"), word));
    if (o.command == FlashCommand::Program && o.moduleArgs.empty())
        return Refuse(error, _("program needs module options, such as -mcu FILE (see qwj2-flash program --help)"));
    // The module options are checked last, after every shared option has been read.
    if (o.command == FlashCommand::Program)
        if (const wxString problem = ModuleOptionsProblem(o.moduleArgs); !problem.empty())
            return Refuse(error, problem);
    return true;
}

namespace {

// An entry of a help list: the first line after its name padded to the text
// column, the later ones indented to it.
wxString HelpEntry(const wxString& name, const char* help, int column)
{
    // With column 20 and name "--port P", the padded text "  --port P" is 10 long, so 10 spaces
    // bring it to column 20. A name that leaves no gap of at least one space before the column
    // starts the help on the next line, indented to the column.
    wxArrayString lines = wxSplit(wxGetTranslation(help), '\n', '\0');
    wxString text = "  " + name;
    text += text.length() + 1 < size_t(column) ? wxString(' ', column - text.length())
                                               : wxString("\n") + wxString(' ', column);
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? wxString() : wxString(' ', column)) + lines[i] + "\n";
    return text;
}

wxString OptionList(int bits)
{
    wxString text;
    // The bits ~0 take in every option, for the full help.
    for (const OptionInfo& option : kOptions)
        if (option.bit & bits)
            text += HelpEntry(option.usage, option.help, 20);
    return text;
}

} // namespace

wxString CommandWord(FlashCommand command)
{
    for (const CommandInfo& c : kCommands)
        if (c.command == command)
            return c.word;
    return wxString();
}

wxString ShellWord(const wxString& word)
{
    // Plain means letters, digits and _-./:=,+@% only, and left as it is. Any other word, the
    // empty one included, is put in single quotes, with each ' written as '\'': it's becomes
    // 'it'\''s'.
    bool plain = !word.empty();
    for (const wxUniChar c : word)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          wxString("_-./:=,+@%").Find(c) != wxNOT_FOUND);
    if (plain)
        return word;
    wxString quoted = word;
    quoted.Replace("'", "'\\''");
    return "'" + quoted + "'";
}

wxString ShellLine(const wxArrayString& words)
{
    wxString line;
    for (const wxString& word : words)
        line += (line.empty() ? "" : " ") + ShellWord(word);
    return line;
}

wxString FlashHelpText(FlashCommand command)
{
    // One command: its usage and entry, the options it takes.
    for (const CommandInfo& c : kCommands)
        if (c.command == command)
        {
            // The commands that share a first word are listed together, so either settings command
            // shows both usages and both entries.
            const wxString first = wxString(c.word).BeforeFirst(' ');
            wxString text = _("usage:");
            wxString entries;
            // The settings commands share their first word and their help.
            for (const CommandInfo& same : kCommands)
                if (wxString(same.word).BeforeFirst(' ') == first)
                {
                    text += wxString::Format(" qwj2-flash %s %s\n      ", same.word, same.usage);
                    entries += HelpEntry(same.word, same.help, 28);
                }
            // Trim drops the newline and indent left after the last usage line.
            text.Trim();
            text += "\n\n" + entries + "\n" + _("Options:") + "\n" + OptionList(c.options | kEveryCommand);
            text += HelpEntry("-h, --help", wxTRANSLATE("this text"), 20);
            text += "\n" + _("The exit statuses: qwj2-flash --help; everything: man qwj2-flash.") + "\n";
            return text;
        }

    wxString commands;
    for (const CommandInfo& c : kCommands)
        commands += HelpEntry(c.word, c.help, 28);
    // Without a known command: the general usage, every command and every option, then the exit
    // statuses.
    return _("usage: qwj2-flash COMMAND [options]\n"
             "       qwj2-flash COMMAND --help\n"
             "\n"
             "Finds and programs a QWJ2 receiver (R410 to R450) on a serial port without a\n"
             "window, with the same detection and upgrade engines as the wizard qwj2-loader.\n"
             "\n"
             "Commands:\n") +
           commands + "\n" + _("Options:") + "\n" + OptionList(~0) +
           HelpEntry("-h, --help", wxTRANSLATE("this text; after a command, that command's help"), 20) +
           HelpEntry("--version", wxTRANSLATE("the program's version and the firmware versions it carries"), 20) +
           _("\n"
             "Ctrl+C while a module is programming asks whether to stop; stopping leaves the\n"
             "user settings file on disk and says where.\n"
             "\n"
             "Beside each settings file the main controller's upgrade keeps a journal of the\n"
             "steps it reached. A run that meets a unit whose upgrade did not finish says so\n"
             "first; update and program ask whether to finish it (--yes: finish it).\n"
             "\n"
             "Exit status:\n"
             "  0    done: every requested module ended \"Program OK\", or nothing was out of\n"
             "       date\n"
             "  1    wrong command line, or a file refused (the reason is on standard error)\n"
             "  2    no unit found\n"
             "  3    the unit as found cannot be updated this way (held in its boot loader,\n"
             "       hardware not reported, no firmware here for its hardware, no user\n"
             "       settings in recovery mode)\n"
             "  4    a module failed or was skipped, or the user settings were not written\n"
             "       back after the main controller\n"
             "  5    cancelled: declined at the question, or stopped with Ctrl+C\n"
             "  6    a file could not be written (settings file, log, trace)\n"
             "  143  ended by SIGTERM\n");
}
