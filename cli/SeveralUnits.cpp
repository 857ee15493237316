/*
 * Serves several units at once, one CFlashSession for each distinct port. RunSeveralUnits first
 * makes the port list, then readies every session on the calling thread, and stops all of them
 * when any Prepare fails. It then runs each session on its own thread under the console's Run, and
 * finally builds a summary table and one combined exit status. Each unit has its own output
 * channel, a prompter that puts the port before its questions, and a log that puts the port before
 * its lines. All units share one CStartAnswer and one CLogGate, and the main thread shuts that
 * gate when the run is ended.
 */
#include "cli/SeveralUnits.h"

#include "cli/Console.h"
#include "cli/FlashOutput.h"
#include "cli/FlashSession.h"
#include "cli/PortInfo.h"
#include "core/PortList.h"
#include "core/Selection.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Shut when the run is ended on the main thread: the units' lines stop
// there, so that the end's lines are the log's last.
class CLogGate
{
public:
    // Writes with pass unless the gate is shut.
    void Pass(const std::function<void()>& pass)
    {
        // The lock is held while the line is written, so Shut waits for a line already being
        // written, and once Shut returns no further unit line gets through.
        std::lock_guard<std::mutex> lock(mutex);
        if (!shut)
            pass();
    }
    void Shut()
    {
        std::lock_guard<std::mutex> lock(mutex);
        shut = true;
    }

private:
    std::mutex mutex;
    bool shut = false;
};

// A unit's log lines, marked with its port, into the run's log. They are
// written from the unit's worker as they come, not held for the main thread.
class CPortLog : public wxLog
{
public:
    CPortLog(wxLog* target, const wxString& port, CLogGate& gate)
        : target(target), prefix(UnitLogPrefix(port)), gate(gate)
    {}

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        // When there was no active log target at construction, the unit's lines are dropped.
        if (target)
            gate.Pass([&] { target->LogRecord(level, prefix + msg, info); });
    }

private:
    wxLog* const target;
    const wxString prefix;
    CLogGate& gate;
};

// A unit's questions, named by its port, asked by the run's console one at
// a time.
class CUnitPrompter : public CPrompter
{
public:
    CUnitPrompter(CPrompter& console, const wxString& port) : console(console), port(port) {}
    bool CanAsk() const override { return console.CanAsk(); }
    int Choose(const wxString& text, const std::vector<Choice>& choices) override
    {
        // A question from port /dev/ttyUSB0 reads, for example, "/dev/ttyUSB0: " followed by the
        // text, so the person knows which unit is asking.
        return console.Choose(port + ": " + text, choices);
    }
    void EndRun(const wxString& why) override { console.EndRun(port + ": " + why); }

private:
    CPrompter& console;
    const wxString port;
};

// Everything of one unit's run; it stays in place while its worker runs.
struct UnitRun
{
    // Members are built in the order they are declared. The session is declared after the channel,
    // the prompter and the log, which it takes by reference, so they already exist when it is
    // built.
    UnitRun(const FlashOptions& options, CFlashOutput& output, CPrompter& console, const wxString& program,
            const wxString& port, wxLog* processLog, CLogGate& gate)
        : channel(output, port), prompter(console, port), log(processLog, port, gate),
          session(options, channel, prompter, program)
    {
        session.setup.found.portName = port;
        // Points this unit at its CPortLog, so the lines it logs carry its port prefix.
        session.unit.log = &log;
    }

    CFlashOutput channel;
    CUnitPrompter prompter;
    CPortLog log;
    CFlashSession session;
    // Stays FLASH_NOT_FOUND until this unit's worker stores the result of Run.
    int status = FLASH_NOT_FOUND;
};

wxString Dash(const wxString& text)
{
    return text.empty() ? wxString("-") : text;
}

// A module's result as the summary words it.
wxString ResultWords(const CUpgradeSetup& setup, int module)
{
    // A module with no result is shown as "not programmed" rather than the text ResultText gives.
    return setup.results[module] == ModuleResult::None ? wxString(_("not programmed"))
                                                       : ResultText(setup.results[module]);
}

// The modules a unit's summary lists: those asked for and those that left
// a result.
wxString ResultsText(const CUpgradeSetup& setup)
{
    wxString text;
    // A module appears when it was selected or when it left a result, so a module that was never
    // asked for but has a result is still listed.
    for (int module = 0; module < MODULE_COUNT; ++module)
        if (setup.plan.selected[module] || setup.results[module] != ModuleResult::None)
            text += (text.empty() ? "" : "; ") + setup.plan.targetBuild.GetModuleName(module) + ": " +
                    ResultWords(setup, module);
    return text.empty() ? wxString(_("nothing out of date")) : text;
}

