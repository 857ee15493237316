// The command line: options in a fixed order of matching, option names in
// any letter case, arguments as typed.
#include "app/UpgradeSetup.h"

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

// Options that load one file into one image and name the board it is for.
struct SingleFileOption
{
    const char* name;
    CUpgradeData& (*image)(CUpgradeSetup&);
    int CBuildInfo::*board; // null: the option names no board
    int boardIndex;
    int module;
};

const SingleFileOption kSingleFileOptions[] = {
    {"dx740", [](CUpgradeSetup& s) -> CUpgradeData& { return s.dx740Image; }, &CBuildInfo::dspBoardIndex,
     DSP_BOARD_DX730, MODULE_DSP},
    {"kd510", [](CUpgradeSetup& s) -> CUpgradeData& { return s.hx904Image; }, &CBuildInfo::videoBoardIndex,
     VIDEO_BOARD_KD510, MODULE_VIDEO},
    {"kd550", [](CUpgradeSetup& s) -> CUpgradeData& { return s.hx904lImage; }, &CBuildInfo::videoBoardIndex,
     VIDEO_BOARD_KD550, MODULE_VIDEO},
    {"kd560-mcu", [](CUpgradeSetup& s) -> CUpgradeData& { return s.vxp1Image; }, &CBuildInfo::videoBoardIndex,
     VIDEO_BOARD_KD560, MODULE_VIDEO},
    {"uart", [](CUpgradeSetup& s) -> CUpgradeData& { return s.uartImage; }, nullptr, 0, MODULE_UART},
};

const SingleFileOption* FindSingleFileOption(const wxString& name)
{
    for (const SingleFileOption& option : kSingleFileOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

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

bool CUpgradeSetup::LoadImage(CUpgradeData& image, const wxString& option, const wxString& file, int index)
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
        // goes on down the list and ends in the help window.
        const size_t left = count - i - 1;
        bool module = true;

        if (name == "auto")
        {
            autoMode = true;
            module = false;
            i += 1;
        }
        else if (name == "model" && left >= 1)
        {
            const wxString model = args[i + 1].Upper();
            if (CBuildInfo::FindModel(model) < 0)
                return Fail();
            forcedModel = model;
            module = false;
            i += 2;
        }
        else if (name == "com" && left >= 1)
        {
            portOption = args[i + 1];
            module = false;
            i += 2;
        }
        else if (name == "mcu" && left >= 1)
        {
            if (!LoadImage(mcuImage, "mcu", args[i + 1], 0))
                return false;
            if (left < 2 || IsOption(args[i + 2]))
            {
                keepUnitConfig = true;
                i += 2;
            }
            else
            {
                if (!targetBuild.SetHardwareConfig(args[i + 2]))
                {
                    wxLogError(_("The video configuration \"%s\" given with -mcu is not "
                                 "eight hexadecimal digits."),
                               args[i + 2]);
                    return false;
                }
                mcuImage.SetConfigWord(static_cast<int32_t>(targetBuild.hardwareConfig));
                i += 3;
            }
            selected[MODULE_MAIN] = true;
        }
        else if (name == "pages" && left >= 1)
        {
            pages = LeadingNumber(args[i + 1]);
            module = false;
            i += 2;
        }
        else if (name == "dsp" && left >= 1)
        {
            if (!LoadImage(dspImage, "dsp", args[i + 1], 0))
                return false;
            if (left >= 2 && !IsOption(args[i + 2]))
            {
                if (!LoadImage(dspImage, "dsp", args[i + 2], 1))
                    return false;
                i += 3;
            }
            else
                i += 2;
            if (dspImage.GetImageCount() == 0)
            {
                wxLogError(_("-dsp leaves no DSP image to program."));
                return false;
            }
            selected[MODULE_DSP] = true;
        }
        else if (const SingleFileOption* option = FindSingleFileOption(name); option && left >= 1)
        {
            if (!LoadImage(option->image(*this), name, args[i + 1], 0))
                return false;
            if (option->board)
                targetBuild.*(option->board) = option->boardIndex;
            selected[option->module] = true;
            i += 2;
        }
        else if (name == "kd560-vxp" && left >= 2)
        {
            // The two flash images; their names may begin with "-".
            if (!LoadImage(vxp2Image, "kd560-vxp", args[i + 1], 1) ||
                !LoadImage(vxp2Image, "kd560-vxp", args[i + 2], 3))
                return false;
            targetBuild.videoBoardIndex = VIDEO_BOARD_KD560;
            selected[MODULE_VXP] = true;
            i += 3;
        }
        else if (name == "kd570" && left >= 1)
        {
            size_t next = i + 1;
            for (int component = 0; next < count && !IsOption(args[next]); ++component, ++next)
            {
                if (!LoadImage(kd570Image, "kd570", args[next], component))
                    return false;
            }
            // Files replace the whole embedded set: "NULL" for every part,
            // or parts that hold nothing for the module, would program
            // nothing at all.
            if (next > i + 1 && kd570Image.GetImageSize(0) == 0 && kd570Image.GetImageSize(1) == 0 &&
                kd570Image.GetImageSize(2) == 0)
            {
                wxLogError(_("-kd570 leaves nothing to program: every image given is NULL or holds nothing for "
                             "the module."));
                return false;
            }
            targetBuild.videoBoardIndex = VIDEO_BOARD_KD570;
            selected[MODULE_VIDEO] = true;
            i = next;
        }
        else if (name == "velmo")
        {
            selected[MODULE_VELMO] = true;
            i += 1;
        }
        else if (name == "log-settings")
        {
            logSettings = true;
            module = false;
            i += 1;
        }
        else if (name == "log-dir" && left >= 1)
        {
            // Already used to open the log (LogFolderOption).
            module = false;
            i += 2;
        }
        else if (name == "trace" && left >= 1)
        {
            if (const qwj::Outcome opened = OpenTrace(args[i + 1]); !opened)
            {
                wxLogError(_("Cannot use the file given with -trace: %s."), opened.Reason());
                return false;
            }
            module = false;
            i += 2;
        }
        else if (name == "fast")
        {
            fast = true;
            module = false;
            i += 1;
        }
        else if (name == "dx710-boot")
        {
            dx710Boot = true;
            dspImage.SelectBoard(DSP_BOARD_DX710);
            selected[MODULE_DSP] = true;
            i += 1;
        }
        else
            return Fail();

        if (module)
            fromFiles = true;
    }
    return true;
}
