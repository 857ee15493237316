#include "core/UnitDetection.h"

#include "core/UpgradeSetup.h"
#include "core/UpgradeStep.h"
#include "link/ComPort.h"
#include "link/RenesasBoot.h"
#include "link/Timing.h"
#include "core/PortList.h"
#include "core/Resume.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

constexpr unsigned kQueryBudgetMs = 500;
constexpr unsigned kBreakMs = 50;
// A line counts as empty after this long without a byte; however much keeps
// coming, the draining stops after kDrainLimitMs of real time (a settings
// dump the unit had begun takes about two seconds at line speed, however
// fast this program's own waits are made).
constexpr unsigned kQuietMs = 200;
constexpr unsigned kDrainLimitMs = 4000;
// A module loader leaves for normal operation after a second of silence.
constexpr unsigned kLoaderSilenceMs = 1200;

} // namespace

CUnitDetection::CUnitDetection(CUpgradeStep& step) : step(step) {}

int CUnitDetection::Run()
{
    CUpgradeSetup& setup = *step.setup;
    if (setup.plan.configChanged)
    {
        // After a main-controller upgrade: the same unit on the same port,
        // read afresh.
        const wxString model = setup.found.unitBuild.model;
        setup.found.unitBuild.Reset();
        setup.found.unitBuild.SetModel(model);
    }
    else
    {
        // A run from files keeps what its options chose; every pass starts
        // with nothing of an earlier pass's.
        if (setup.options.fromFiles)
            setup.BeginPass();
        else
            setup.Reset();
        if (!ProbePorts())
        {
            wxLogMessage("no unit was found");
            return STEP_NOT_FOUND;
        }
    }

    wxString label;
    if (setup.found.unitMode != UNIT_NORMAL)
        label = _("Found unit on <PORT> in recovery mode.");
    else if (setup.plan.configChanged)
        label = _("Checking current versions...");
    else
        label = _("Found <MODEL> on <PORT>\n\n") + _("Checking current versions...");
    label.Replace("<PORT>", setup.found.portName);
    label.Replace("<MODEL>", setup.found.unitBuild.model);
    step.SetPanelLabel(label);
    step.LayoutPanel();

    bool read = true;
    if (setup.found.unitMode == UNIT_BOOT_LOADER)
        setup.time.Pause(2000); // the boot loader speaks no text
    else if (setup.options.fromFiles)
    {
        // The serial names the settings file and the journal of a main
        // controller upgrade.
        setup.found.unitBuild.mainVersion = step.Query("Main.Version", kQueryBudgetMs);
        setup.found.unitSerial = step.Query("Main.Serial", kQueryBudgetMs);
        wxLogMessage("serial number: %s", setup.found.unitSerial);
    }
    else
        read = ReadUnitInfo();
    if (!read || UnitGone())
    {
        // The next detection searches afresh.
        setup.plan.configChanged = false;
        return STEP_NOT_FOUND;
    }

    const wxString& forced = setup.options.forcedModel;
    if (!forced.empty() && forced != setup.found.unitBuild.model && setup.found.unitBuild.SetModel(forced))
        wxLogMessage("forcing model %s", forced);

    if (setup.plan.configChanged)
    {
        setup.plan.configChanged = false;
        return STEP_COMPONENTS;
    }
    // Before anything else is offered: an upgrade of this unit that an
    // earlier run left unfinished.
    if (LookForUnfinished(setup))
    {
        if (!RunEndsByItself(setup))
            return STEP_RESUME;
        // -fast with module options closes by itself: nobody is asked, and
        // -fast writes no settings back.
        const wxString left = wxString::Format("an unfinished main controller upgrade is left for the next run (-fast "
                                               "with module options does not stop on it): %s",
                                               setup.found.offers.front().path);
        wxLogMessage("%s", left);
        wxMessageOutputStderr().Printf("%s\n", left);
        setup.found.offers.clear();
        setup.found.unfinished.reset();
    }
    return STEP_HARDWARE;
}

bool CUnitDetection::UnitGone()
{
    CUpgradeSetup& setup = *step.setup;
    if (!setup.port || !setup.port->IsGone())
        return false;
    const wxString reason = setup.port->Line().Reason();
    wxLogMessage("lost the unit on %s: %s", setup.found.portName, reason);
    setup.found.probe.lost.push_back({setup.found.portName, reason});
    setup.port.reset();
    return true;
}

