/*
 * Runs a command's job on a worker thread while the calling thread serves it. The serving loop
 * wakes about every 20 ms; on each pass it flushes the log, reads the shared state, answers a
 * queued question at the terminal, redraws the views' count-downs and takes SIGINT or SIGTERM.
 * Those signals stay blocked and are taken with sigtimedwait. All shared state sits under one
 * mutex with one condition variable. A worker posts a Question and waits on it; the serving thread
 * writes the answer and notifies. Ending early always goes through End, which reports each unit,
 * releases the ports and calls _exit without returning.
 */
#include "cli/Console.h"

#include "cli/FlashOptions.h"
#include "cli/FlashView.h"
#include "link/ComPort.h"
#include "settings/SettingsFile.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// How often the main thread looks at the worker, the signals and the input,
// and every how many looks it redraws a wait's count-down.
constexpr long kTickMs = 20;
// Ticks count only passes with no question open, so with 20 ms waits the views are redrawn about
// every half second at most.
constexpr unsigned kRedrawTicks = 25;

// Run blocks this set and TakeSignal waits on it. Both must use the same set, or a signal would be
// neither delivered nor taken.
sigset_t HandledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// A signal that has arrived (they are blocked while Run serves), or 0.
int TakeSignal(long waitMs)
{
    const sigset_t set = HandledSignals();
    // tv_sec stays 0, so waitMs must stay under 1000. Run and ReadLine pass kTickMs or 0, and 0
    // only checks for a signal without waiting.
    timespec wait{0, waitMs * 1000000L};
    // A timeout or an EINTR makes sigtimedwait return -1, which is reported as no signal.
    const int signal = sigtimedwait(&set, nullptr, &wait);
    return signal > 0 ? signal : 0;
}

} // namespace

// owner starts as the constructing thread, so Choose asks directly until Run sets it again.
CConsole::CConsole(CFlashOutput& output, int input) : output(output), input(input) {}

bool CConsole::CanAsk() const
{
    // Only a terminal counts: with a pipe or a file as input, Ask gives -1 at once.
    return isatty(input) == 1;
}

int CConsole::Choose(const wxString& text, const std::vector<Choice>& choices)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Outside Run, or on the serving thread itself, nothing is waiting to answer, so the question
    // is asked here. The interrupted flag is then dropped.
    if (!serving || std::this_thread::get_id() == owner)
    {
        lock.unlock();
        bool interrupted = false;
        return Ask(text, choices, &interrupted);
    }
    // Another unit's worker may be asking: its question is answered first.
    answered.wait(lock, [this] { return question == nullptr; });
    // The answer starts at -1 and done at false; the serving thread sets both under the mutex
    // before it clears question.
    const auto mine = std::make_shared<Question>(Question{&text, &choices, -1, false});
    question = mine.get();
    // The wait is on this question's own done flag, not on question becoming null, because another
    // worker may post its question the moment this one is cleared.
    answered.wait(lock, [&mine] { return mine->done; });
    return mine->answer;
}

void CConsole::EndRun(const wxString& why)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The serving thread must not wait on itself, and outside Run there is no loop that would end
    // the process, so the request is ignored.
    if (!serving || std::this_thread::get_id() == owner)
        return;
    endRequested = true;
    endReason = why;
    // The main thread ends the process; this thread waits for that.
    answered.wait(lock, [] { return false; });
}

int CConsole::Run(const std::function<int()>& job, CFlashView& view)
{
    return Run(job, std::vector<CFlashView*>{&view});
}

int CConsole::Run(const std::function<int()>& job, const std::vector<CFlashView*>& served)
{
    views = served;
    // Blocked before the worker starts, so that only this thread takes them.
    const sigset_t signals = HandledSignals();
    sigset_t previous;
    // Threads inherit the creating thread's mask, so the worker (and any thread it starts) also
    // has these signals blocked. The previous mask is kept to restore on return.
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    // From now on a Choose or EndRun from this thread takes the direct path.
    owner = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(mutex);
        serving = true;
        jobDone = false;
    }

    int status = FLASH_OK;
    unsigned ticks = 0;
    // The worker writes status under the same mutex that the loop reads jobDone under; the loop
    // ends only after seeing jobDone.
    std::thread worker([&] {
        const int result = job();
        std::lock_guard<std::mutex> lock(mutex);
        status = result;
        jobDone = true;
    });

    for (;;)
    {
        // The worker's log lines wait for this thread.
        wxLog::FlushActive();
        Question* pending;
        bool done, end;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending = question;
            done = jobDone;
            end = endRequested;
        }
        // A finished job ends serving before an end request or an open question is looked at.
        if (done)
            break;
        // End never returns, so a worker's end request wins over its question.
        if (end)
            End(FLASH_CANCELLED, nullptr, endReason);
        if (pending)
        {
            bool interrupted = false;
            const int chosen = Ask(*pending->text, *pending->choices, &interrupted);
            // ReadLine sets terminated when SIGTERM arrives while the question is open; the run
            // then ends with that status instead of answering.
            if (terminated)
                End(FLASH_TERMINATED, "SIGTERM", wxString());
            if (interrupted)
            {
                // Ctrl+C is for the whole run, not this unit's answer: it
                // asks once and ends every unit, or the person goes on and
                // the question open is asked again.
                OnInterrupt();
                continue;
            }
            {
                // Answer, done flag and the cleared slot change together under the lock, so a
                // waiting worker never sees done without its answer.
                std::lock_guard<std::mutex> lock(mutex);
                pending->answer = chosen;
                pending->done = true;
                question = nullptr;
            }
            // notify_all wakes both the asking worker, waiting for done, and any other worker
            // waiting for the slot to be free.
            answered.notify_all();
            continue;
        }
        // A wait's count-down moves while the worker says nothing.
        if (++ticks % kRedrawTicks == 0)
            for (CFlashView* view : views)
                view->Tick();
        // This also serves as the loop's sleep: it returns after kTickMs, or sooner when a signal
        // comes.
        const int signal = TakeSignal(kTickMs);
        if (signal == SIGTERM)
            End(FLASH_TERMINATED, "SIGTERM", wxString());
        if (signal == SIGINT)
            OnInterrupt();
    }

    // The loop leaves only once jobDone is set, so the join waits at most for the worker's return.
    worker.join();
    wxLog::FlushActive();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Cleared before the mask is restored, so a later Choose asks directly.
        serving = false;
    }
    // A Ctrl+C that came just as the job ended does not end the program now.
    while (TakeSignal(0) != 0)
    {}
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return status;
}

