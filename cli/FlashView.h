// The step view of qwj2-flash: what detection and the engines tell their
// page, printed for a person (one progress line per module) or as JSON
// events, and their questions answered by the --on-error choice or by the
// person at the terminal.
#pragma once

#include "core/ProgressMeter.h"
#include "core/StepView.h"
#include "cli/FlashOptions.h"
#include "cli/FlashOutput.h"
#include "cli/Prompter.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <mutex>

class CUpgradeSetup;

class CFlashView : public CStepView
{
public:
    // --yes: a step that waits for a person starts without one.
    bool startsByItself = false;

    CFlashView(CFlashOutput& output, CUpgradeSetup& setup, CPrompter& prompter, OnError onError,
               CProgressMeter::Clock clock = CProgressMeter::SteadySeconds);

    // The step about to run works on this module (a module index; -1 for
    // the detection, which has no module), number of count in this run (0
    // when not counted). A step that programs a module counts as busy until
    // EndStep. again: the command that programs this module (and those after
    // it) again, for a run that stops here.
    void BeginStep(int module, int number = 0, int count = 0, const wxString& again = wxString());
    // The step has ended: a module's step shows its result.
    void EndStep();

    // From any thread: the module being programmed (empty when none), the
    // command that programs it again, and the settings file the main
    // controller's step wrote (or is finishing) in this run and has not
    // written back yet.
    wxString BusyModule() const;
    wxString AgainCommand() const;
    wxString SettingsBackup() const;
    // The unit's port, as far as the steps have found it.
    wxString Port() const;
    // Where this view says things (the unit's channel in a run of several).
    CFlashOutput& Output() const { return output; }
    // Bytes the unit's port has moved in the module steps so far.
    uint64_t BytesMoved() const;
    // From the main thread, now and then: a wait's count-down is redrawn.
    void Tick();

    // What the step's page says now (on the step's thread).
    const wxString& Status() const { return status; }

    // Called when a step offers its page's button (the network module's
    // Start and Cancel), on the step's thread.
    std::function<void(const wxString& label)> onButton;

    void SetStatus(const wxString& text) override;
    wxString HowToStart() const override;
    void SetDetail(const wxString& text) override;
    void SetProgress(int percent, int durationMs) override;
    void SetTransfer(uint64_t bytes) override;
    void SetSegments(const std::vector<double>& fractions) override;
    void SelectSegment(int index) override;
    void Relayout() override {}
    void SetButton(const wxString& label, bool enabled) override;
    void StepFinished() override {}
    int Ask(const wxString& text, const wxString& caption, long style) override;

private:
    wxString Prefix() const;
    // A JSON event about the current step's module (null for the detection).
    CJsonObject Event(const char* name) const;
    // Bytes written in this step, and those of them that have left.
    uint64_t StepBytes() const;
    uint64_t LineBytes() const;
    // Under stateMutex.
    void ShowProgress(bool newPhase);
    // Notes what the step's thread may change (the module, the bytes moved)
    // for the other threads.
    void Publish();
    int AnswerByPolicy(long style, wxString& how);
    // Time spent waiting for the person since start is not the step's.
    void NotTheStepsTime(double start);

    CFlashOutput& output;
    CUpgradeSetup& setup;
    CPrompter& prompter;
    const OnError onError;
    CProgressMeter meter;
    CProgressMeter::Clock clock;

    // What the step has said; guarded by stateMutex (the main thread's Tick
    // reads it).
    std::mutex stateMutex;
    int module = -1;
    int number = 0;
    int count = 0;
    bool inStep = false;
    int retries = 0;
    wxString status;
    wxString phase;
    wxString detail;
    int lastPlainTenth = -1;
    int lastPercent = -1;
    CProgressMeter::Kind lastKind = CProgressMeter::Kind::Gauge;
    uint64_t portBaseline = 0;
    double stepStart = 0;
    double personSeconds = 0;
    uint64_t moved = 0;

    mutable std::mutex sharedMutex;
    wxString busyModule;
    wxString again;
    wxString againShared;
    wxString portShared;
    uint64_t movedShared = 0;
};