bool CUnitDetection::ProbePorts()
{
    CUpgradeSetup& setup = *step.setup;
    setup.port.reset();
    // Whatever an earlier pass found, this pass says how the unit is now
    // (a record kept from the command line skips Reset).
    setup.found.unitMode = UNIT_NORMAL;
    setup.found.probe.Clear();

    wxArrayString candidates;
    if (!setup.found.portName.empty())
    {
        wxLogMessage("%s selected", setup.found.portName);
        candidates.Add(setup.found.portName);
    }
    else
    {
        wxLogMessage("Auto Detect selected");
        candidates = ListSerialPorts(setup.portSource);
    }

    // Only the candidates that opened are probed; the others are reported
    // with their reason.
    Ports ports;
    names.clear();
    for (const wxString& name : candidates)
    {
        auto port = std::make_unique<CComPort>();
        port->SetTimeBase(&setup.time);
        port->SetTrace(setup.trace.get());
        if (const qwj::Outcome opened = port->Open(name, 9600); !opened)
        {
            wxLogMessage("error opening %s: %s", name, opened.Reason());
            setup.found.probe.unopened.push_back({name, opened.Reason(), port->GetOpenErrno()});
            continue;
        }
        wxLogMessage("%s opened", name);
        ports.push_back(std::move(port));
        names.Add(name);
    }
    setup.found.probe.opened = ports.size();
    if (ports.empty())
        return false;
    setup.time.Pause(100);

    int found = -1;
    if (!setup.options.fromFiles || setup.plan.selected[MODULE_MAIN])
        found = FindBootLoader(ports);
    if (found < 0)
        found = FindNormalMode(ports);
    // A device pulled during the search is worth a word on the not-found page.
    for (size_t i = 0; i < ports.size(); ++i)
        if (static_cast<int>(i) != found && ports[i]->IsGone())
        {
            wxLogMessage("%s went away: %s", names[i], ports[i]->Line().Reason());
            setup.found.probe.lost.push_back({names[i], ports[i]->Line().Reason()});
        }
    if (found < 0)
        return false;
    // The others close as the list goes.
    setup.port = std::move(ports[found]);
    return true;
}

int CUnitDetection::FindBootLoader(Ports& ports)
{
    CUpgradeSetup& setup = *step.setup;
    wxLogMessage("looking for units in Renesas boot loader");
    std::vector<CComPort*> candidates;
    for (auto& port : ports)
        candidates.push_back(port.get());
    const int found = renesas::Synchronise(candidates, setup.time);
    if (found >= 0)
    {
        wxLogMessage("found Renesas boot loader on %s", names[found]);
        setup.found.portName = names[found];
        setup.found.unitMode = UNIT_BOOT_LOADER;
    }
    return found;
}

int CUnitDetection::FindNormalMode(Ports& ports)
{
    CUpgradeSetup& setup = *step.setup;
    wxLogMessage("looking for units in normal mode");
    for (auto& port : ports)
        port->SetBaudRate(115200);
    const int found = AskForModel(ports);
    if (found >= 0)
        return found;
    // A unit that a killed run left talking, or waiting in a module's
    // loader, hears the first question as part of something else.
    wxLogMessage("no unit answered: emptying the line and asking again");
    Drain(ports);
    setup.found.probe.unknownModels.clear();
    return AskForModel(ports);
}

void CUnitDetection::Drain(Ports& ports)
{
    CUpgradeSetup& setup = *step.setup;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainLimitMs);
    for (auto& port : ports)
    {
        uint8_t scratch[512];
        size_t got = 0;
        while (std::chrono::steady_clock::now() < end && !port->IsGone() &&
               (port->Read(scratch, sizeof scratch, &got, kQuietMs), got > 0))
        {}
    }
    setup.time.Pause(kLoaderSilenceMs);
    for (auto& port : ports)
        port->Purge();
}

int CUnitDetection::AskForModel(Ports& ports)
{
    CUpgradeSetup& setup = *step.setup;
    // One break for all candidates together: a break per port in turn would
    // make the search longer with every port the machine has.
    for (auto& port : ports)
        port->SetBreak();
    std::this_thread::sleep_for(std::chrono::milliseconds(kBreakMs));
    for (auto& port : ports)
        port->ClearBreak();
    setup.time.Pause(500);
    for (auto& port : ports)
        port->SendCommand("Main.Model?");
    setup.time.Pause(100);

    for (size_t i = 0; i < ports.size(); ++i)
    {
        // Only what has arrived, and with a hard end: another device on the
        // port may never stop sending.
        wxString line;
        if (!ports[i]->WaitForLineWithin(line, "^Main\\.Model=", true, 0))
            continue;
        const wxString model = line.AfterFirst('=');
        if (model == "Recover")
        {
            wxLogMessage("found unit in recovery mode on %s", names[i]);
            setup.found.portName = names[i];
            setup.found.unitMode = UNIT_RECOVERY;
            return static_cast<int>(i);
        }
        if (setup.found.unitBuild.SetModel(model))
        {
            wxLogMessage("found %s on %s", model, names[i]);
            setup.found.portName = names[i];
            return static_cast<int>(i);
        }
        wxLogMessage("unknown model on %s: %s", names[i], line);
        setup.found.probe.unknownModels.push_back({names[i], model});
    }
    return -1;
}