CConsole::Input CConsole::ReadLine(wxString& line)
{
    std::string bytes;
    for (;;)
    {
        // Signals are looked for only while serving, because only then are they blocked and
        // waiting to be taken.
        const int signal = serving ? TakeSignal(0) : 0;
        if (signal == SIGTERM)
            terminated = true;
        if (signal != 0)
            return Input::Interrupt;
        pollfd watch{input, POLLIN, 0};
        // The 20 ms poll lets a signal be noticed between waits for input, even though no key is
        // pressed.
        const int ready = poll(&watch, 1, static_cast<int>(kTickMs));
        // A poll error other than EINTR counts as end of input; a timeout or EINTR loops back to
        // look for signals again.
        if (ready < 0 && errno != EINTR)
            return Input::EndOfInput;
        if (ready <= 0)
            continue;
        char buffer[256];
        const ssize_t count = read(input, buffer, sizeof buffer);
        // EINTR and EAGAIN are retried. A read of 0 bytes, or any other error, means the input is
        // gone.
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            return Input::EndOfInput;
        // A line may arrive over several reads; it is complete at its first line end. A carriage
        // return before it stays and is taken off by Ask's Strip.
        bytes.append(buffer, static_cast<size_t>(count));
        const size_t end = bytes.find('\n');
        if (end != std::string::npos)
        {
            line = wxString::FromUTF8(bytes.substr(0, end).c_str());
            return Input::Line;
        }
    }
}

int CConsole::Ask(const wxString& text, const std::vector<Choice>& choices, bool* interrupted)
{
    if (!CanAsk() || choices.empty())
        return -1;
    // For choices y "Yes: stop now" and n "No: go on", keys is "[y] Yes: stop now  [n] No: go on"
    // and listed is "y or n". Three keys a, b and c give "a, b or c".
    wxString keys;
    wxString listed;
    for (size_t i = 0; i < choices.size(); ++i)
    {
        keys += (i == 0 ? "[" : "  [") + choices[i].key + "] " + choices[i].meaning;
        listed += (i == 0 ? "" : i + 1 == choices.size() ? _(" or ") : ", ") + choices[i].key;
    }
    output.Prompt(text + "\n" + keys + "? ");
    for (;;)
    {
        wxString line;
        const Input got = ReadLine(line);
        // When input ends or is interrupted, a line end is written so the next output starts on a
        // fresh line.
        if (got != Input::Line)
        {
            *interrupted = got == Input::Interrupt;
            output.Prompt("\n");
            output.EndPrompt();
            return -1;
        }
        // Answers are trimmed and lower-cased, so " Y " matches the key "y".
        line = line.Strip(wxString::both).Lower();
        // A question with one answer takes Enter for it.
        if (line.empty() && choices.size() == 1)
        {
            output.EndPrompt();
            return 0;
        }
        for (size_t i = 0; i < choices.size(); ++i)
            if (!line.empty() && (line == choices[i].key || line == choices[i].meaning.BeforeFirst(':').Lower()))
            {
                output.EndPrompt();
                return static_cast<int>(i);
            }
        // A wrong answer gets a shorter re-prompt naming only the keys, and reading goes on until
        // one fits.
        output.Prompt(wxString::Format(_("Please answer %s: "), listed));
    }
}

