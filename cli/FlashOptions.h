// The command line of qwj2-flash: a command, its words and the shared
// options. Module options for "program" are the wizard's own and are handed
// to its parser unchanged.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Exit statuses, each distinct; --help and the README list them.
enum FlashStatus
{
    FLASH_OK = 0,            // done: every requested module "Program OK", or nothing out of date
    FLASH_COMMAND_LINE = 1,  // wrong command line, or a file refused
    FLASH_NOT_FOUND = 2,     // no unit found
    FLASH_CANNOT_UPDATE = 3, // the unit as found cannot be updated by this command
    FLASH_MODULE_FAILED = 4, // a module failed or was skipped, or the settings were not written back
    FLASH_CANCELLED = 5,     // declined at the question, or stopped with Ctrl+C
    FLASH_NOT_WRITTEN = 6,   // a file (settings, log, trace) could not be written
    FLASH_TERMINATED = 143   // ended by SIGTERM
};

enum class FlashCommand
{
    None,
    Help,
    Version,
    Ports,
    Detect,
    Update,
    Program,
    SettingsSave,
    SettingsRestore
};

// What to answer when an attempt fails (the retry / skip / terminate
// question, and the main controller's power-cycle question).
enum class OnError
{
    Ask,   // the person at the terminal answers
    Retry, // retry, at most kRetryLimit times per module, then abort
    Skip,  // go on with the next module (the main controller cannot be skipped: abort)
    Abort  // end the run
};

constexpr int kRetryLimit = 3;

// How much a person is told.
enum class Verbosity
{
    Quiet, // -q: results and errors only
    Normal,
    Verbose // -v: the log's lines too, on the error stream as they are written
};

struct FlashOptions
{
    FlashCommand command = FlashCommand::None;
    FlashCommand helpFor = FlashCommand::None; // COMMAND --help: that command's help
    wxString port;                             // --port: a device path, as typed (the first one given)
    wxArrayString ports;                       // every --port, in order, each once
    bool all = false;                          // --all: every unit on every port
    wxString model;                            // --model, upper case
    wxArrayString modules;                     // --modules, lower case
    bool yes = false;                          // --yes
    wxString finishJournal;                    // --finish: the unfinished upgrade to finish unasked
    bool json = false;                         // --json
    Verbosity verbosity = Verbosity::Normal;
    bool paths = false; // ports --paths: the device paths alone, one a line (shell completion reads them)
    bool onErrorGiven = false;
    OnError onError = OnError::Abort;
    wxString logFile;         // --log
    wxString traceFile;       // --trace
    wxString settingsFile;    // settings save/restore FILE
    wxArrayString moduleArgs; // program: the wizard's options, in order

    // --test-time-scale SCALE[,PAUSE_FLOOR[,BUDGET_FLOOR]]: for the tests
    // alone, which run the program against a virtual unit whose waits are
    // shortened. Not in --help; scale 0 (not given) is real time.
    struct TestClock
    {
        double scale = 0;
        unsigned pauseFloorMs = 0;
        unsigned budgetFloorMs = 0;
    } testClock;

    // Several units at once: --all, or --port given more than once.
    bool Several() const { return all || ports.size() > 1; }
};

// Fills options from the arguments (element 0 is the program). False with
// *error (one line, no trailing full stop needed) on a wrong command line.
bool ParseFlashArgs(const wxArrayString& args, FlashOptions& options, wxString* error);

// The command's words ("settings save"); empty for none.
wxString CommandWord(FlashCommand command);

// The version of the JSON output's shape, in its first object; raised when a
// field changes its meaning or its type, or goes.
constexpr int kJsonSchema = 1;

// The --help text; for a command, that command's usage, what it does and
// the options it takes.
wxString FlashHelpText(FlashCommand command = FlashCommand::None);

// A word as a shell reads it back: quoted when it holds anything but the
// characters of plain names and paths.
wxString ShellWord(const wxString& word);
// The words of a command line as a shell reads them back.
wxString ShellLine(const wxArrayString& words);

// The modules "update --modules" knows, as module indices; -1 for a name it
// does not know.
int ModuleFromName(const wxString& name);
// The name "update --modules" takes for a module index; empty for one it
// cannot program (the UART, from a file only).
wxString ModuleKey(int module);

// Why a file cannot be written where it is named, checked before anything
// slow begins: its folder must exist (it is not made) and take files, and
// the file, if it is there, must be a file that can be written. Empty when
// nothing is in the way.
wxString OutputFileProblem(const wxString& path);