bool CUnitDetection::ReadUnitInfo()
{
    CUpgradeSetup& setup = *step.setup;
    CBuildInfo& unit = setup.found.unitBuild;

    const wxString config = step.Query("Video.Config", kQueryBudgetMs);
    wxLogMessage("hardware config: %s", config);
    const bool configReported = unit.SetHardwareConfig(config);
    const wxString build = step.Query("Main.Build", kQueryBudgetMs);
    wxLogMessage("main build: %s", build);
    const bool buildReported = unit.SetBuild(build);
    if (UnitGone())
        return false;

    if (setup.found.unitMode != UNIT_NORMAL)
    {
        // Recovery firmware answers nothing more.
        setup.time.Pause(2000);
        setup.plan.targetBuild = unit;
        return true;
    }

    // Whatever the hardware page preselects then is made up, not read.
    setup.found.hardwareGuessed = !configReported || !buildReported;
    if (!configReported)
        wxLogMessage("no hardware word reported: the hardware shown is a guess");
    if (!buildReported)
        wxLogMessage("no usable build string reported: the hardware shown is a guess");

    setup.found.unitSerial = step.Query("Main.Serial", kQueryBudgetMs);
    wxLogMessage("serial number: %s", setup.found.unitSerial);
    if (setup.port)
        setup.port->SendCommand("Main.Power=On");
    if (UnitGone())
        return false;
    // The unit needs about half a minute after power-on before every module
    // answers; the page says why it waits while the gauge counts it down.
    step.SetPanelDetail(_("The unit is starting up (its modules answer 30 s after power-on)."));
    for (int percent = 0; percent <= 100; ++percent)
    {
        setup.time.Pause(300);
        step.SetGauge(percent);
    }
    step.SetPanelDetail(wxString());

    unit.mainVersion = step.Query("Main.Version", kQueryBudgetMs);
    unit.dspVersion = step.Query("DSP.Version", kQueryBudgetMs);
    unit.videoVersion = step.Query("Video.Version", kQueryBudgetMs);
    unit.videoMcuVersion = step.Query("Video.Version.MCU", kQueryBudgetMs);
    unit.videoVxpVersion = step.Query("Video.Version.VXP", kQueryBudgetMs);
    unit.velmoVersion = step.Query("Velmo.Version", kQueryBudgetMs);
    unit.uartVersion = step.Query("UART.Version", kQueryBudgetMs);
    if (unit.uartVersion.StartsWith("UART "))
        unit.uartVersion.erase(0, 5);

    const std::pair<const char*, const wxString*> logged[] = {
        {"build string: %s", &unit.build},
        {"main version: %s", &unit.mainVersion},
        {"DSP version: %s", &unit.dspVersion},
        {"video version: %s", &unit.videoVersion},
        {"video MCU version: %s", &unit.videoMcuVersion},
        {"video VXP version: %s", &unit.videoVxpVersion},
        {"Velmo/OSD version: %s", &unit.velmoVersion},
        {"UART version: %s", &unit.uartVersion},
    };
    for (const auto& entry : logged)
        if (!entry.second->empty())
            wxLogMessage(entry.first, *entry.second);

    unit.DetermineDSPBoard();
    if (unit.build.empty())
        ComposeBuild();
    setup.plan.targetBuild = unit;
    return true;
}

void CUnitDetection::ComposeBuild()
{
    CBuildInfo& unit = step.setup->found.unitBuild;
    wxString board;
    if (!unit.videoVersion.empty())
        board = "HX904";
    else if (!unit.videoMcuVersion.empty())
        board = "VXP";
    else if (unit.model == "R420" || unit.model == "R430")
        board = "QWJ1";
    else
        board = "HX21";

    wxString tuner;
    const wxString digital = step.Query("Tuner.DigitalMode", kQueryBudgetMs);
    if (digital == "XM" || digital == "DAB")
        tuner = digital;
    else
        tuner = step.Query("Tuner.AMStep", kQueryBudgetMs) == "9" ? "DAB" : "XM";

    unit.SetBuild(unit.model + "_" + board + "_" + tuner);
    wxLogMessage("build string: %s", unit.build);
}
