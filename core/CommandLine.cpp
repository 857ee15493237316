// The command line: options in a fixed order of matching, option names in
// any letter case, arguments as typed.
#include "core/UpgradeSetup.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <cstdint>
#include <cwchar>

namespace {

// Collects the error-level messages logged while it is active (the library's
// own "can't open file"), so that a refused file is reported in one box with
// its reason. Everything else goes on to the previous target.
class CErrorCollector : public wxLog
{
public:
    CErrorCollector() : previous(wxLog::SetActiveTarget(this)) {}
    ~CErrorCollector() override { wxLog::SetActiveTarget(previous); }

    wxString reasons;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        if (level <= wxLOG_Error)
        {
            if (!reasons.empty())
                reasons += "; ";
            reasons += msg;
        }
        else if (previous)
            previous->LogRecord(level, msg, info);
    }

private:
    wxLog* previous;
};

bool IsOption(const wxString& arg)
{
    return arg.StartsWith("-");
}

// Leading decimal digits, as atoi reads them, but saturating instead of
// overflowing; 0 when there are none.
int32_t LeadingNumber(const wxString& text)
{
    const std::wstring wide = text.ToStdWstring();
    long value = std::wcstol(wide.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    return static_cast<int32_t>(value);
}

bool LoadImage(CUpgradeData& image, const wxString& option, const wxString& file, int index)
{
    wxString collected;
    qwj::Outcome loaded;
    {
        CErrorCollector collector;
        loaded = image.Load(file, index);
        collected = collector.reasons;
    }
    if (!loaded)
    {
        // One box that names the option and the reason: the library's own
        // text when the file could not be opened (it carries the system's
        // reason), otherwise the image's, which names the file and the line.
        wxString reason = collected;
        if (reason.empty())
            reason = loaded.Reason();
        if (reason.empty())
            reason = wxString::Format(_("\"%s\" was refused"), file);
        wxLogError(_("Cannot use the file given with -%s: %s."), option, reason);
    }
    return bool(loaded);
}

// What reading one option gives: the number of words it took (the option
// and its arguments), or one of these.
constexpr int kWrongLine = 0; // the command line is wrong: the help window
constexpr int kRefused = -1;  // said why already: the program just ends

struct CommandOption;

// The words of one option as its row reads them: [0] is the option itself,
// [1] its first argument.
struct OptionWords
{
    const wxArrayString& args;
    size_t at;
    const CommandOption& row;

    const wxString& operator[](size_t k) const { return args[at + k]; }
    // Words after the option.
    size_t Left() const { return args.size() - at - 1; }
    // The k-th word after the option is there and is no option.
    bool HasArgument(size_t k) const { return k <= Left() && !IsOption((*this)[k]); }
};

// A module option that loads one file into one image and may name the
// board it is for.
struct FileTarget
{
    CUpgradeData& (*image)(CUpgradeSetup&);
    int CBuildInfo::*board; // null: the option names no board
    int boardIndex;
    int module;
};

// One option of the command line. A row matches its name, in any letter
// case, when at least `needs` words follow it; an option that matches no row
// is a wrong command line.
struct CommandOption
{
    const char* name;
    size_t needs;
    bool module; // names a module to program: the run is from files
    int (*read)(CUpgradeSetup& setup, const OptionWords& words);
    const FileTarget* file = nullptr;
};

int ReadSingleFile(CUpgradeSetup& setup, const OptionWords& w)
{
    const FileTarget& target = *w.row.file;
    if (!LoadImage(target.image(setup), w.row.name, w[1], 0))
        return kRefused;
    if (target.board)
        setup.plan.targetBuild.*(target.board) = target.boardIndex;
    setup.plan.selected[target.module] = true;
    return 2;
}

int ReadMcu(CUpgradeSetup& setup, const OptionWords& w)
{
    if (!LoadImage(setup.images.mcuImage, "mcu", w[1], 0))
        return kRefused;
    int taken = 2;
    if (!w.HasArgument(2))
        setup.options.keepUnitConfig = true;
    else
    {
        if (!setup.plan.targetBuild.SetHardwareConfig(w[2]))
        {
            wxLogError(_("The video configuration \"%s\" given with -mcu is not "
                         "eight hexadecimal digits."),
                       w[2]);
            return kRefused;
        }
        setup.images.mcuImage.SetConfigWord(static_cast<int32_t>(setup.plan.targetBuild.hardwareConfig));
        taken = 3;
    }
    setup.plan.selected[MODULE_MAIN] = true;
    return taken;
}

int ReadDsp(CUpgradeSetup& setup, const OptionWords& w)
{
    if (!LoadImage(setup.images.dspImage, "dsp", w[1], 0))
        return kRefused;
    int taken = 2;
    if (w.HasArgument(2))
    {
        if (!LoadImage(setup.images.dspImage, "dsp", w[2], 1))
            return kRefused;
        taken = 3;
    }
    if (setup.images.dspImage.GetImageCount() == 0)
    {
        wxLogError(_("-dsp leaves no DSP image to program."));
        return kRefused;
    }
    setup.plan.selected[MODULE_DSP] = true;
    return taken;
}

int ReadVxp(CUpgradeSetup& setup, const OptionWords& w)
{
    // The two flash images; their names may begin with "-".
    if (!LoadImage(setup.images.vxp2Image, "kd560-vxp", w[1], 1) ||
        !LoadImage(setup.images.vxp2Image, "kd560-vxp", w[2], 3))
        return kRefused;
    setup.plan.targetBuild.videoBoardIndex = VIDEO_BOARD_KD560;
    setup.plan.selected[MODULE_VXP] = true;
    return 3;
}

int ReadKd570(CUpgradeSetup& setup, const OptionWords& w)
{
    size_t next = 1;
    for (int component = 0; w.HasArgument(next); ++component, ++next)
    {
        if (!LoadImage(setup.images.kd570Image, "kd570", w[next], component))
            return kRefused;
    }
    // Files replace the whole embedded set: "NULL" for every part, or parts
    // that hold nothing for the module, would program nothing at all.
    const CUpgradeData& image = setup.images.kd570Image;
    if (next > 1 && image.GetImageSize(0) == 0 && image.GetImageSize(1) == 0 && image.GetImageSize(2) == 0)
    {
        wxLogError(_("-kd570 leaves nothing to program: every image given is NULL or holds nothing for "
                     "the module."));
        return kRefused;
    }
    setup.plan.targetBuild.videoBoardIndex = VIDEO_BOARD_KD570;
    setup.plan.selected[MODULE_VIDEO] = true;
    return static_cast<int>(next);
}

int ReadModel(CUpgradeSetup& setup, const OptionWords& w)
{
    const wxString model = w[1].Upper();
    if (CBuildInfo::FindModel(model) < 0)
        return kWrongLine;
    setup.options.forcedModel = model;
    return 2;
}

int ReadTrace(CUpgradeSetup& setup, const OptionWords& w)
{
    if (const qwj::Outcome opened = setup.OpenTrace(w[1]); !opened)
    {
        wxLogError(_("Cannot use the file given with -trace: %s."), opened.Reason());
        return kRefused;
    }
    return 2;
}

const FileTarget kDx740File = {[](CUpgradeSetup& s) -> CUpgradeData& { return s.images.dx740Image; },
                               &CBuildInfo::dspBoardIndex, DSP_BOARD_DX730, MODULE_DSP};
const FileTarget kKd510File = {[](CUpgradeSetup& s) -> CUpgradeData& { return s.images.hx904Image; },
                               &CBuildInfo::videoBoardIndex, VIDEO_BOARD_KD510, MODULE_VIDEO};
const FileTarget kKd550File = {[](CUpgradeSetup& s) -> CUpgradeData& { return s.images.hx904lImage; },
                               &CBuildInfo::videoBoardIndex, VIDEO_BOARD_KD550, MODULE_VIDEO};
const FileTarget kKd560McuFile = {[](CUpgradeSetup& s) -> CUpgradeData& { return s.images.vxp1Image; },
                                  &CBuildInfo::videoBoardIndex, VIDEO_BOARD_KD560, MODULE_VIDEO};
const FileTarget kUartFile = {[](CUpgradeSetup& s) -> CUpgradeData& { return s.images.uartImage; }, nullptr, 0,
                              MODULE_UART};

// Every option the programs take, one row each.
const CommandOption kOptions[] = {
    {"auto", 0, false,
     [](CUpgradeSetup& s, const OptionWords&) {
         s.options.autoMode = true;
         return 1;
     }},
    {"model", 1, false, ReadModel},
    {"com", 1, false,
     [](CUpgradeSetup& s, const OptionWords& w) {
         s.options.portOption = w[1];
         return 2;
     }},
    {"mcu", 1, true, ReadMcu},
    {"pages", 1, false,
     [](CUpgradeSetup& s, const OptionWords& w) {
         s.options.pages = LeadingNumber(w[1]);
         return 2;
     }},
    {"dsp", 1, true, ReadDsp},
    {"dx740", 1, true, ReadSingleFile, &kDx740File},
    {"kd510", 1, true, ReadSingleFile, &kKd510File},
    {"kd550", 1, true, ReadSingleFile, &kKd550File},
    {"kd560-mcu", 1, true, ReadSingleFile, &kKd560McuFile},
    {"uart", 1, true, ReadSingleFile, &kUartFile},
    {"kd560-vxp", 2, true, ReadVxp},
    {"kd570", 1, true, ReadKd570},
    {"velmo", 0, true,
     [](CUpgradeSetup& s, const OptionWords&) {
         s.plan.selected[MODULE_VELMO] = true;
         return 1;
     }},
    {"log-settings", 0, false,
     [](CUpgradeSetup& s, const OptionWords&) {
         s.options.logSettings = true;
         return 1;
     }},
    // Already used to open the log (LogFolderOption).
    {"log-dir", 1, false, [](CUpgradeSetup&, const OptionWords&) { return 2; }},
    {"trace", 1, false, ReadTrace},
    {"fast", 0, false,
     [](CUpgradeSetup& s, const OptionWords&) {
         s.options.fast = true;
         return 1;
     }},
    {"dx710-boot", 0, true,
     [](CUpgradeSetup& s, const OptionWords&) {
         s.options.dx710Boot = true;
         s.images.dspImage.SelectBoard(DSP_BOARD_DX710);
         s.plan.selected[MODULE_DSP] = true;
         return 1;
     }},
};

} // namespace

