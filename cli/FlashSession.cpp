/*
 * Runs one command of qwj2-flash against one unit and reports it through CFlashOutput as lines, a
 * prompt or JSON events. Prepare must run before Run: it refuses option mixes that would only fail
 * after the unit is found, parses the program command's module options and loads the restore file
 * into setup. Run then sends each command to its method. Each unit command begins with FindUnit,
 * which fills setup.found. Update and Program go on to ConsiderComponents, pick modules in
 * setup.plan.selected, call RunEngines and end in Summary, which turns setup.results into lines,
 * events and the exit status. OnButton answers the view's Start button while RunEngines has set
 * currentStep.
 */
#include "cli/FlashSession.h"

#include "core/UpgradeStep.h"
#include "engines/VelmoStep.h"
#include "firmware/EmbeddedBlocks.h"
#include "settings/SettingsFile.h"
#include "core/PortList.h"
#include "core/ProbeText.h"
#include "core/Resume.h"
#include "core/flow/StepRunner.h"
#include "core/flow/StepTable.h"
#include "core/UnitDetection.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Any mode other than the boot loader or recovery is named "normal", the value the unit event's
// "mode" field carries.
const char* ModeName(int mode)
{
    return mode == UNIT_BOOT_LOADER ? "boot-loader" : mode == UNIT_RECOVERY ? "recovery" : "normal";
}