void CConsole::OnInterrupt()
{
    // What is being programmed, on which unit when there are several.
    wxString busy;
    // With one view busy is just the module; with several, each busy unit reads "module on port",
    // joined by commas.
    for (const CFlashView* view : views)
        if (const wxString module = view->BusyModule(); !module.empty())
            busy += (busy.empty() ? "" : ", ") +
                    (views.size() == 1 ? module : wxString::Format(_("%s on %s"), module, view->Port()));
    // With nothing programming, or nobody at a terminal to answer, Ctrl+C ends the run at once.
    if (!busy.empty() && CanAsk())
    {
        bool interrupted = false;
        const wxString text =
            views.size() == 1
                ? wxString::Format(_("Stop now? %s is being programmed: stopping now can leave the unit inoperable "
                                     "until it is programmed again."),
                                   busy)
                : wxString::Format(_("Stop every unit now? Being programmed: %s. Stopping now can leave those units "
                                     "inoperable until they are programmed again."),
                                   busy);
        const int chosen = Ask(text, {{"y", _("Yes: stop now")}, {"n", _("No: go on")}}, &interrupted);
        if (terminated)
            End(FLASH_TERMINATED, "SIGTERM", wxString());
        // A second Ctrl+C at the question counts as yes.
        if (chosen != 0 && !interrupted)
        {
            output.Say(_("Going on."));
            return;
        }
        // jobDone is read under the mutex because the worker sets it while the question was open.
        std::lock_guard<std::mutex> lock(mutex);
        if (jobDone)
            return; // it ended while the question was open: nothing to stop
    }
    End(FLASH_CANCELLED, "SIGINT", wxString());
}

void CConsole::End(int status, const char* signal, const wxString& why)
{
    // Silenced first, so that nothing from the units' workers lands after the lines written below.
    if (silenceWorkers)
        silenceWorkers();
    wxLog::FlushActive(); // the workers' lines before the last one
    // For example "program ended by SIGINT" or "program ended: " followed by the worker's reason,
    // later followed by the busy module for a single unit.
    wxString how = signal ? wxString::Format("program ended by %s", signal) : "program ended: " + why;
    const bool several = views.size() > 1;
    if (!several)
    {
        const CFlashView& view = *views.at(0);
        const wxString module = view.BusyModule();
        const wxString backup = view.SettingsBackup();
        if (!module.empty())
            how += wxString::Format(" while %s was being programmed", module);
        if (!backup.empty())
            wxLogMessage("user settings not written back: they are in %s (%s)", backup, RestoreCommand(backup));
    }
    else
        for (const CFlashView* view : views)
        {
            const wxString module = view->BusyModule();
            const wxString backup = view->SettingsBackup();
            if (!module.empty())
                wxLogMessage("[%s] stopped while %s was being programmed", view->Port(), module);
            if (!backup.empty())
                wxLogMessage("[%s] user settings not written back: they are in %s (%s)", view->Port(), backup,
                             RestoreCommand(backup));
        }
    wxLogMessage("%s, exit status %d", how, status);
    wxLog::FlushActive();
    // The workers still hold the ports; the next run must not find them
    // refused.
    CComPort::ReleaseAllForExit();

    output.KeepLine();
    wxArrayString busy;
    for (const CFlashView* view : views)
        EndUnit(*view, status, signal, several, busy);
    wxString last;
    // Only a single unit with a busy module gets the long last line. It names that unit's again
    // command, or "qwj2-flash update" when there is none.
    if (!several && !busy.empty())
    {
        const wxString again = views[0]->AgainCommand();
        last = wxString::Format(_("Stopped while %s was being programmed: the unit may not work until it is "
                                  "programmed again (%s, or the wizard). Exit status %d."),
                                busy[0], again.empty() ? wxString("qwj2-flash update") : again, status);
    }
    else
        last = wxString::Format(_("Stopped. Exit status %d."), status);
    output.Warn(last);
    // _exit does not flush stdio buffers, so every open stream is flushed first.
    std::fflush(nullptr);
    // Ends the process at once with the workers still running; no destructors or atexit handlers
    // run.
    _exit(status);
}

void CConsole::EndUnit(const CFlashView& view, int status, const char* signal, bool several, wxArrayString& busy)
{
    // A unit of several speaks through its own channel, which names it.
    CFlashOutput& said = view.Output();
    const wxString module = view.BusyModule();
    const wxString again = view.AgainCommand();
    const wxString backup = view.SettingsBackup();
    CJsonObject event;
    // The event always has "event": "stopped" and the status. The signal, module, settings file
    // with its restore command, and the again command are added only when present.
    event.Add("event", "stopped").Add("status", status);
    if (signal)
        event.Add("signal", signal);
    if (!module.empty())
        event.Add("module", module);
    if (!backup.empty())
        event.Add("settingsFile", backup).Add("restoreCommand", RestoreCommand(backup));
    if (!again.empty())
        event.Add("again", again);
    said.Event(event);
    if (!backup.empty())
        said.Warn(wxString::Format(_("The user settings read before the main controller's upgrade are in %s "
                                     "(%s)."),
                                   backup, RestoreCommand(backup)));
    if (!module.empty())
    {
        // Collected for End's last line. The unit's own warning is given only among several,
        // because a single unit's last line already says it.
        busy.Add(module);
        if (several)
            said.Warn(wxString::Format(_("Stopped while %s was being programmed: the unit may not work until it "
                                         "is programmed again (%s, or the wizard)."),
                                       module, again.empty() ? wxString("qwj2-flash update") : again));
    }
}