wxString CUpgradeSetup::LogFolderOption(const wxArrayString& args)
{
    // The log is opened before the command line is parsed, so the folder is
    // looked up on its own. It reads "-log-dir" as the parser does, except
    // where that word is itself another option's argument, which is no
    // sensible command line.
    wxString folder;
    for (size_t i = 1; i + 1 < args.size(); ++i)
        if (args[i].Lower() == "-log-dir")
            folder = args[++i];
    return folder;
}

bool CUpgradeSetup::ParseCommandLine(int argc, const wxChar* const* argv)
{
    wxArrayString args;
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    return ParseCommandLine(args);
}

bool CUpgradeSetup::Fail()
{
    if (showHelp)
        showHelp();
    return false;
}

bool CUpgradeSetup::ParseCommandLine(const wxArrayString& args)
{
    const size_t count = args.size();
    if (count > 1)
    {
        wxString line = args[0];
        for (size_t i = 1; i < count; ++i)
            line << ' ' << args[i];
        wxLogMessage("command line: %s", line);
    }

    size_t i = 1;
    while (i < count)
    {
        wxString name = args[i].Lower();
        if (!IsOption(name))
            return Fail();
        name.Remove(0, 1);
        // An option whose arguments are missing does not match; the search
        // goes on down the table and ends in the help window.
        const size_t left = count - i - 1;
        const CommandOption* row = nullptr;
        for (const CommandOption& candidate : kOptions)
            if (name == candidate.name && left >= candidate.needs)
            {
                row = &candidate;
                break;
            }
        if (!row)
            return Fail();
        const int taken = row->read(*this, OptionWords{args, i, *row});
        if (taken == kWrongLine)
            return Fail();
        if (taken == kRefused)
            return false;
        if (row->module)
            options.fromFiles = true;
        i += static_cast<size_t>(taken);
    }
    return true;
}
