#include "cli/FlashView.h"

#include "app/UpgradeSetup.h"

#include <wx/defs.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include <cmath>

wxString FormatBytes(uint64_t bytes)
{
    if (bytes < 10000)
        return wxString::Format("%llu B", static_cast<unsigned long long>(bytes));
    if (bytes < 10000000)
        return wxString::Format("%.1f kB", bytes / 1000.0);
    return wxString::Format("%.1f MB", bytes / 1000000.0);
}

wxString FormatDuration(double seconds)
{
    const long total = std::lround(std::max(seconds, 0.0));
    if (total >= 3600)
        return wxString::Format("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return wxString::Format("%ld:%02ld", total / 60, total % 60);
}

CFlashView::CFlashView(CFlashOutput& output, CUpgradeSetup& setup, CPrompter& prompter, OnError onError,
                       CProgressMeter::Clock clock)
    : output(output), setup(setup), prompter(prompter), onError(onError), meter(clock), clock(clock)
{}

CJsonObject CFlashView::Event(const char* name) const
{
    CJsonObject event;
    event.Add("event", name);
    if (module < 0)
        event.AddNull("module");
    else
        event.Add("module", setup.targetBuild.GetModuleName(module));
    return event;
}

wxString CFlashView::Prefix() const
{
    return module < 0 ? wxString() : setup.targetBuild.GetModuleName(module) + ": ";
}

uint64_t CFlashView::StepBytes() const
{
    const uint64_t now = setup.port ? setup.port->BytesWritten() : 0;
    return now > portBaseline ? now - portBaseline : 0;
}

void CFlashView::Publish()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    busyModule = inStep && module >= 0 ? setup.targetBuild.GetModuleName(module) : wxString();
    movedShared = moved + (inStep && module >= 0 ? StepBytes() : 0);
}

wxString CFlashView::BusyModule() const
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    return busyModule;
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

void CFlashView::BeginStep(int stepModule)
{
    module = stepModule;
    inStep = true;
    retries = 0;
    status.clear();
    phase.clear();
    detail.clear();
    meter.Reset();
    lastPlainTenth = -1;
    lastPercent = -1;
    portBaseline = setup.port ? setup.port->BytesWritten() : 0;
    stepStart = clock();
    Publish();
}

void CFlashView::EndStep()
{
    if (module < 0)
    {
        // The detection's line stays as it last read.
        output.KeepLine();
    }
    else
    {
        const wxString& result = setup.results[module];
        const uint64_t bytes = StepBytes();
        const double seconds = clock() - stepStart;
        moved += bytes;
        const wxString shown = result.empty() ? wxString(_("not programmed")) : result;
        output.EndProgress(
            wxString::Format(_("%s%s (%s in %s)"), Prefix(), shown, FormatBytes(bytes), FormatDuration(seconds)));
        output.Event(
            Event("result").Add("result", result).Add("bytes", bytes).Add("seconds", std::round(seconds * 10) / 10));
    }
    inStep = false;
    Publish();
}

void CFlashView::SetStatus(const wxString& text)
{
    if (text == status)
        return;
    // Lines the page showed before stay said; of the new ones all but the
    // last are said once, the last becomes the progress line's phase.
    wxArrayString before = wxStringTokenize(status, "\n", wxTOKEN_STRTOK);
    wxArrayString lines = wxStringTokenize(text, "\n", wxTOKEN_STRTOK);
    status = text;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (before.Index(lines[i]) == wxNOT_FOUND)
            output.Say(Prefix() + lines[i]);
    phase = lines.empty() ? wxString() : lines.back();
    detail.clear();
    output.Event(Event("status").Add("text", text));
    meter.Reset();
    // The phase's own line stands for its start: plain lines follow from
    // the first tenth on.
    lastPlainTenth = 0;
    lastPercent = -1;
    Publish();
    ShowProgress(true);
}

void CFlashView::SetDetail(const wxString& text)
{
    if (text == detail)
        return;
    detail = text;
    if (!text.empty())
        output.Event(Event("detail").Add("text", text));
    ShowProgress(false);
}

