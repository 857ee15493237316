/*
 * Turns what the engine steps report into lines for a person and JSON events for a script, both
 * through CFlashOutput. BeginStep opens a step for a module, or for the detection when the module
 * is -1. While the step runs, SetStatus, SetDetail, SetProgress and SetTransfer feed the progress
 * meter and redraw its line, and EndStep then sums up the module's result, bytes and time. Step
 * state is guarded by stateMutex, while Publish copies the values the getters return under
 * sharedMutex. Time spent waiting on a person, at a question or at Start, is taken out of both the
 * step's time and the meter.
 */
#include "cli/FlashView.h"

#include "core/UpgradeSetup.h"

#include <wx/defs.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include <cmath>

namespace {

// Gauge, and any value outside the three cases, ends up as "gauge".
const char* KindName(CProgressMeter::Kind kind)
{
    switch (kind)
    {
    case CProgressMeter::Kind::Transfer:
        return "transfer";
    case CProgressMeter::Kind::Wait:
        return "wait";
    case CProgressMeter::Kind::Gauge:
        break;
    }
    return "gauge";
}

} // namespace

CFlashView::CFlashView(CFlashOutput& output, CUpgradeSetup& setup, CPrompter& prompter, OnError onError,
                       CProgressMeter::Clock clock)
    : output(output), setup(setup), prompter(prompter), onError(onError), meter(clock), clock(clock)
{}

// Every event carries its name and the module's name; during the detection (module -1) the module
// is null.
CJsonObject CFlashView::Event(const char* name) const
{
    CJsonObject event;
    event.Add("event", name);
    if (module < 0)
        event.AddNull("module");
    else
        event.Add("module", setup.plan.targetBuild.GetModuleName(module));
    return event;
}

wxString CFlashView::Prefix() const
{
    return module < 0 ? wxString() : setup.plan.targetBuild.GetModuleName(module) + ": ";
}

// Counts only what was written since BeginStep took the baseline. A count not above the baseline
// gives 0, so the unsigned difference never wraps.
uint64_t CFlashView::StepBytes() const
{
    const uint64_t now = setup.port ? setup.port->BytesWritten() : 0;
    return now > portBaseline ? now - portBaseline : 0;
}

uint64_t CFlashView::LineBytes() const
{
    // The detection's few questions are no transfer worth counting.
    if (module < 0 || !setup.port)
        return 0;
    const uint64_t now = setup.port->BytesOnLine();
    return now > portBaseline ? now - portBaseline : 0;
}

// Its callers already hold stateMutex. The shared bytes are the finished steps' total plus the
// open step's so far: 1000 moved plus 250 in this step gives 1250. The busy module and again
// command are empty outside a module's step.
void CFlashView::Publish()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    busyModule = inStep && module >= 0 ? setup.plan.targetBuild.GetModuleName(module) : wxString();
    againShared = inStep && module >= 0 ? again : wxString();
    movedShared = moved + (inStep && module >= 0 ? StepBytes() : 0);
    portShared = setup.found.portName;
}

wxString CFlashView::Port() const
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    return portShared;
}

wxString CFlashView::BusyModule() const
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    return busyModule;
}

wxString CFlashView::AgainCommand() const
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    return againShared;
}

wxString CFlashView::SettingsBackup() const
{
    return setup.PendingSettings();
}

uint64_t CFlashView::BytesMoved() const
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    return movedShared;
}

// Resets everything a step counts, so retries, plain tenths, bytes and the person's time all start
// anew for each module.
void CFlashView::BeginStep(int stepModule, int stepNumber, int stepCount, const wxString& againCommand)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    module = stepModule;
    number = stepNumber;
    count = stepCount;
    again = againCommand;
    inStep = true;
    retries = 0;
    status.clear();
    phase.clear();
    detail.clear();
    lastPlainTenth = -1;
    lastPercent = -1;
    portBaseline = setup.port ? setup.port->BytesWritten() : 0;
    meter.Reset(0);
    stepStart = clock();
    personSeconds = 0;
    Publish();
}

// The line reads like "name: result (bytes in time) - cause". A module left at None is shown as
// "not programmed", but its event still carries ResultText.
void CFlashView::EndStep()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (module < 0)
    {
        // The detection's line stays as it last read.
        output.KeepLine();
    }
    else
    {
        const ModuleResult outcome = setup.results[module];
        const wxString result = ResultText(outcome);
        const wxString& cause = setup.causes[module];
        const uint64_t bytes = StepBytes();
        // The time a person took to answer or to press Start is not the
        // module's.
        const double seconds = clock() - stepStart - personSeconds;
        moved += bytes;
        const wxString shown = outcome == ModuleResult::None ? wxString(_("not programmed")) : result;
        wxString line =
            wxString::Format(_("%s%s (%s in %s)"), Prefix(), shown, FormatBytes(bytes), FormatDuration(seconds));
        if (!cause.empty())
            line += " - " + cause;
        output.EndProgress(line);
        CJsonObject event = Event("result");
        // Seconds are rounded to a tenth: 12.34 becomes 123.4, then 123, then 12.3.
        AddText(event, "result", result).Add("bytes", bytes).Add("seconds", std::round(seconds * 10) / 10);
        AddText(event, "cause", cause);
        output.Event(event);
    }
    inStep = false;
    Publish();
}

