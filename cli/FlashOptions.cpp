#include "cli/FlashOptions.h"

#include "app/UpgradeSetup.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// Which shared options each command takes.
enum OptionBit
{
    OPT_PORT = 1,
    OPT_MODEL = 2,
    OPT_MODULES = 4,
    OPT_YES = 8,
    OPT_JSON = 16,
    OPT_ON_ERROR = 32,
    OPT_LOG = 64,
    OPT_PATHS = 128,
    OPT_TRACE = 256
};

struct CommandInfo
{
    const char* word;
    FlashCommand command;
    int options;
};

const CommandInfo kCommands[] = {
    {"ports", FlashCommand::Ports, OPT_JSON | OPT_PATHS},
    {"detect", FlashCommand::Detect, OPT_PORT | OPT_MODEL | OPT_JSON | OPT_LOG | OPT_TRACE},
    {"update", FlashCommand::Update, OPT_PORT | OPT_MODULES | OPT_YES | OPT_JSON | OPT_ON_ERROR | OPT_LOG | OPT_TRACE},
    {"program", FlashCommand::Program, OPT_PORT | OPT_YES | OPT_JSON | OPT_ON_ERROR | OPT_LOG | OPT_TRACE},
    {"settings save", FlashCommand::SettingsSave, OPT_PORT | OPT_JSON | OPT_LOG | OPT_TRACE},
    {"settings restore", FlashCommand::SettingsRestore, OPT_PORT | OPT_JSON | OPT_LOG | OPT_TRACE},
};

struct OptionInfo
{
    const char* name;
    int bit;
    bool takesValue;
};

const OptionInfo kOptions[] = {
    {"port", OPT_PORT, true}, {"model", OPT_MODEL, true},  {"modules", OPT_MODULES, true},
    {"yes", OPT_YES, false},  {"json", OPT_JSON, false},   {"on-error", OPT_ON_ERROR, true},
    {"log", OPT_LOG, true},   {"paths", OPT_PATHS, false}, {"trace", OPT_TRACE, true},
};

const std::pair<const char*, int> kModuleNames[] = {
    {"main", MODULE_MAIN}, {"dsp", MODULE_DSP},       {"video", MODULE_VIDEO}, {"video-mcu", MODULE_VIDEO},
    {"vxp", MODULE_VXP},   {"video-vxp", MODULE_VXP}, {"velmo", MODULE_VELMO},
};

bool Refuse(wxString* error, const wxString& text)
{
    if (error)
        *error = text;
    return false;
}

bool ApplyOption(const OptionInfo& option, const wxString& value, FlashOptions& o, wxString* error)
{
    switch (option.bit)
    {
    case OPT_PORT:
        if (value.empty())
            return Refuse(error, _("--port needs a device path"));
        o.port = value;
        break;
    case OPT_MODEL: {
        const wxString model = value.Upper();
        if (CBuildInfo::FindModel(model) < 0)
            return Refuse(error,
                          wxString::Format(_("--model: \"%s\" is not one of R410, R420, R430, R440, R450"), value));
        o.model = model;
        break;
    }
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
    }
    return true;
}

} // namespace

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
    const wxString folder = name.GetPath().empty() ? wxString(".") : name.GetPath();
    if (!wxFileName::DirExists(folder))
        return wxString::Format(_("the folder %s does not exist (it is not made for you)"), folder);
    if (access(folder.fn_str(), W_OK | X_OK) != 0)
        return wxString::Format(_("the folder %s does not take new files: %s"), folder, wxString(std::strerror(errno)));
    return wxString();
}

