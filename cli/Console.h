// The program's main thread while a command runs on a worker thread: it
// answers the worker's questions at the terminal, writes the worker's log
// lines, and handles Ctrl+C (asks first while a module is programming) and
// SIGTERM. Ending early is the wizard's confirmed Exit: the log flushed, the
// ports released, the settings file left where the main controller's step
// wrote it, and a last line that says so.
#pragma once

#include "cli/FlashOutput.h"
#include "cli/Prompter.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/arrstr.h>

class CFlashView;

class CConsole : public CPrompter
{
public:
    // input: where the person's answers come from (a terminal, to ask).
    CConsole(CFlashOutput& output, int input = 0);

    bool CanAsk() const override;
    // From the worker: waits until this thread has the answer. From this
    // thread (before or after Run): asks at once.
    int Choose(const wxString& text, const std::vector<Choice>& choices) override;

    // Runs job on a worker thread while this thread serves it; the job's
    // exit status. A confirmed Ctrl+C or SIGTERM ends the process here.
    int Run(const std::function<int()>& job, CFlashView& view);
    // The same for a job that serves several units, one view each (the
    // views live as long as the job runs): Ctrl+C asks once for all of
    // them and ends every one. Their questions are asked one at a time.
    int Run(const std::function<int()>& job, const std::vector<CFlashView*>& views);

    // From the worker: the main thread ends the run; this thread waits for
    // that. Returns at once when nothing is being served.
    void EndRun(const wxString& why) override;

    // Called on this thread when a run is ended here, before anything is
    // said of it: what logs on its own must fall silent then (the units'
    // workers, whose lines are not held for this thread), so that the
    // log's last lines are the end's.
    std::function<void()> silenceWorkers;

private:
    enum class Input
    {
        Line,
        EndOfInput,
        Interrupt
    };

    // Shows the question and reads answers until one fits; -1 when given up
    // (end of input, or Ctrl+C: *interrupted is then set).
    int Ask(const wxString& text, const std::vector<Choice>& choices, bool* interrupted);
    Input ReadLine(wxString& line);
    // Ctrl+C while the job runs, a unit's question open or not: ask when a
    // module is programming and a person can answer, then end every unit;
    // or carry on.
    void OnInterrupt();
    [[noreturn]] void End(int status, const char* signal, const wxString& why);
    // What End says of one unit (of several, when several is set); the
    // module that was being programmed is added to busy.
    void EndUnit(const CFlashView& view, int status, const char* signal, bool several, wxArrayString& busy);

    CFlashOutput& output;
    const int input;
    std::thread::id owner = std::this_thread::get_id();
    bool serving = false;
    bool terminated = false; // SIGTERM came while a question was open

    // The views of the units being served.
    std::vector<CFlashView*> views;

    // A worker's question for this thread; one is open at a time.
    struct Question
    {
        const wxString* text;
        const std::vector<Choice>* choices;
        int answer;
        bool done;
    };

    std::mutex mutex;
    std::condition_variable answered;
    Question* question = nullptr;
    bool endRequested = false;
    wxString endReason;
    bool jobDone = false;
};
