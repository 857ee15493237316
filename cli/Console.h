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

    // From the worker: the main thread ends the run; this thread waits for
    // that. Returns at once when nothing is being served.
    void EndRun(const wxString& why) override;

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
    // Ctrl+C while the job runs: ask when a module is programming and a
    // person can answer, then end; or carry on.
    void OnInterrupt(const CFlashView& view);
    [[noreturn]] void End(int status, const char* signal, const wxString& why, const CFlashView& view);

    CFlashOutput& output;
    const int input;
    std::thread::id owner = std::this_thread::get_id();
    bool serving = false;
    bool terminated = false; // SIGTERM came while a question was open

    std::mutex mutex;
    std::condition_variable answered;
    const wxString* questionText = nullptr;
    const std::vector<Choice>* questionChoices = nullptr;
    bool questionPending = false;
    int answer = -1;
    bool endRequested = false;
    wxString endReason;
    bool jobDone = false;
};
