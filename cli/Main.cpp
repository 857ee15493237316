// qwj2-flash: the wizard's detection and upgrade engines from a terminal or a
// script. Exit statuses: FlashStatus (cli/FlashOptions.h), listed by --help.
#include "core/ProgramConfig.h"
#include "cli/Console.h"
#include "cli/FlashLog.h"
#include "cli/FlashOptions.h"
#include "cli/FlashSession.h"
#include "cli/PortInfo.h"
#include "cli/SeveralUnits.h"
#include "firmware/EmbeddedBlocks.h"
#include "images/VersionsPage.h"

#include <wx/init.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

void Say(FILE* stream, const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    std::fwrite(bytes.data(), 1, bytes.length(), stream);
}

// Tests run the program against a virtual unit whose waits are shortened,
// and shorten the program's own to match (--test-time-scale).
void ApplyTestClock(const FlashOptions::TestClock& clock, qwj::CTimeBase& time)
{
    if (clock.scale <= 0)
        return;
    time.SetScale(clock.scale);
    time.SetPauseFloor(clock.pauseFloorMs);
    time.SetBudgetFloor(clock.budgetFloorMs);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (!wx.IsOk())
    {
        std::fputs("qwj2-flash: wxWidgets could not be initialised\n", stderr);
        return FLASH_COMMAND_LINE;
    }
    // A reader that goes away (| head) must not end a run that is writing
    // the unit's flash: output errors are ignored instead.
    std::signal(SIGPIPE, SIG_IGN);

    // File and port names are bytes. They are read as UTF-8, any other byte
    // kept as a private-use character, and the same conversion turns a name
    // back into its bytes to open it: a name that is no UTF-8 (a Latin-1
    // "é") opens the file it names, whatever the locale says.
    static wxMBConvUTF8 fileNames(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    wxConvFileName = &fileNames;
    wxArrayString args;
    for (int i = 0; i < argc; ++i)
    {
        const wxString arg(argv[i], *wxConvFileName);
        if (arg.empty() && argv[i][0] != '\0')
        {
            Say(stderr, wxString::Format(_("qwj2-flash: argument %d (\"%s\") cannot be read as a name in this "
                                           "system's encoding of file names\n"),
                                         i, wxString(argv[i], wxConvISO8859_1)));
            return FLASH_COMMAND_LINE;
        }
        args.Add(arg);
    }

    FlashOptions options;
    wxString error;
    if (!ParseFlashArgs(args, options, &error))
    {
        Say(stderr, "qwj2-flash: " + error + "\n");
        return FLASH_COMMAND_LINE;
    }
    if (options.command == FlashCommand::Help)
    {
        Say(stdout, FlashHelpText(options.helpFor));
        return FLASH_OK;
    }
    if (options.command == FlashCommand::Version)
    {
        Say(stdout, GetProgramVersionText("qwj2-flash"));
        return FLASH_OK;
    }
    // Only the names, for shell completion: found without opening a port.
    if (options.command == FlashCommand::Ports && options.paths)
    {
        for (const PortInfo& port : ListPortInfo())
            Say(stdout, port.path + "\n");
        return FLASH_OK;
    }

    const CFlashOutput::Mode mode = options.json            ? CFlashOutput::Mode::Json
                                    : isatty(STDOUT_FILENO) ? CFlashOutput::Mode::Terminal
                                                            : CFlashOutput::Mode::Plain;
    CFlashOutput output(mode, stdout, stderr);
    output.SetQuiet(options.verbosity == Verbosity::Quiet);
    // What a script checks first: the shape of what follows, and whose.
    output.Event(CJsonObject()
                     .Add("event", "run")
                     .Add("schema", kJsonSchema)
                     .Add("program", "qwj2-flash")
                     .Add("version", GetProgramVersionText("qwj2-flash").BeforeFirst('\n').AfterFirst(' '))
                     .Add("command", CommandWord(options.command))
                     .Add("testBuild", AnyStandInBlocks()));
    if (options.command == FlashCommand::Ports)
        return ListPorts(output);

    // A log named on the command line goes where it says or nowhere: its
    // folder is not made (the default one is the program's own).
    if (!options.logFile.empty())
        if (const wxString problem = OutputFileProblem(options.logFile); !problem.empty())
        {
            output.Error(wxString::Format(_("--log: %s."), problem));
            return FLASH_NOT_WRITTEN;
        }
    auto* log = new CFlashLog;
    const wxString logPath = options.logFile.empty() ? CFlashLog::DefaultPath() : options.logFile;
    if (!log->Open(logPath, &error))
    {
        if (!options.logFile.empty())
        {
            output.Error(error);
            delete log;
            return FLASH_NOT_WRITTEN;
        }
        output.Error(wxString::Format(_("%s; going on without a log."), error));
    }
    log->onProblem = [&output](wxLogLevel, const wxString& message) { output.Error(message); };
    if (options.verbosity == Verbosity::Verbose)
        log->onLine = [&output](const wxString& line) { output.Warn(line); };
    wxLog::SetActiveTarget(log);

    wxString start = wxString::Format("program start: %s (process %ld)", args[0], static_cast<long>(getpid()));
    if (AnyStandInBlocks())
        start += " - TEST BUILD: stand-in firmware, do not program a real receiver";
    wxLogMessage("%s", start);
    // As typed: a shell reads the line back as the same words.
    wxLogMessage("command line: %s", ShellLine(args));

    CConsole console(output);
    if (!options.onErrorGiven)
        options.onError = console.CanAsk() ? OnError::Ask : OnError::Abort;
    int status;
    if (options.Several())
        status = RunSeveralUnits(options, output, console, args[0], [&options](CUpgradeSetup& setup) {
            ApplyTestClock(options.testClock, setup.time);
            wxString problem;
            if (!LoadIdCode(setup.idCode, &problem))
                wxLogError("%s", problem);
        });
    else
    {
        CFlashSession session(options, output, console, args[0]);
        ApplyTestClock(options.testClock, session.setup.time);
        if (!LoadIdCode(session.setup.idCode, &error))
            wxLogError("%s", error);
        status = session.Prepare();
        if (status == FLASH_OK)
            status = console.Run([&session] { return session.Run(); }, session.view);
    }
    wxLogMessage("program end: exit status %d", status);
    wxLog::SetActiveTarget(nullptr);
    delete log;
    return status;
}