wxString CFlashView::HowToStart() const
{
    return startsByItself ? _("The upgrade starts by itself (--yes).") : _("Press Enter to start the upgrade.");
}

// With status "A\nB" followed by "A\nC\nD", line C is said because it is new and not last, and D
// only becomes the phase. The event's text is "C\nD". A repeated text changes nothing.
void CFlashView::SetStatus(const wxString& text)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (text == status)
        return;
    // Lines the page showed before stay said; of the new ones all but the
    // last are said once, the last becomes the progress line's phase.
    wxArrayString before = wxStringTokenize(status, "\n", wxTOKEN_STRTOK);
    wxArrayString lines = wxStringTokenize(text, "\n", wxTOKEN_STRTOK);
    status = text;
    // A script is told what is new, not the page's whole text again.
    wxArrayString added;
    for (size_t i = 0; i < lines.size(); ++i)
        if (before.Index(lines[i]) == wxNOT_FOUND)
        {
            added.Add(lines[i]);
            if (i + 1 < lines.size())
                output.Say(Prefix() + lines[i]);
        }
    // The phase is the last line even when that line was already shown before.
    phase = lines.empty() ? wxString() : lines.back();
    detail.clear();
    if (!added.empty())
        output.Event(Event("status").Add("text", wxJoin(added, '\n', wxT('\0'))));
    // Rates and times left are measured from the bytes on the line at this phase's start.
    meter.Reset(LineBytes());
    // The phase's own line stands for its start: plain lines follow from
    // the first tenth on.
    lastPlainTenth = 0;
    lastPercent = -1;
    Publish();
    ShowProgress(true);
}

void CFlashView::SetDetail(const wxString& text)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (text == detail)
        return;
    detail = text;
    if (!text.empty())
        output.Event(Event("detail").Add("text", text));
    ShowProgress(false);
}

// A durationMs above 0 is a timed wait, so it counts as a new phase and gets a plain line.
void CFlashView::SetProgress(int percent, int durationMs)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    meter.Update(percent, durationMs, LineBytes());
    Publish();
    // A wait is a phase of its own: a plain line says it begins.
    ShowProgress(durationMs > 0);
}

void CFlashView::SetTransfer(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    meter.SetTransfer(bytes, LineBytes());
    ShowProgress(false);
}

void CFlashView::SetSegments(const std::vector<double>& fractions)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    meter.SetSegments(fractions);
}

void CFlashView::SelectSegment(int index)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    meter.SelectSegment(index);
}

// Outside a wait, nothing moves between the engine's calls, so only a wait's line is redrawn here.
void CFlashView::Tick()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (inStep && meter.Waiting())
        ShowProgress(false);
}

// Its callers hold stateMutex. Without a phase nothing is shown, not even a detail.
void CFlashView::ShowProgress(bool newPhase)
{
    if (phase.empty())
        return;
    const CProgressMeter::Figures figures = meter.Now();

    // The module's place in the run on its progress line only; the lines
    // that stay say the module's name alone.
    wxString text = Prefix();
    if (module >= 0 && count > 0)
        text = wxString::Format(_("%s (%d of %d): "), setup.plan.targetBuild.GetModuleName(module), number, count);
    text += phase;
    // A detail that gives its own percent (the network module's "Step 2 of
    // 4 (50%)") is not followed by a second one.
    const wxString shown = FiguresText(figures, !detail.Contains("%"));
    if (!shown.empty())
        text += "  " + shown;
    if (!detail.empty())
        text += " - " + detail;

    // Plain lines: the phase once, then every tenth of the way.
    const int tenth = figures.percent >= 0 ? figures.percent / 10 : -1;
    output.Progress(text, newPhase || tenth > lastPlainTenth);
    lastPlainTenth = newPhase ? std::max(tenth, 0) : std::max(lastPlainTenth, tenth);

    // Redraws at the same percent and kind make no new event, so a script sees each percent once.
    if (figures.percent >= 0 && (figures.percent != lastPercent || figures.kind != lastKind))
    {
        lastPercent = figures.percent;
        lastKind = figures.kind;
        CJsonObject event = Event("progress");
        event.Add("phase", phase).Add("percent", figures.percent).Add("bytes", figures.bytes);
        if (figures.bytesPerSecond > 0)
            event.Add("bytesPerSecond", std::round(figures.bytesPerSecond));
        else
            event.AddNull("bytesPerSecond");
        if (figures.secondsLeft >= 0)
            event.Add("secondsLeft", std::round(figures.secondsLeft * 10) / 10);
        else
            event.AddNull("secondsLeft");
        event.Add("kind", KindName(figures.kind));
        if (module >= 0 && count > 0)
            event.Add("moduleNumber", number).Add("moduleCount", count);
        else
            event.AddNull("moduleNumber").AddNull("moduleCount");
        output.Event(event);
    }
}

