#include "engines/VelmoStep.h"

#include "core/UpgradeSetup.h"
#include "firmware/EmbeddedBlocks.h"
#include "link/ComPort.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <chrono>
#include <vector>

namespace {

// What to get ready; the front end adds how to start.
const char kPreparation[] =
    wxTRANSLATE("To perform a Velmo/OSD upgrade you must have a Velmo USB stick image or the Velmo card must be "
                "connected to the Internet. If you want to use a USB stick please make sure it is connected now.");
const char kInitiating[] = wxTRANSLATE("Initiating Velmo/OSD upgrade.");
// The module's loader needs a moment before it takes the start code.
constexpr unsigned kBeforeStartMs = 5000;
const uint8_t kStartCode[2] = {0x00, 0x03};
// The version tag the module fetches.
const char kTag[] = "3.6.2";
// Allowed per byte of a status line, and so how late a Cancel is noticed.
constexpr unsigned kLineMs = 100;
constexpr auto kLookForPress = std::chrono::milliseconds(100);
// With nobody to press Cancel, how long the module may say nothing before the
// attempt ends. It reports its state about once a second while it works, so
// two minutes of silence is a module that has stopped, not a slow download.
constexpr unsigned kUnattendedSilenceMs = 120000;

} // namespace

bool CUpgradeVelmoStep::IsNeeded()
{
    return setup->plan.selected[MODULE_VELMO];
}

bool CUpgradeVelmoStep::DoUpgrade()
{
    wxLogMessage("start Velmo upgrade");
    SetResult(MODULE_VELMO, ModuleResult::Error);
    if (shownSteps > 0)
    {
        // A retry starts on the whole bar again.
        const double whole = 1.0;
        SetSegments(&whole, 1);
    }
    shownSteps = 0;
    shownStep = 0;
    statusText = wxGetTranslation(kPreparation) + " " + HowToStart();
    ShowStatus(nullptr, wxString(), false, true);
    SetGauge(0);
    Offer(Button::Start);
    LayoutPanel();
    // However long the user needs to plug in the stick.
    WaitForPress();

    const velmo::Text initiating{kInitiating};
    ShowStatus(&initiating, wxString(), true, true);
    if (!DownloadLoader(blocks::kVelmoLoader, "^Main\\.Upgrade=Velmo$"))
        return false;
    Delay(kBeforeStartMs);
    if (!Send(kStartCode, sizeof kStartCode))
        return false;
    Offer(Button::Cancel);
    if (!FollowModule())
        return false;

    wxLogMessage("Velmo/OSD upgrade completed successfully");
    SetResult(MODULE_VELMO, ModuleResult::ProgramOk);
    LayoutPanel();
    return true;
}

bool CUpgradeVelmoStep::FollowModule()
{
    using Clock = std::chrono::steady_clock;
    CComPort& port = Port();
    wxString line;
    velmo::Status status;
    // No time limit while a person can cancel: the module may take as long
    // as it likes. Without one, a silent module ends the attempt.
    const auto silenceLimit = std::chrono::milliseconds(setup->time.Budget(kUnattendedSilenceMs));
    auto lastWord = Clock::now();
    while (!Pressed())
    {
        if (port.IsGone())
        {
            wxLogMessage("lost the unit on %s: %s", setup->found.portName, port.Line().Reason());
            return false;
        }
        if (!port.ReadLine(line, kLineMs, kLineMs))
        {
            if (setup->options.unattended && Clock::now() - lastWord > silenceLimit)
            {
                wxLogMessage("no word from the network module for %u s", kUnattendedSilenceMs / 1000);
                return false;
            }
            continue;
        }
        lastWord = Clock::now();
        switch (velmo::ParseLine(line, &status))
        {
        case velmo::LineKind::ModelQuestion:
            if (!SendLine("Main.Model=" + setup->found.unitBuild.model))
                return false;
            break;
        case velmo::LineKind::TagQuestion:
            if (!SendLine(wxString("Tag=") + kTag))
                return false;
            break;
        case velmo::LineKind::Status: {
            const velmo::Reaction reaction = velmo::React(status);
            if (reaction.blankLine)
                statusText += "\n";
            for (const velmo::Text& text : reaction.lines)
                ShowStatus(&text, wxString(), true, false);
            if (reaction.detail)
            {
                ShowStatus(nullptr, velmo::DetailLine(status), false, false);
                ShowStep(status);
                SetGauge(reaction.gauge);
            }
            if (reaction.outcome != velmo::Outcome::GoOn)
                return reaction.outcome == velmo::Outcome::Succeeded;
            break;
        }
        case velmo::LineKind::Other:
            break;
        }
    }
    wxLogMessage("cancel pressed");
    return false;
}

void CUpgradeVelmoStep::ShowStep(const velmo::Status& status)
{
    // The gauge is the whole upgrade: one equal segment per step of the
    // module's, the step's percent within its own. A percent of the step
    // alone would fall back at every step, and a time left reckoned from it
    // would grow.
    if (status.b < 1 || status.a < 1 || status.a > status.b)
        return;
    if (status.b != shownSteps)
    {
        shownSteps = status.b;
        shownStep = 1;
        SetSegments(std::vector<double>(size_t(status.b), 1.0 / status.b).data(), unsigned(status.b));
    }
    if (status.a != shownStep)
    {
        shownStep = status.a;
        SelectSegment(status.a - 1);
    }
}

void CUpgradeVelmoStep::ShowStatus(const velmo::Text* line, const wxString& detail, bool log, bool replace)
{
    if (line)
    {
        if (log)
            wxLogMessage("%s", line->Logged());
        const wxString shown = line->Shown();
        statusText = replace ? shown : statusText + "\n" + shown;
    }
    SetPanelLabel(statusText);
    SetPanelDetail(detail);
    LayoutPanel();
}

bool CUpgradeVelmoStep::Press()
{
    return PressIf(Button::None);
}

bool CUpgradeVelmoStep::PressStart()
{
    return PressIf(Button::Start);
}

bool CUpgradeVelmoStep::PressCancel()
{
    return PressIf(Button::Cancel);
}

bool CUpgradeVelmoStep::PressIf(Button wanted)
{
    Button pressedButton;
    {
        std::lock_guard<std::mutex> lock(buttonMutex);
        if (!enabled || button == Button::None || (wanted != Button::None && button != wanted))
            return false;
        enabled = false;
        pressed = true;
        pressedButton = button;
    }
    buttonPressed.notify_all();
    // A click disables the button at once; so does a press from elsewhere.
    SetPanelButton(pressedButton == Button::Start ? _("Start") : _("Cancel"), false);
    return true;
}

void CUpgradeVelmoStep::Offer(Button offered)
{
    {
        std::lock_guard<std::mutex> lock(buttonMutex);
        pressed = false;
        button = offered;
        enabled = true;
    }
    SetPanelButton(offered == Button::Start ? _("Start") : _("Cancel"), true);
}

bool CUpgradeVelmoStep::Pressed()
{
    std::lock_guard<std::mutex> lock(buttonMutex);
    return pressed;
}

void CUpgradeVelmoStep::WaitForPress()
{
    std::unique_lock<std::mutex> lock(buttonMutex);
    while (!pressed)
        buttonPressed.wait_for(lock, kLookForPress);
}