bool ParseFlashArgs(const wxArrayString& args, FlashOptions& o, wxString* error)
{
    o = FlashOptions();
    int given = 0; // the shared options seen, to check them against the command
    wxString word; // the command as typed
    for (size_t i = 1; i < args.size(); ++i)
    {
        const wxString& arg = args[i];
        if (arg == "--help" || arg == "-h" || (o.command == FlashCommand::None && arg == "help"))
        {
            o.command = FlashCommand::Help;
            return true;
        }
        if (arg == "--version")
        {
            o.command = FlashCommand::Version;
            return true;
        }
        if (arg.StartsWith("--"))
        {
            const wxString name = arg.Mid(2).BeforeFirst('=');
            const OptionInfo* option = nullptr;
            for (const OptionInfo& candidate : kOptions)
                if (name == candidate.name)
                    option = &candidate;
            if (!option)
                return Refuse(error, wxString::Format(_("unknown option %s"), arg));
            wxString value;
            if (arg.Contains("="))
            {
                if (!option->takesValue)
                    return Refuse(error, wxString::Format(_("--%s takes no value"), name));
                value = arg.AfterFirst('=');
            }
            else if (option->takesValue)
            {
                if (i + 1 >= args.size())
                    return Refuse(error, wxString::Format(_("--%s needs a value"), name));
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
        if (o.command == FlashCommand::None)
        {
            word = arg;
            if (arg == "settings")
            {
                if (i + 1 >= args.size() || (args[i + 1] != "save" && args[i + 1] != "restore"))
                    return Refuse(error, _("settings: use \"settings save FILE\" or \"settings restore FILE\""));
                word += " " + args[++i];
            }
            for (const CommandInfo& c : kCommands)
                if (word == c.word)
                    o.command = c.command;
            if (o.command == FlashCommand::None)
                return Refuse(error, wxString::Format(_("unknown command \"%s\" (see --help)"), arg));
            continue;
        }
        if ((o.command == FlashCommand::SettingsSave || o.command == FlashCommand::SettingsRestore) &&
            o.settingsFile.empty())
        {
            o.settingsFile = arg;
            continue;
        }
        return Refuse(error, wxString::Format(_("unexpected \"%s\" after %s"), arg, word));
    }

    if (o.command == FlashCommand::None)
        return Refuse(error, _("no command given (see --help)"));
    for (const CommandInfo& c : kCommands)
        if (c.command == o.command && (given & ~c.options) != 0)
            for (const OptionInfo& option : kOptions)
                if (given & option.bit & ~c.options)
                    return Refuse(error, wxString::Format(_("%s does not take --%s"), word, option.name));
    if (o.paths && o.json)
        return Refuse(error, _("ports takes --paths or --json, not both"));
    if ((o.command == FlashCommand::SettingsSave || o.command == FlashCommand::SettingsRestore) &&
        o.settingsFile.empty())
        return Refuse(error, wxString::Format(_("%s needs a file name"), word));
    if (o.command == FlashCommand::Program && o.moduleArgs.empty())
        return Refuse(error, _("program needs module options, such as -mcu FILE (see --help)"));
    return true;
}

wxString FlashHelpText()
{
    return _("usage: qwj2-flash COMMAND [options]\n"
             "\n"
             "Finds and programs a QWJ2 receiver (R410 to R450) on a serial port without a\n"
             "window, with the same detection and upgrade engines as the wizard qwj2-loader.\n"
             "\n"
             "Commands:\n"
             "  ports                     list the serial ports: driver, USB vendor, product\n"
             "                            and serial number, and whether you may open each\n"
             "  detect                    find the unit (on --port, or on every port at once)\n"
             "                            and show its identity, hardware, every module's\n"
             "                            version, the version this program carries, and\n"
             "                            which are out of date\n"
             "  update                    program what is out of date (or the --modules\n"
             "                            listed), saving the user settings before the main\n"
             "                            controller and restoring them after; asks first on\n"
             "                            a terminal unless --yes\n"
             "  program OPTIONS           program modules from image files with the wizard's\n"
             "                            options, same meaning and same file readers:\n"
             "                              -mcu FILE [XXXXXXXX]  -dsp MASTER [SLAVE]\n"
             "                              -dx740 FILE  -kd510 FILE  -kd550 FILE\n"
             "                              -kd560-mcu FILE  -kd560-vxp FILE FILE\n"
             "                              -kd570 [MCU] [FLASH1] [FLASH2]  -uart FILE  -velmo\n"
             "                            (NULL skips an image) and -fast, -pages N,\n"
             "                            -log-settings, -model M\n"
             "  settings save FILE        read the unit's user settings into FILE\n"
             "  settings restore FILE     write the settings in FILE back to the unit; also\n"
             "                            takes the files the main controller's upgrade\n"
             "                            leaves in ~/.local/share/qwj2-loader/settings/\n"
             "\n"
             "Options:\n"
             "  --port P          the serial port, a device path (/dev/ttyUSB0); without it\n"
             "                    every serial port is tried\n"
             "  --model M         detect: report the unit as this model (R410 ... R450)\n"
             "  --modules LIST    update: program these, comma-separated: main, dsp, video,\n"
             "                    vxp, velmo (those the unit has), whatever version the\n"
             "                    unit reports\n"
             "  --yes             do not ask before programming; finish an unfinished\n"
             "                    upgrade; start the network module's upgrade without\n"
             "                    waiting for Enter\n"
             "  --json            one JSON object per line on standard output: detection,\n"
             "                    progress, each module's result, the summary\n"
             "  --on-error WHAT   when an attempt fails: ask, retry (at most 3 times per\n"
             "                    module, then abort), skip (on to the next module) or abort\n"
             "                    (end the run); ask on a terminal, abort otherwise\n"
             "  --log FILE        append the log (the wizard's log lines) to FILE (in a\n"
             "                    folder that exists) instead of\n"
             "                    $XDG_STATE_HOME/qwj2-loader/qwj2-flash.log\n"
             "                    (~/.local/state/qwj2-loader/qwj2-flash.log)\n"
             "  --trace FILE      write every byte on the serial line to FILE with its time\n"
             "                    and direction, for support: send it with the log of a\n"
             "                    failed run; qwj2-virtual-unit --replay FILE answers as\n"
             "                    the unit did. The boot loader's ID code is written **\n"
             "  --help            this text\n"
             "  --version         the program's version and the firmware versions it carries\n"
             "\n"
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