void CFlashView::SetProgress(int percent, int)
{
    // A glide is shown at its end value: a line of text has no animation.
    meter.Update(percent, StepBytes());
    Publish();
    ShowProgress(false);
}

void CFlashView::SetSegments(const std::vector<double>& fractions)
{
    meter.SetSegments(fractions);
}

void CFlashView::SelectSegment(int index)
{
    meter.SelectSegment(index);
}

void CFlashView::ShowProgress(bool newPhase)
{
    if (phase.empty())
        return;
    const int percent = meter.Percent();
    const uint64_t bytes = module >= 0 ? StepBytes() : 0;
    const double rate = meter.BytesPerSecond();
    const double left = meter.SecondsLeft();

    wxString text = Prefix() + phase;
    if (!detail.empty())
        text += " - " + detail;
    if (meter.Started())
        text += wxString::Format("  %3d%%", percent);
    if (bytes > 0)
        text += "  " + FormatBytes(bytes);
    if (rate > 0 && module >= 0)
        text += "  " + FormatBytes(static_cast<uint64_t>(rate)) + "/s";
    if (left >= 0 && percent < 100)
        text += "  " + wxString::Format(_("%s left"), FormatDuration(left));

    // Plain lines: the phase once, then every tenth of the way.
    const int tenth = meter.Started() ? percent / 10 : -1;
    output.Progress(text, newPhase || tenth > lastPlainTenth);
    lastPlainTenth = std::max(lastPlainTenth, tenth);

    if (meter.Started() && percent != lastPercent)
    {
        lastPercent = percent;
        CJsonObject event = Event("progress");
        event.Add("phase", phase).Add("percent", percent).Add("bytes", bytes);
        if (rate > 0)
            event.Add("bytesPerSecond", std::round(rate));
        else
            event.AddNull("bytesPerSecond");
        if (left >= 0)
            event.Add("secondsLeft", std::round(left * 10) / 10);
        else
            event.AddNull("secondsLeft");
        output.Event(event);
    }
}

void CFlashView::SetButton(const wxString& label, bool enabled)
{
    if (enabled && onButton)
        onButton(label);
}

int CFlashView::AnswerByPolicy(long style, wxString& how)
{
    const bool retryQuestion = (style & wxYES_NO) != 0;
    switch (onError)
    {
    case OnError::Retry:
        if (retries < kRetryLimit)
        {
            ++retries;
            how = wxString::Format(_("retry %d of %d (--on-error retry)"), retries, kRetryLimit);
            return retryQuestion ? wxYES : wxOK;
        }
        how = wxString::Format(_("terminate: %d retries failed (--on-error retry)"), kRetryLimit);
        return wxCANCEL;
    case OnError::Skip:
        if (retryQuestion)
        {
            how = _("skip (--on-error skip)");
            return wxNO;
        }
        how = _("terminate: the main controller cannot be skipped (--on-error skip)");
        return wxCANCEL;
    case OnError::Ask:
    case OnError::Abort:
        break;
    }
    how = _("terminate (--on-error abort)");
    return wxCANCEL;
}

int CFlashView::Ask(const wxString& text, const wxString& caption, long style)
{
    const bool retryQuestion = (style & wxYES_NO) != 0;
    int answer;
    wxString how;
    if (onError == OnError::Ask && prompter.CanAsk())
    {
        std::vector<CPrompter::Choice> choices;
        if (retryQuestion)
            choices = {{"y", _("Yes: retry")}, {"n", _("No: skip to the next step")}, {"c", _("Cancel: terminate")}};
        else
            choices = {{"o", _("OK: retry")}, {"c", _("Cancel")}};
        const int chosen = prompter.Choose(Prefix() + caption + "\n" + text, choices);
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
        // The question's first paragraph says what went wrong.
        output.Say(Prefix() + text.BeforeFirst('\n') + " -> " + how);
    }
    const char* word = answer == wxYES || answer == wxOK ? "retry" : answer == wxNO ? "skip" : "terminate";
    output.Event(Event("question").Add("caption", caption).Add("text", text).Add("answer", word));
    return answer;
}