// The modules detect finds out of date.
wxString OutOfDateText(const CUpgradeSetup& setup)
{
    // A unit that is not in normal mode gets no out-of-date list from the component rows.
    if (setup.found.unitMode != UNIT_NORMAL)
        return _("(not in normal mode)");
    wxArrayString names;
    for (const ComponentRow& row : GetComponentRows(setup))
        if (row.shown && row.ticked)
            names.Add(row.name);
    return names.empty() ? wxString(_("none")) : wxJoin(names, ',', wxT('\0'));
}

const char* ModeWord(int mode)
{
    // Any mode value other than boot loader or recovery reads as "normal".
    return mode == UNIT_BOOT_LOADER ? "boot loader" : mode == UNIT_RECOVERY ? "recovery" : "normal";
}

void ReportNoneFound(CFlashOutput& output, const wxArrayString& tried)
{
    CJsonArray triedArray;
    for (const wxString& port : tried)
        triedArray.Add(JsonString(port));
    CJsonArray reasons;
    wxString title = _("No <MODEL> was found.");
    title.Replace("<MODEL>", "QWJ2");
    wxString reason;
    // Two cases: no port to try at all, or ports that were tried without finding a unit, which
    // adds the list of ports and the power-cycle advice.
    if (tried.empty())
        reason = _("This computer has no serial port to try (see qwj2-flash ports); name one with --port.");
    else
    {
        title += " " + wxString::Format(wxPLURAL("Port tried: %s.", "Ports tried: %s.", tried.size()),
                                        wxJoin(tried, ',', wxT('\0')));
        reason = _("Please double check the connections to the PC.  Using the power switch at the back of each "
                   "unit, turn off the power, wait at least 5 seconds, turn the power back on, and then wait at "
                   "least another 5 seconds.");
    }
    output.Error(title);
    output.Warn("  " + reason);
    // The reasons array always holds exactly one entry, the same text as the warning line.
    reasons.Add(JsonString(reason));
    output.Event(
        CJsonObject().Add("event", "notFound").AddRaw("tried", triedArray.Text()).AddRaw("reasons", reasons.Text()));
}

} // namespace

wxString UnitLogPrefix(const wxString& port)
{
    return "[" + port + "] ";
}

wxArrayString PortsForAll(const wxString& extra)
{
    // QWJ2_FLASH_PORTS is split at colons, and a name is added only when it is not empty and not
    // already listed. For example, "/dev/ttyX::/dev/ttyX" adds /dev/ttyX once.
    wxArrayString ports = ListSerialPorts();
    for (const wxString& port : wxSplit(extra, ':', '\0'))
        if (!port.empty() && ports.Index(port) == wxNOT_FOUND)
            ports.Add(port);
    return ports;
}

// A module failure outranks everything else; otherwise the first status that is not OK wins. With
// {NOT_FOUND, OK, MODULE_FAILED} and countMissing false, the result is MODULE_FAILED. With {OK,
// NOT_FOUND}, the result is NOT_FOUND when countMissing is true and OK when it is false. When
// nothing is counted as found, the result is NOT_FOUND.
int CombinedStatus(const std::vector<int>& statuses, bool countMissing)
{
    bool found = false;
    bool failed = false;
    int first = FLASH_OK;
    for (int status : statuses)
    {
        if (status == FLASH_NOT_FOUND && !countMissing)
            continue;
        found = found || status != FLASH_NOT_FOUND;
        failed = failed || status == FLASH_MODULE_FAILED;
        if (first == FLASH_OK)
            first = status;
    }
    if (!found)
        return FLASH_NOT_FOUND;
    return failed ? FLASH_MODULE_FAILED : first;
}