// Items joined by ", " with nothing before the first: {"COM3", "COM4"} gives "COM3, COM4", and an
// empty array gives an empty string.
wxString Joined(const wxArrayString& items)
{
    wxString text;
    for (const wxString& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// An empty version is shown as the translated "(none)", so a padded column or a sentence never has
// a hole in it.
wxString Shown(const wxString& version)
{
    return version.empty() ? wxString(_("(none)")) : version;
}

// The settings a restore found the unit holding otherwise than written
// ("notKept": key, written, read), and why a read back failed ("readBack").
CJsonObject NotKept(CJsonObject event, const CUnitSettings& settings)
{
    // The readBack field is added only when the read back failed, and then carries its reason.
    if (!settings.readBack)
        AddText(event, "readBack", settings.readBack.Reason());
    // With every setting kept, the event goes out without a notKept field.
    if (settings.notKept.empty())
        return event;
    CJsonArray list;
    for (const CUnitSettings::Mismatch& m : settings.notKept)
        list.Add(CJsonObject().Add("key", m.key).Add("written", m.written).Add("read", m.read));
    // The list is already JSON text, so it is added raw and not quoted again as a string.
    return event.AddRaw("notKept", list.Text());
}

// While the wizard's parser reads the module options: the command line it
// names is only part of the one typed, which the log has already.
class CCommandLineFilter : public wxLog
{
public:
    // Installs itself as the active log target and keeps the one it replaced; its lifetime is the
    // block around the parse in Prepare.
    CCommandLineFilter() : previous(wxLog::SetActiveTarget(this)) {}
    // Puts the replaced target back, so logging after the parse reaches the real log again.
    ~CCommandLineFilter() override { wxLog::SetActiveTarget(previous); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        // Only info-level messages starting with "command line: " are dropped; everything else
        // goes on to the replaced target, and with no replaced target nothing is written.
        if (previous && !(level == wxLOG_Message && msg.StartsWith("command line: ")))
            previous->LogRecord(level, msg, info);
    }

private:
    wxLog* previous;
};

} // namespace

// The first caller runs ask while holding the mutex; callers arriving meanwhile block on it and
// then get the stored answer. ask runs once per object, and a refusal is shared like any other
// answer.
int CStartAnswer::Get(const std::function<int()>& ask)
{
    // The units that come to Start while the person is asked wait here for
    // the same answer.
    std::lock_guard<std::mutex> lock(mutex);
    if (!asked)
    {
        answer = ask();
        asked = true;
    }
    return answer;
}

// The view writes to the same output and prompter and gets the --on-error policy; the unit's steps
// reach the view through unit.view.
CFlashSession::CFlashSession(const FlashOptions& options, CFlashOutput& output, CPrompter& prompter,
                             const wxString& program)
    : view(output, setup, prompter, options.onError), options(options), output(output), prompter(prompter),
      program(program)
{
    // Empty when --port was not given, which makes the detection search the ports.
    setup.found.portName = options.port;
    // detect --model: applied after the detection, which has then said
    // what the unit reports.
    setup.options.unattended = !prompter.CanAsk();
    // Buttons the steps press on the view come to OnButton, which answers only the network
    // module's Start.
    view.onButton = [this](const wxString& label) { OnButton(label); };
    view.startsByItself = options.yes;
    unit.view = &view;
}

// Made absolute against the working directory, so messages, events and the upgrade records all
// name the same full path.
wxString CFlashSession::SettingsPath() const
{
    wxFileName name(options.settingsFile);
    name.MakeAbsolute();
    return name.GetFullPath();
}

// The checks run in order and the first failure's status is returned; FLASH_OK means Run may
// start.
int CFlashSession::Prepare()
{
    const bool programs = options.command == FlashCommand::Update || options.command == FlashCommand::Program;
    // Refused only when --on-error ask was given explicitly; the default policy does not stop a
    // run without a terminal.
    if (programs && options.onErrorGiven && options.onError == OnError::Ask && !prompter.CanAsk())
    {
        output.Error(_("--on-error ask needs a terminal to ask at (give --on-error retry, skip or abort)."));
        return FLASH_COMMAND_LINE;
    }
    // What would stop the run only after the search for the unit is said
    // before it.
    if (options.command == FlashCommand::Update && !options.yes && !prompter.CanAsk())
    {
        output.Error(_("update asks before it programs, and there is no terminal to ask at: give --yes."));
        return FLASH_COMMAND_LINE;
    }
    if (options.command == FlashCommand::SettingsSave)
    {
        // The file is written beside itself and renamed over it: its folder
        // must take a new file even when the file is there.
        wxString problem = OutputFileProblem(SettingsPath());
        // SettingsSave writes path.part and renames it, so both names must be writable: the file
        // itself is checked first, then its .part beside it.
        if (problem.empty())
            problem = OutputFileProblem(SettingsPath() + ".part");
        if (!problem.empty())
        {
            output.Error(wxString::Format(_("settings save: %s."), problem));
            return FLASH_NOT_WRITTEN;
        }
    }
    if (options.command == FlashCommand::Program)
    {
        wxArrayString args;
        // The program path stands in the first place, as the parser expects the program name
        // before the options.
        args.Add(program);
        for (const wxString& arg : options.moduleArgs)
            args.Add(arg);
        // A wrong option makes the parser call this instead of its window;
        // a refused file has been reported (with the reader's reason) by then.
        bool wrong = false;
        // Reset to nullptr right after the parse, because the lambda refers to wrong, a local that
        // dies when Prepare returns.
        setup.showHelp = [&wrong] { wrong = true; };
        bool parsed;
        {
            // In its own block so the filter is removed as soon as the parse ends.
            CCommandLineFilter filter;
            parsed = setup.ParseCommandLine(args);
        }
        setup.showHelp = nullptr;
        // Only reports; whether the run stops is decided by parsed.
        if (wrong)
            output.Error(wxString::Format(_("program: the module options \"%s\" are not understood (see "
                                            "qwj2-flash program --help)."),
                                          ShellLine(options.moduleArgs)));
        if (!parsed)
            return FLASH_COMMAND_LINE;
        // Options that parse but name no module file to program leave nothing for the run to do.
        if (!setup.options.fromFiles)
        {
            output.Error(_("program needs at least one module option that programs a module, such as -mcu FILE (see "
                           "qwj2-flash program --help)."));
            return FLASH_COMMAND_LINE;
        }
        // --port wins; the port named among the module options is used only when --port was not
        // given.
        if (setup.found.portName.empty())
            setup.found.portName = setup.options.portOption;
        // Checked before the unit is sought, since the network module's step would otherwise stop
        // at Start with nobody to answer.
        if (setup.plan.selected[MODULE_VELMO] && !options.yes && !prompter.CanAsk())
        {
            output.Error(_("The network module's upgrade waits for Start: give --yes when there is no terminal to "
                           "press it at."));
            return FLASH_COMMAND_LINE;
        }
    }
    if (options.command == FlashCommand::SettingsRestore)
    {
        SettingsFileOrigin origin = SettingsFileOrigin::Program;
        // The file is read now, so a bad one is refused before any port is opened; RestoreSettings
        // takes the values from setup.settings.
        if (const qwj::Outcome loaded = LoadSettingsFile(SettingsPath(), setup.settings, &origin); !loaded)
        {
            output.Error(loaded.Reason());
            wxLogMessage("settings file refused: %s", loaded.Reason());
            return FLASH_COMMAND_LINE;
        }
        // Decides later whether the restore may mark an unfinished upgrade finished and which
        // message it shows.
        settingsByHand = origin == SettingsFileOrigin::Hand;
    }
    if (!options.traceFile.empty())
    {
        // A trace file that cannot be opened stops the run before any unit is touched.
        if (const qwj::Outcome opened = setup.OpenTrace(options.traceFile); !opened)
        {
            output.Error(opened.Reason());
            return FLASH_NOT_WRITTEN;
        }
    }
    return FLASH_OK;
}

int CFlashSession::Run()
{
    // None, Help and Version reach FLASH_COMMAND_LINE below, since they are answered before a
    // session exists.
    switch (options.command)
    {
    case FlashCommand::Detect:
        return Detect();
    case FlashCommand::Update:
        return Update();
    case FlashCommand::Program:
        return Program();
    case FlashCommand::SettingsSave:
        return SaveSettings();
    case FlashCommand::SettingsRestore:
        return RestoreSettings();
    case FlashCommand::Ports:
        return ListPorts(output);
    case FlashCommand::None:
    case FlashCommand::Help:
    case FlashCommand::Version: // answered before a session is made
        break;
    }
    return FLASH_COMMAND_LINE;
}

bool CFlashSession::FindUnit()
{
    // A step without a page: the detection runs on it.
    CUpgradeStep step;
    // The detection needs a step to run on; attaching it to the unit lets its progress and buttons
    // reach the view.
    unit.Attach(step);
    // Step -1 has no module, so the view shows it without a position in a plan.
    view.BeginStep(-1);
    const int target = CUnitDetection(step).Run();
    view.EndStep();
    // The model the unit itself reported, before detect --model.
    reportedModel = setup.found.unitBuild.model;
    if (target != STEP_NOT_FOUND)
    {
        // The channel learns model and serial so its line and later events carry them.
        output.SetUnit(setup.found.unitBuild.model, setup.found.unitSerial);
        return true;
    }
    // In a run over several ports a port without a unit is only logged and its channel line
    // removed, instead of a full not-found report.
    if (quietNotFound)
    {
        wxLogMessage("no unit on %s", setup.found.portName);
        output.Drop();
        return false;
    }
    ReportNotFound();
    return false;
}

// Gathers reasons from the probe report in a fixed order: ports that did not open, unknown models,
// units lost; then one hint that depends on how many ports opened.
void CFlashSession::ReportNotFound()
{
    const CProbeReport& probe = setup.found.probe;
    wxArrayString reasons;
    for (const CProbeReport::Entry& entry : probe.unopened)
        reasons.Add(UnopenedPortText(entry));
    for (const CProbeReport::Entry& entry : probe.unknownModels)
        reasons.Add(UnknownModelText(entry));
    for (const CProbeReport::Entry& entry : probe.lost)
        reasons.Add(LostUnitText(entry));
    // No port opened and none failed to open: there was no port at all, so the hint is to name
    // one.
    if (probe.opened == 0 && probe.unopened.empty())
        reasons.Add(_("This computer has no serial port to try (see qwj2-flash ports); name one with --port."));
    else if (probe.opened > 0)
        reasons.Add(_("Please double check the connection to the PC and the COM port selection.  Using the power "
                      "switch at the back of the unit, turn off the power, wait at least 5 seconds, turn the power "
                      "back on, and then wait at least another 5 seconds."));

    // Every port asked, so that the one the unit hangs on can be seen to be
    // missing from the list, or to be there and silent.
    wxArrayString tried = setup.found.portName.empty() ? ListSerialPorts(setup.portSource) : wxArrayString();
    // With --port given, only that port is listed as tried, not every serial port of the computer.
    if (!setup.found.portName.empty())
        tried.Add(setup.found.portName);
    CJsonArray triedArray;
    for (const wxString& port : tried)
        triedArray.Add(JsonString(port));

    // The model name is put in after translation, so translations carry a placeholder instead of
    // the name.
    wxString title = _("No <MODEL> was found.");
    title.Replace("<MODEL>", "QWJ2");
    if (!tried.empty())
        title += " " + wxString::Format(wxPLURAL("Port tried: %s.", "Ports tried: %s.", tried.size()), Joined(tried));
    // The title goes out as an error, each reason as an indented warning below it, and the same
    // data once as a notFound event.
    output.Error(title);
    CJsonArray array;
    for (const wxString& reason : reasons)
    {
        output.Warn("  " + reason);
        array.Add(JsonString(reason));
    }
    output.Event(
        CJsonObject().Add("event", "notFound").AddRaw("tried", triedArray.Text()).AddRaw("reasons", array.Text()));
}

void CFlashSession::ReportUnit(const ComponentRows& rows)
{
    // A local unit that hides the member of the same name for the rest of this method.
    const CBuildInfo& unit = setup.found.unitBuild;
    // Looked up once and used for both the JSON field and the warning at the end.
    const bool testBuild = AnyStandInBlocks();
    const bool normal = setup.found.unitMode == UNIT_NORMAL;
    // The footnote the star of a version points at, as the component page
    // has it.
    const wxString footnote =
        _("*To perform a Velmo/OSD upgrade you must have a Velmo USB stick image or the Velmo card must be connected "
          "to the Internet.");
    // Lines appear only when unitLines is set; the unit event is built and sent either way.
    const auto Line = [this](const wxString& text) {
        if (unitLines)
            output.Result(text);
    };
    CJsonObject event;
    // Every field of the unit event is filled whatever the mode, so a script can rely on their
    // names.
    event.Add("event", "unit").Add("port", setup.found.portName).Add("mode", ModeName(setup.found.unitMode));
    AddTexts(event, {{"model", unit.model},
                     {"reportedModel", reportedModel},
                     {"build", unit.build},
                     {"serial", setup.found.unitSerial}});
    // A unit held in its boot loader reports no word at all.
    AddText(event, "hardwareConfig",
            setup.found.unitMode == UNIT_BOOT_LOADER ? wxString() : wxString::Format("%08X", unit.hardwareConfig));
    // True when the unit reported its hardware, false when the detection guessed it.
    event.Add("hardwareReported", !setup.found.hardwareGuessed);
    CJsonObject hardware;
    AddTexts(hardware, {{"dspBoard", unit.GetSelectedOptionName(ROW_DSP_BOARD)},
                        {"videoBoard", unit.GetSelectedOptionName(ROW_VIDEO_BOARD)},
                        {"tuner", unit.GetSelectedOptionName(ROW_TUNER)}});
    event.AddRaw("hardware", hardware.Text());
    CJsonObject versions;
    AddTexts(versions, {{"main", unit.mainVersion},
                        {"dsp", unit.dspVersion},
                        {"video", unit.videoVersion},
                        {"videoMcu", unit.videoMcuVersion},
                        {"videoVxp", unit.videoVxpVersion},
                        {"velmo", unit.velmoVersion},
                        {"uart", unit.uartVersion}});
    event.AddRaw("versions", versions.Text());

    // The detection has said where it found the unit and in which mode.
    if (setup.found.unitMode == UNIT_BOOT_LOADER)
        Line(_("It is held in its main controller's boot loader, which reports no model, build or versions."));
    else if (setup.found.unitMode == UNIT_RECOVERY)
        Line(wxString::Format(_("Its recovery firmware reports the build %s and the hardware configuration "
                                "%08X, but no versions."),
                              Shown(unit.build), unit.hardwareConfig));
    else
    {
        // Normal mode only: recovery and boot loader reports lack the model and versions these
        // lines need.
        Line(wxString::Format(_("%s on %s, serial number %s"), unit.model, setup.found.portName,
                              Shown(setup.found.unitSerial)));
        // The option names are translated for the line but go untranslated into the event.
        Line(wxString::Format(_("Build %s: DSP board %s, video board %s, tuner %s; hardware configuration %08X"),
                              Shown(unit.build), wxGetTranslation(unit.GetSelectedOptionName(ROW_DSP_BOARD)),
                              wxGetTranslation(unit.GetSelectedOptionName(ROW_VIDEO_BOARD)),
                              wxGetTranslation(unit.GetSelectedOptionName(ROW_TUNER)), unit.hardwareConfig));
        // Follows the hardware line it qualifies, and like the other lines is left out when
        // unitLines is off.
        if (setup.found.hardwareGuessed && unitLines)
            output.Error(_("The unit did not report its build string or hardware word: the hardware above is a "
                           "guess."));
    }

    CJsonArray modules;
    bool starred = false;
    // The module table is only for a unit in normal mode; in the other modes the event carries an
    // empty modules array.
    if (normal)
    {
        // The header uses the same widths as the rows (12 and 16), so its words stand over their
        // columns.
        Line(wxString::Format("%-12s %-16s %s", _("Module"), _("On the unit"), _("In this program")));
        for (int module = 0; module < MODULE_COUNT; ++module)
        {
            const ComponentRow& row = rows[module];
            if (!row.shown)
                continue;
            Line(wxString::Format("%-12s %-16s %-16s %s", row.name, Shown(row.detected), Shown(row.latest),
                                  row.ticked ? _("out of date") : _("up to date")));
            // The value without the page's mark; the mark's meaning beside it.
            wxString latest = row.latest;
            // EndsWith strips a trailing star and reports it: "2.1*" leaves latest as "2.1" with
            // star true, while "2.1" stays as it is.
            const bool star = latest.EndsWith("*", &latest);
            starred = starred || star;
            CJsonObject entry;
            entry.Add("module", row.name);
            AddText(entry, "key", ModuleKey(module)).Add("index", module);
            AddText(entry, "detected", row.detected);
            AddText(entry, "latest", latest);
            // Mid(1) drops the footnote's leading star, so the note reads as a sentence.
            AddText(entry, "note", star ? footnote.Mid(1) : wxString());
            modules.Add(entry.Add("outOfDate", row.ticked));
        }
        // The UART is not among the component rows, so its own row is added whenever the unit
        // reports a version for it.
        if (!unit.uartVersion.empty())
            Line(wxString::Format("%-12s %-16s %-16s %s", _("UART"), unit.uartVersion, "-",
                                  _("programmed from a file only (program -uart FILE)")));
        // The footnote is shown only if some row's latest version carried the star.
        if (starred)
            Line(footnote);
    }
    // testBuild goes into the event whatever the mode.
    event.AddRaw("modules", modules.Text()).Add("testBuild", testBuild);
    output.Event(event);
    if (testBuild && unitLines)
        output.Warn(_("This is a TEST BUILD: its firmware images are stand-ins. Never program a real receiver "
                      "with it."));
}

int CFlashSession::Detect()
{
    // FindUnit has already reported a missing unit, or dropped its channel quietly.
    if (!FindUnit())
        return FLASH_NOT_FOUND;
    // The unit's own answer is kept beside the model asked for.
    if (!options.model.empty() && options.model != reportedModel && setup.found.unitBuild.SetModel(options.model))
    {
        wxLogMessage("forcing model %s", options.model);
        // A unit that reported no model, as in its boot loader, gets no warning, since there is
        // nothing to contradict.
        if (!reportedModel.empty())
            output.Error(wxString::Format(_("warning: the unit on %s reports itself as %s, not %s; it is shown as "
                                            "%s, as --model asks."),
                                          setup.found.portName, reportedModel, options.model, options.model));
    }
    // Unfinished upgrades are told but never offered: detect programs nothing.
    if (!setup.found.offers.empty())
        TellUnfinished(false);
    ConsiderComponents(setup);
    ReportUnit(GetComponentRows(setup));
    return FLASH_OK;
}

int CFlashSession::Update()
{
    // Each refusal below returns its own status before anything is programmed.
    if (!FindUnit())
        return FLASH_NOT_FOUND;
    // An upgrade an earlier run left unfinished comes first: the main
    // controller alone, then what else is out of date.
    bool finished = false;
    if (!setup.found.offers.empty())
    {
        // A status other than FLASH_OK from the offer ends the update without programming.
        if (const int status = TellUnfinished(true); status != FLASH_OK)
            return status;
        if (setup.plan.resume)
        {
            // Runs the engines for the resume plan only; the modules chosen for this run are
            // picked afterwards.
            RunEngines(false);
            // A unit still not in normal mode, or an upgrade not finished, stops here with what
            // was done.
            if (setup.found.unitMode != UNIT_NORMAL || !setup.finishedUpgrade)
                return Summary();
            // The resume's selection is cleared, so the choice below starts from nothing.
            for (bool& selected : setup.plan.selected)
                selected = false;
            finished = true;
        }
    }
    // Component rows are worked out after any resume, so they show the unit as it is now.
    const ComponentDecision decision = ConsiderComponents(setup);
    const ComponentRows rows = GetComponentRows(setup);
    ReportUnit(rows);

    // The wizard's hardware page is where a person says what a unit cannot.
    if (setup.found.unitMode == UNIT_BOOT_LOADER)
    {
        output.Error(_("A unit held in its boot loader reports neither its model nor its boards, so update cannot "
                       "choose its firmware: recover it with the wizard, or with program -mcu FILE."));
        return FLASH_CANNOT_UPDATE;
    }
    if (setup.found.unitMode == UNIT_NORMAL && setup.found.hardwareGuessed)
    {
        output.Error(_("The unit did not report its hardware, so update cannot choose its firmware: use the wizard, "
                       "where you can choose the boards fitted."));
        return FLASH_CANNOT_UPDATE;
    }
    if (decision == ComponentDecision::NoMainImage)
    {
        output.Error(wxString::Format(_("This program carries no main firmware for the build %s."),
                                      setup.plan.targetBuild.build));
        return FLASH_CANNOT_UPDATE;
    }

    wxArrayString plan;
    // In recovery only the main controller is selected, whatever --modules says.
    if (setup.found.unitMode == UNIT_RECOVERY)
        setup.plan.selected[MODULE_MAIN] = true; // the step runs for a recovery in any case
    else if (!options.modules.empty())
    {
        for (const wxString& name : options.modules)
        {
            const int module = ModuleFromName(name);
            if (!rows[module].shown)
            {
                output.Error(wxString::Format(_("--modules: this unit has no \"%s\" module."), name));
                return FLASH_COMMAND_LINE;
            }
            // Just finished and current: programming it again would only
            // put the unit through a second upgrade.
            if (finished && module == MODULE_MAIN && !rows[module].ticked)
            {
                wxLogMessage("the main controller is current after finishing the earlier upgrade: not programmed "
                             "again");
                output.Say(_("The main controller was brought up to date by finishing the earlier upgrade: it is "
                             "not programmed again."));
                continue;
            }
            setup.plan.selected[module] = true;
        }
    }
    else
        for (int module = 0; module < MODULE_COUNT; ++module)
            setup.plan.selected[module] = rows[module].ticked;
    // Built from the selection alone, so it also shows a recovery's main controller.
    for (int module = 0; module < MODULE_COUNT; ++module)
        if (setup.plan.selected[module])
            plan.Add(setup.plan.targetBuild.GetModuleName(module));

    // After a resume, an empty plan still ends with a summary, since the resume programmed
    // modules.
    if (plan.empty() && finished)
    {
        output.Result(_("Nothing else is out of date."));
        return Summary();
    }
    if (plan.empty())
    {
        wxLogMessage("summary: no modules were selected");
        output.Result(_("Nothing is out of date."));
        // The same summary event Summary sends, with no results and zero bytes, so a script sees a
        // summary whichever way the run ends.
        output.Event(CJsonObject()
                         .Add("event", "summary")
                         .Add("status", FLASH_OK)
                         .AddRaw("results", "[]")
                         .Add("bytes", 0)
                         .AddNull("again"));
        return FLASH_OK;
    }
    wxLogMessage("modules to program: %s", Joined(plan));

    // Each answer but the first choice (Yes) counts as declined.
    if (!options.yes)
    {
        // Prepare has made sure there is a terminal to ask at.
        const int chosen = prompter.Choose(
            wxString::Format(_("Program %s now? Keep the unit switched on and connected until the end."), Joined(plan)),
            {{"y", _("Yes")}, {"n", _("No")}});
        if (chosen != 0)
        {
            wxLogMessage("update declined");
            // A declined update after a finished resume still reports what the resume did.
            if (finished)
            {
                output.Result(_("The earlier upgrade was finished; nothing else was programmed."));
                return Summary();
            }
            output.Result(_("Nothing was programmed."));
            return FLASH_CANCELLED;
        }
    }
    // The question said so already.
    RunEngines(!options.yes);
    return Summary();
}

int CFlashSession::Program()
{
    // Warned before the search, so it is seen even when no unit is found.
    if (AnyStandInBlocks())
        output.Warn(_("This is a TEST BUILD: never program a real receiver with it."));
    if (!FindUnit())
        return FLASH_NOT_FOUND;
    if (!setup.found.offers.empty())
    {
        // As in Update: the offer of an unfinished upgrade comes before anything is programmed.
        if (const int status = TellUnfinished(true); status != FLASH_OK)
            return status;
    }
    // What the component step leaves for a run from files: the target's
    // versions and images for the boards the options name.
    ConsiderComponents(setup);
    // The detection has said where it found the unit.
    if (setup.found.unitMode != UNIT_NORMAL)
        output.Say(_("Its main controller is recovered first."));
    else
        output.Say(wxString::Format(_("Main firmware %s."), Shown(setup.found.unitBuild.mainVersion)));
    RunEngines(false);
    return Summary();
}

void CFlashSession::RunEngines(bool toldToKeepOn)
{
    // The plan is the ordered list of module indices the runner will program; it positions each
    // step as "n of m".
    const CStepRunner runner(StepTable(), unit);
    const std::vector<int> plan = runner.ModulePlan();
    // Said once, before the first engine step, and only when a module is to be programmed.
    if (!toldToKeepOn && !plan.empty())
        output.Say(_("Keep the unit switched on and connected until the end."));
    for (int index = 0; index < runner.Count(); ++index)
    {
        // Only engine rows run here; a row without a step, or whose step is not needed, is passed
        // over.
        if (!runner.Row(index).IsEngine())
            continue;
        std::unique_ptr<CUpgradeStep> step = runner.Make(index);
        if (!step)
            continue;
        if (!step->IsNeeded())
            continue;

        // Set only while the step runs, so OnButton reaches this step and no other.
        currentStep = step.get();
        const int module = step->Module();
        const auto at = std::find(plan.begin(), plan.end(), module);
        // A step outside the plan gets position 0 of 0 and an again command for its own module.
        // For plan {2, 5, 7} and module 5, the view shows 2 of 3 with an again command for modules
        // 5 and 7, the rest of the plan.
        if (at == plan.end())
            view.BeginStep(module, 0, 0, AgainCommand({module}));
        else
            view.BeginStep(module, int(at - plan.begin()) + 1, int(plan.size()),
                           AgainCommand(std::vector<int>(at, plan.end())));
        const int target = runner.RunHere(*step);
        view.EndStep();
        currentStep = nullptr;

        // STEP_FINISHED ends the pass: no later step runs.
        if (target == STEP_FINISHED)
            return; // terminated, or a recovery that ends the pass
        if (target == STEP_DETECT)
        {
            // The hardware configuration changed: the unit reports it anew
            // before the other modules are programmed.
            if (!FindUnit())
                return;
            ConsiderComponents(setup);
        }
    }
}

int CFlashSession::TellUnfinished(bool offer)
{
    // A unit that shows no serial number is shown every unit's unfinished
    // upgrade; none is its until the person (or --finish) says which.
    if (setup.found.unfinishedByPort && !options.finishJournal.empty() && !ChooseOffer(setup, options.finishJournal))
        output.Warn(
            wxString::Format(_("--finish: %s is no unfinished upgrade of this computer's."), options.finishJournal));
    // The text of the offers, one Say per non-empty line.
    for (const wxString& line : wxSplit(UnfinishedText(setup), '\n', '\0'))
        if (!line.empty())
            output.Say(line);
    // One event per offered journal; left is filled only for the journal chosen as this unit's.
    for (const CJournal& journal : setup.found.offers)
    {
        CJsonArray left;
        if (setup.found.unfinished && setup.found.unfinished->path == journal.path)
            for (const wxString& item : WhatIsLeft(setup))
                left.Add(JsonString(item));
        CJsonObject event;
        event.Add("event", "unfinished").Add("journal", journal.path);
        AddTexts(event, {{"settingsFile", journal.settingsFile},
                         {"serial", journal.serial},
                         {"model", journal.model},
                         {"port", journal.port},
                         {"started", journal.started.IsValid() ? journal.started.FormatISOCombined('T') : wxString()},
                         {"reached", journal.LastStep()}});
        event.AddRaw("left", left.Text())
            .Add("matchedBy", setup.found.unfinishedByPort ? "choice" : "serial")
            .Add("canFinish", setup.found.unfinishedByPort || CanFinishHere(setup));
        output.Event(event);
    }
    // Detect and SaveSettings only tell: nothing is chosen or left.
    if (!offer)
        return FLASH_OK;

    // Leaving an upgrade is not a failure: the journal is marked left and FLASH_OK lets the
    // command go on.
    const auto leave = [this](const wxString& why) {
        LeaveForNextTime(setup);
        wxLogMessage("unfinished upgrade left: %s", why);
        output.Warn(wxString::Format(_("The earlier upgrade is left for the next time: %s"), why));
        output.Event(CJsonObject().Add("event", "resume").Add("finish", false).Add("by", why));
        return FLASH_OK;
    };
    // A -fast run writes no settings back, so the resume is never started.
    if (RunEndsByItself(setup))
        return leave(_("-fast writes no user settings back"));

    wxString how;
    // No serial number matched a journal, and none was chosen with --finish: only a person at a
    // terminal may pick one.
    if (setup.found.unfinishedByPort && !setup.found.unfinished)
    {
        // Never guessed: --yes alone does not choose another unit's.
        if (!prompter.CanAsk() || options.yes)
            return leave(_("the unit shows no serial number, so which upgrade was its is not known; give --finish "
                           "JOURNAL to finish one"));
        std::vector<CPrompter::Choice> choices;
        for (size_t i = 0; i < setup.found.offers.size(); ++i)
            choices.push_back({wxString::Format("%zu", i + 1), OfferLine(setup.found.offers[i])});
        choices.push_back({"n", _("None: leave them for the next time")});
        const int chosen = prompter.Choose(_("Which of them was this unit's?"), choices);
        // Index offers.size() is the "n" choice; a negative index means no choice was made; both
        // leave the offers.
        if (chosen < 0 || static_cast<size_t>(chosen) >= setup.found.offers.size())
            return leave(_("the person at the terminal chose none"));
        ChooseOffer(setup, static_cast<size_t>(chosen));
        how = _("the person at the terminal");
    }
    // Returns FLASH_OK without marking the upgrade left.
    if (!CanFinishHere(setup))
        return FLASH_OK;
    if (how.empty())
    {
        // The journal is compared by absolute path, so a relative --finish still matches.
        if (!options.finishJournal.empty() &&
            setup.found.unfinished->path == wxFileName(options.finishJournal).GetAbsolutePath())
            how = _("--finish");
        else if (options.yes)
            how = _("--yes");
        else if (!prompter.CanAsk())
            return leave(_("there is no terminal to ask whether to finish it (--yes finishes it)"));
        else if (prompter.Choose(_("Finish it now?"),
                                 {{"y", _("Yes: finish it now")}, {"n", _("No: leave it for the next time")}}) != 0)
            return leave(_("the person at the terminal chose to leave it"));
        else
            how = _("the person at the terminal");
    }
    output.Event(CJsonObject().Add("event", "resume").Add("finish", true).Add("by", how));
    // When finishing cannot be set up the resume is switched off, so Update does not run it, and
    // the run goes on.
    if (const qwj::Outcome chosen = ChooseToFinish(setup); !chosen)
    {
        // Nothing else waits on it: the run goes on, and says the way out.
        setup.plan.resume = false;
        output.Error(chosen.Reason());
        output.Warn(wxString::Format(_("The earlier upgrade cannot be finished, and is left as it is. To forget it, "
                                       "set its journal aside (rename or delete %s)."),
                                     setup.found.unfinished->path));
        return FLASH_OK;
    }
    // The hardware cannot be chosen without a person, unless --finish named the journal.
    if (HardwareToChoose(setup) && options.finishJournal.empty())
    {
        output.Error(_("The unit cannot say which hardware it has: finish the upgrade with the wizard, where you "
                       "choose the hardware, or with program -mcu FILE, or name its journal with --finish."));
        return FLASH_CANNOT_UPDATE;
    }
    return FLASH_OK;
}

void CFlashSession::OnButton(const wxString& label)
{
    // Only the network module's Start waits for a person; its Cancel is left
    // alone (Ctrl+C ends the run instead).
    auto* velmo = dynamic_cast<CUpgradeVelmoStep*>(currentStep);
    // Compared with the translated label, as the view passes it.
    if (!velmo || label != _("Start"))
        return;
    // The step's page text says what to get ready and to press Start.
    output.Event(CJsonObject()
                     .Add("event", "startQuestion")
                     .Add("module", setup.plan.targetBuild.GetModuleName(MODULE_VELMO))
                     .Add("text", view.Status()));
    wxString how = _("--yes");
    if (!options.yes)
    {
        const auto ask = [this] {
            // With an answer shared between units, the question says it holds for every unit.
            const wxString text = startAnswer ? _("For every unit: ") + view.Status() : view.Status();
            return prompter.Choose(text, {{"s", _("Start (or Enter)")}});
        };
        // With a shared answer the first unit asks and the others wait for it in Get.
        const int chosen = startAnswer ? startAnswer->Get(ask) : ask();
        if (chosen != 0)
        {
            // Not pressing Start ends the whole run; the step is left waiting.
            prompter.EndRun("the network module's upgrade was not started");
            return;
        }
        how = _("the person at the terminal");
    }
    wxLogMessage("Velmo/OSD start pressed");
    output.Event(CJsonObject()
                     .Add("event", "start")
                     .Add("module", setup.plan.targetBuild.GetModuleName(MODULE_VELMO))
                     .Add("by", how));
    velmo->PressStart();
}

// Reports every module that was selected or has a result, names the failed ones with a command to
// try them again, and returns the run's exit status.
int CFlashSession::Summary()
{
    bool allOk = true;
    CJsonArray results;
    std::vector<int> again;
    wxArrayString againNames;
    output.Result(_("Summary of results:"));
    for (int module = 0; module < MODULE_COUNT; ++module)
    {
        const ModuleResult outcome = setup.results[module];
        // A module neither selected nor given a result is left out of the summary.
        if (!setup.plan.selected[module] && outcome == ModuleResult::None)
            continue;
        const wxString name = setup.plan.targetBuild.GetModuleName(module);
        const wxString result = ResultText(outcome);
        if (outcome != ModuleResult::None)
            wxLogMessage("result %s: %s", name, result);
        // Any module not counted as programmed makes allOk false and goes into the again list.
        const bool ok = Programmed(outcome);
        allOk = allOk && ok;
        // Beside the result, the log line that said what failed.
        const wxString& cause = setup.causes[module];
        // Name padded to 12: a line reads "  <name> <result>", and " - <cause>" follows when a
        // cause was logged.
        wxString line = wxString::Format("  %-12s %s", name,
                                         outcome == ModuleResult::None ? wxString(_("not programmed")) : result);
        // A programmed module has a cause only when something after it
        // failed (settings the unit did not keep).
        if (!cause.empty())
            line += " - " + cause;
        output.Result(line);
        CJsonObject entry;
        entry.Add("module", name);
        AddText(entry, "result", result);
        AddText(entry, "cause", cause);
        results.Add(entry);
        if (!ok)
        {
            again.push_back(module);
            againNames.Add(name);
        }
    }
    // No again command for a unit not in normal mode: it must be recovered first.
    const wxString againCommand =
        again.empty() || setup.found.unitMode != UNIT_NORMAL ? wxString() : AgainCommand(again);
    if (!againCommand.empty())
        output.Result(wxString::Format(_("To program %s again: %s"), Joined(againNames), againCommand));
    if (setup.found.unitMode != UNIT_NORMAL)
        output.Result(setup.mainLoaded ? _("Main firmware recovered successfully.  Please restart the process to load "
                                           "firmware for the other modules.")
                                       : _("A problem was encountered while attempting to recover the unit."));
    if (const wxString finished = FinishedText(setup); !finished.empty())
        output.Result(finished);
    // Settings not written back are named with the command that does it.
    const bool settingsLeft = !setup.settingsBackup.empty() && !setup.settingsRestored;
    if (settingsLeft)
    {
        if (!setup.settings.Verified())
            output.Error(setup.settings.NotKeptText());
        output.Error(SettingsLeftText(setup.settingsBackup));
        output.Event(NotKept(CJsonObject()
                                 .Add("event", "settingsLeft")
                                 .Add("file", setup.settingsBackup)
                                 .Add("command", RestoreCommand(setup.settingsBackup)),
                             setup.settings));
    }
    if (!setup.journalNotWritten.empty())
    {
        output.Error(wxString::Format(_("The upgrade's journal could not be written (%s): the next run cannot tell "
                                        "how far this one got. Make the settings folder writable and check the "
                                        "unit's settings."),
                                      setup.journalNotWritten));
        output.Event(CJsonObject().Add("event", "journalNotWritten").Add("reason", setup.journalNotWritten));
    }
    // A settings file or journal that could not be written: the file is
    // what needs seeing to.
    const int status = setup.settingsNotSaved || !setup.journalNotWritten.empty() ? FLASH_NOT_WRITTEN
                       : allOk && !settingsLeft                                   ? FLASH_OK
                                                                                  : FLASH_MODULE_FAILED;
    wxLogMessage("summary: %s", allOk ? "every module programmed" : "a module failed or was skipped");
    CJsonObject summary;
    summary.Add("event", "summary")
        .Add("status", status)
        .AddRaw("results", results.Text())
        .Add("bytes", view.BytesMoved());
    AddText(summary, "again", againCommand);
    output.Event(summary);
    return status;
}

// Builds a command line that repeats the work for these modules on the same port, or an empty
// string when no module has a key.
wxString CFlashSession::AgainCommand(const std::vector<int>& modules) const
{
    // The port is added only when it is known, quoted as a shell word.
    const wxString port = setup.found.portName.empty() ? wxString() : " --port " + ShellWord(setup.found.portName);
    // The files of a program run are programmed again by the same options.
    if (options.command == FlashCommand::Program)
    {
        wxString words;
        for (const wxString& arg : options.moduleArgs)
            words += " " + ShellWord(arg);
        // A program run is repeated with all its module options, whichever modules are asked for.
        return "qwj2-flash program" + words + port;
    }
    // Listed modules are programmed whatever version the unit reports: a
    // module stopped half way may already report the new one.
    wxArrayString keys;
    // Modules with no key are skipped and a key is listed once even when several modules share it.
    for (int module : modules)
        if (const wxString key = ModuleKey(module); !key.empty() && keys.Index(key) == wxNOT_FOUND)
            keys.Add(key);
    if (keys.empty())
        return wxString();
    // The result reads "qwj2-flash update --port PORT --modules KEY1,KEY2".
    return "qwj2-flash update" + port + " --modules " + wxJoin(keys, ',', wxT('\0'));
}

bool CFlashSession::UnitHasSettings()
{
    // Only a unit in normal mode has user settings; otherwise an error names the port and false is
    // returned.
    if (setup.found.unitMode == UNIT_NORMAL)
        return true;
    output.Error(wxString::Format(_("The unit on %s is in recovery mode or in its boot loader: it has no user "
                                    "settings to read or write until its main firmware is programmed."),
                                  setup.found.portName));
    return false;
}

int CFlashSession::SaveSettings()
{
    if (!FindUnit())
        return FLASH_NOT_FOUND;
    // The unit may hold factory settings now: the file of the earlier run
    // is the one with the person's.
    if (!setup.found.offers.empty())
        TellUnfinished(false);
    if (!UnitHasSettings())
        return FLASH_CANNOT_UPDATE;
    view.BeginStep(-1);
    view.SetStatus(_("Reading user settings..."));
    // Read over the unit's port, with the main version and DSP board to choose how.
    const qwj::Outcome read = setup.settings.RetrieveChecked(
        *setup.port, setup.found.unitBuild.mainVersion, setup.found.unitBuild.dspBoardIndex, setup.options.logSettings);
    view.EndStep();
    if (!read)
    {
        wxLogMessage("the user settings could not be read: %s", read.Reason());
        output.Error(wxString::Format(_("The user settings of the unit on %s could not be read: %s. Nothing was "
                                        "saved."),
                                      setup.found.portName, read.Reason()));
        return FLASH_MODULE_FAILED;
    }
    // Defaults in every setting and not one other line: nothing came back,
    // and a file of defaults would pass for the user's settings.
    const CUnitSettings defaults;
    // A result that differs in nothing from a fresh CUnitSettings is taken as no answer, and
    // nothing is saved.
    if (setup.settings.extras.empty() && setup.settings.values == defaults.values)
    {
        wxLogMessage("no user settings received");
        output.Error(wxString::Format(_("The unit on %s did not answer the settings queries: nothing was saved."),
                                      setup.found.portName));
        return FLASH_NOT_FOUND;
    }

    const wxString path = SettingsPath();
    // The header carries model, serial and main version, so the file says which unit and firmware
    // it came from.
    const SettingsFileHeader header{setup.found.unitBuild.model, setup.found.unitSerial,
                                    setup.found.unitBuild.mainVersion};
    if (const qwj::Outcome saved = SaveSettingsFile(setup.settings, header, path); !saved)
    {
        wxLogMessage("user settings not saved: %s", saved.Reason());
        output.Error(saved.Reason());
        return FLASH_NOT_WRITTEN;
    }
    wxLogMessage("user settings saved to %s", path);
    output.Result(wxString::Format(_("Saved %zu user settings of %s %s to %s"), setup.settings.values.size(),
                                   setup.found.unitBuild.model, Shown(setup.found.unitSerial), path));
    output.Event(CJsonObject()
                     .Add("event", "settingsSaved")
                     .Add("file", path)
                     .Add("settings", static_cast<long long>(setup.settings.values.size())));
    return FLASH_OK;
}

int CFlashSession::RestoreSettings()
{
    // Read (and refused if need be) by Prepare, before the unit was sought.
    const CUnitSettings::Map restored = setup.settings.values;
    if (!FindUnit())
        return FLASH_NOT_FOUND;
    if (!UnitHasSettings())
        return FLASH_CANNOT_UPDATE;
    // The detection starts a fresh pass, which clears the record's settings.
    setup.settings.values = restored;
    setup.settings.extras.clear();
    // A hand-written file sets only the settings it names; the message says the unit's others are
    // left as they are.
    if (settingsByHand)
    {
        wxLogMessage("settings file written by hand: %zu settings, the others left alone", restored.size());
        output.Result(wxString::Format(wxPLURAL("%zu setting from a file written by hand; the unit's other settings "
                                                "are left as they are",
                                                "%zu settings from a file written by hand; the unit's other "
                                                "settings are left as they are",
                                                restored.size()),
                                       restored.size()));
    }
    view.BeginStep(-1);
    view.SetStatus(_("Restoring user settings..."));
    // Returns how many settings the unit confirmed; percent goes to the view's progress line.
    const size_t confirmed = setup.settings.RestoreVerified(
        *setup.port, [this](int percent) { view.SetProgress(percent, 0); }, setup.options.logSettings,
        setup.found.unitBuild.mainVersion, setup.found.unitBuild.dspBoardIndex);
    view.EndStep();
    // A port lost during the restore is reported as a lost unit, with the line's reason.
    if (setup.port->IsGone())
        output.Error(LostUnitText({setup.found.portName, setup.port->Line().Reason(), 0}));
    // What the unit echoed and reads back is what it took; anything less is
    // a failure, and the count says how far the restore got.
    if (!setup.settings.Verified())
        output.Error(setup.settings.NotKeptText());
    // Whole only when every setting of the file was confirmed and the read back found them kept: a
    // file of 40 with 37 confirmed adds ": 3 of the 40 settings...".
    const bool whole = confirmed == restored.size() && setup.settings.Verified();
    wxString said = wxString::Format(_("Restored %zu user settings from %s to %s %s"), confirmed, SettingsPath(),
                                     setup.found.unitBuild.model, Shown(setup.found.unitSerial));
    if (!whole)
        said += wxString::Format(_(": %zu of the %zu settings in the file were not confirmed by the unit"),
                                 restored.size() - confirmed, restored.size());
    if (whole)
        output.Result(said);
    else
        output.Error(said);
    // The file an unfinished upgrade left: a unit that took it all back is
    // running, and nothing of that upgrade is left to do. A file a person
    // wrote is never the whole of it.
    if (whole && !settingsByHand)
        CUpgradeRecords(wxFileName(SettingsPath()).GetPath()).FinishedBy(SettingsPath());
    output.Event(NotKept(CJsonObject()
                             .Add("event", "settingsRestored")
                             .Add("file", SettingsPath())
                             .Add("settings", static_cast<long long>(confirmed))
                             .Add("sent", static_cast<long long>(restored.size()))
                             .Add("writtenByHand", settingsByHand),
                         setup.settings));
    // Anything short of whole is FLASH_MODULE_FAILED, even when the unit took most settings.
    return whole ? FLASH_OK : FLASH_MODULE_FAILED;
}