// The clock is read before taking the lock, so time spent waiting for the lock is not counted as
// the person's.
void CFlashView::NotTheStepsTime(double start)
{
    const double waited = clock() - start;
    std::lock_guard<std::mutex> lock(stateMutex);
    personSeconds += waited;
    meter.Exclude(waited);
}

// A disabled button, or no handler, is passed over and nothing is waited for.
void CFlashView::SetButton(const wxString& label, bool enabled)
{
    if (!enabled || !onButton)
        return;
    // However long the person takes to press Start.
    const double start = clock();
    onButton(label);
    NotTheStepsTime(start);
}

// A question with Yes/No offers retry, skip and stop; any other offers only retry and stop.
int CFlashView::AnswerByPolicy(long style, wxString& how)
{
    const bool retryQuestion = (style & wxYES_NO) != 0;
    switch (onError)
    {
    case OnError::Retry:
        // The retry count starts at zero in BeginStep, so each module gets kRetryLimit retries
        // before the run stops.
        if (retries < kRetryLimit)
        {
            ++retries;
            how = wxString::Format(_("retry %d of %d (--on-error retry)"), retries, kRetryLimit);
            return retryQuestion ? wxYES : wxOK;
        }
        how = wxString::Format(_("stop: %d retries failed (--on-error retry)"), kRetryLimit);
        return wxCANCEL;
    case OnError::Skip:
        // Skipping needs the No button, so a question with only OK and Cancel stops the run.
        if (retryQuestion)
        {
            how = _("skip this module (--on-error skip)");
            return wxNO;
        }
        how = _("stop: the main controller cannot be skipped (--on-error skip)");
        return wxCANCEL;
    // Ask reaches this point only when no person can be asked, and then it stops like abort.
    case OnError::Ask:
    case OnError::Abort:
        break;
    }
    how = _("stop (--on-error abort)");
    return wxCANCEL;
}

// Halts the meter under the lock, then asks without holding it. Without a person, the answer
// follows --on-error. Either way one "question" event follows.
int CFlashView::Ask(const wxString& text, const wxString& caption, long style)
{
    const bool retryQuestion = (style & wxYES_NO) != 0;
    // The cause is read before answering, so the event tells what had failed when the question was
    // asked.
    const wxString cause = module >= 0 ? setup.causes[module] : wxString();
    {
        // Nothing goes on while the question is open.
        std::lock_guard<std::mutex> lock(stateMutex);
        meter.Halt();
    }
    int answer;
    wxString how;
    if (onError == OnError::Ask && prompter.CanAsk())
    {
        // The keys are the box's buttons, named by what they do.
        std::vector<CPrompter::Choice> choices;
        if (retryQuestion)
            choices = {{"y", _("Yes: retry")}, {"n", _("No: skip this module")}, {"c", _("Cancel: stop")}};
        else
            choices = {{"o", _("OK: retry")}, {"c", _("Cancel: stop")}};
        const double start = clock();
        const int chosen = prompter.Choose(Prefix() + caption + "\n" + text, choices);
        NotTheStepsTime(start);
        // Giving the question up counts as Cancel, as closing the box does.
        if (chosen < 0 || choices[chosen].key == "c")
            answer = wxCANCEL;
        else if (choices[chosen].key == "n")
            answer = wxNO;
        else
            answer = retryQuestion ? wxYES : wxOK;
        how = chosen < 0 ? wxString(_("cancel")) : choices[chosen].meaning;
    }
    else
    {
        answer = AnswerByPolicy(style, how);
        // The question's first paragraph says what went wrong, the log's
        // line what failed.
        wxString said = Prefix() + text.BeforeFirst('\n');
        if (!cause.empty())
            said += " (" + cause + ")";
        output.Say(said + " -> " + how);
    }
    // Yes and OK both mean retry, No means skip, and Cancel or a given-up question means
    // terminate.
    const char* word = answer == wxYES || answer == wxOK ? "retry" : answer == wxNO ? "skip" : "terminate";
    CJsonObject event = Event("question").Add("caption", caption).Add("text", text).Add("answer", word);
    AddText(event, "cause", cause);
    output.Event(event);
    return answer;
}