int RunSeveralUnits(const FlashOptions& options, CFlashOutput& output, CConsole& console, const wxString& program,
                    const std::function<void(CUpgradeSetup& setup)>& prepare)
{
    wxString extra;
    wxGetEnv("QWJ2_FLASH_PORTS", &extra);
    // One device named twice (a by-id link and its ttyUSB name) is one unit.
    std::vector<std::pair<wxString, wxString>> same;
    // With --all, the ports are those listed plus the ones from the environment; otherwise they
    // are the ports named. Either way, names for the same device are reduced to one.
    const wxArrayString ports = DistinctPorts(options.all ? PortsForAll(extra) : options.ports, &same);
    for (const auto& [name, first] : same)
    {
        wxLogMessage("%s is the same device as %s: one session", name, first);
        // With --all the duplicate is only logged; a person who named both ports is told on the
        // output.
        if (!options.all)
            output.Say(wxString::Format(_("%s is the same port as %s: its unit is served once."), name, first));
    }
    wxLogMessage("%zu ports, one session each: %s", ports.size(), wxJoin(ports, ' ', wxT('\0')));
    // With no ports, the function returns before any session is made.
    if (ports.empty())
    {
        ReportNoneFound(output, ports);
        return FLASH_NOT_FOUND;
    }

    // The units' sessions, readied on this thread; a problem that stops one
    // (the command line, a file) stops them all, and is said once.
    CStartAnswer start;
    CLogGate gate;
    std::vector<std::unique_ptr<UnitRun>> units;
    for (const wxString& port : ports)
    {
        units.push_back(
            std::make_unique<UnitRun>(options, output, console, program, port, wxLog::GetActiveTarget(), gate));
        CFlashSession& session = units.back()->session;
        // With --all, a port without a unit is expected, so that session does not report its own
        // not-found.
        session.quietNotFound = options.all;
        session.unitLines = false;
        session.startAnswer = &start;
        prepare(session.setup);
        // Set again after prepare, so the session keeps this port whatever prepare left in its
        // setup.
        session.setup.found.portName = port;
        // The first Prepare that fails returns its status at once, and no unit runs.
        if (const int status = session.Prepare(); status != FLASH_OK)
            return status;
    }

    std::vector<CFlashView*> views;
    for (auto& unit : units)
        views.push_back(&unit->session.view);
    // The console's worker starts one worker per unit and waits for them
    // all; a unit that fails or stops waits for no other.
    console.silenceWorkers = [&gate] { gate.Shut(); };
    console.Run(
        [&units] {
            std::vector<std::thread> workers;
            for (auto& unit : units)
                workers.emplace_back([&unit] {
                    // Declared first in the worker, so it lasts through Run and through the
                    // exit-status line after it.
                    const CSessionLog routed(unit->session.unit);
                    unit->status = unit->session.Run();
                    wxLogMessage("exit status of this unit: %d", unit->status);
                });
            // All workers are joined before returning, so no thread outlives the UnitRun objects
            // it uses.
            for (std::thread& worker : workers)
                worker.join();
            // The value returned here is not the run's result; the statuses are combined after
            // Run.
            return FLASH_OK;
        },
        views);
    console.silenceWorkers = nullptr;
    // Keeps the last line of output before the summary is printed.
    output.KeepLine();

    std::vector<int> statuses;
    std::vector<std::vector<wxString>> table;
    const bool detect = options.command == FlashCommand::Detect;
    if (detect)
        table.push_back({_("Port"), _("Model"), _("Serial"), _("Mode"), _("Main"), _("Out of date")});
    else
        table.push_back({_("Port"), _("Model"), _("Serial"), _("Results"), _("Settings file")});
    for (const auto& unit : units)
    {
        statuses.push_back(unit->status);
        // Under --all, a port without a unit gets no row, but its status is still pushed;
        // CombinedStatus then skips it because countMissing is false.
        if (unit->status == FLASH_NOT_FOUND && options.all)
            continue;
        const CUpgradeSetup& setup = unit->session.setup;
        const wxString port = setup.found.portName;
        // A named port without a unit gets a shorter row that only says no unit was found.
        if (unit->status == FLASH_NOT_FOUND)
            table.push_back({port, "-", "-", _("no unit found")});
        else if (detect)
            table.push_back({port, Dash(setup.found.unitBuild.model), Dash(setup.found.unitSerial),
                             ModeWord(setup.found.unitMode), Dash(setup.found.unitBuild.mainVersion),
                             OutOfDateText(setup)});
        else
            table.push_back({port, Dash(setup.found.unitBuild.model), Dash(setup.found.unitSerial), ResultsText(setup),
                             Dash(setup.settingsBackup)});
    }
    const int status = CombinedStatus(statuses, !options.all);
    // Under --all, a run where no port had a unit is reported once, as a whole, and no table is
    // printed.
    if (status == FLASH_NOT_FOUND && options.all)
    {
        ReportNoneFound(output, ports);
        return status;
    }
    // table.size() - 1 leaves out the header row, so the count is the number of unit rows.
    output.Result(wxString::Format(wxPLURAL("%zu unit:", "%zu units:", table.size() - 1), table.size() - 1));
    output.ResultTable(table);
    wxLogMessage("units: %zu, exit status %d", table.size() - 1, status);
    return status;
}
