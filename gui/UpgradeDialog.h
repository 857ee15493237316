// The wizard: header, page area and Previous/Next/Exit. It owns the setup
// record and the current step, moves through its step table with a step
// runner, swaps the pages in, runs the workers and applies what the workers
// ask of the page.
#pragma once

#include "core/StepRow.h"
#include "core/UnitSession.h"
#include "core/UpgradeSetup.h"

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <vector>

class CStepRunner;
class CUpgradeStep;
class wxBoxSizer;
class wxButton;
class wxCloseEvent;
class wxStaticBitmap;
class wxStaticText;
class wxUpdateUIEvent;

// The events a worker posts to the dialog; they act on the current page.
// Besides the fields of a command event (string; int; extra long) they carry
// the posting step's serial, so that nothing posted by a step that has been
// left can reach the next step's page, and the segment fractions.
class CStepEvent : public wxCommandEvent
{
public:
    CStepEvent(wxEventType type, unsigned serial) : wxCommandEvent(type, 0), serial(serial) {}
    wxEvent* Clone() const override { return new CStepEvent(*this); }

    unsigned serial;
    std::vector<double> fractions;
    // A question from a worker: the text is the event's string.
    std::shared_ptr<struct CQuestion> question;
    wxString caption;
    long style = 0;
};

wxDECLARE_EVENT(EVT_STEP_SET_LABEL, CStepEvent);
wxDECLARE_EVENT(EVT_STEP_SET_GAUGE, CStepEvent);
wxDECLARE_EVENT(EVT_STEP_LAYOUT, CStepEvent);
wxDECLARE_EVENT(EVT_STEP_FINISHED, CStepEvent);
// Segment changes and questions from a worker travel in the same queue, so
// they take effect in call order with the gauge changes.
wxDECLARE_EVENT(EVT_STEP_SET_DETAIL, CStepEvent);
wxDECLARE_EVENT(EVT_STEP_SET_SEGMENTS, CStepEvent);
wxDECLARE_EVENT(EVT_STEP_SELECT_SEGMENT, CStepEvent);
wxDECLARE_EVENT(EVT_STEP_ASK, CStepEvent);
wxDECLARE_EVENT(EVT_STEP_SET_BUTTON, CStepEvent);
wxDECLARE_EVENT(EVT_STEP_SET_FIGURES, CStepEvent);

// Exit status of the program.
enum ExitStatus
{
    EXIT_STATUS_OK = 0,
    EXIT_STATUS_COMMAND_LINE = 1,  // wrong command line or a refused file
    EXIT_STATUS_DECLINED = 2,      // agreement declined
    EXIT_STATUS_INTERRUPTED = 3,   // Exit confirmed while a step was working
    EXIT_STATUS_MODULE_FAILED = 4, // a scripted run (module options, -fast) where a module did not end "Program OK"
    EXIT_STATUS_SIGINT = 130,      // ended by SIGINT (Ctrl+C), as a shell counts it
    EXIT_STATUS_SIGTERM = 143      // ended by SIGTERM
};

class upgradeDialog : public wxDialog
{
public:
    upgradeDialog(wxWindow* parent, wxWindowID id = -1);
    ~upgradeDialog() override;

    void GoToStep(int target);

    // The steps, in order (WizardSteps() unless a test puts its own here).
    void SetSteps(std::vector<CStepRow> rows);
    const CStepRunner& Runner() const { return *runner; }

    int GetCurrentIndex() const { return currentIndex; }
    CUpgradeStep* GetCurrentStep() const { return currentStep; }
    wxWindow* GetPage() const;
    bool IsWorkerRunning() const;

    // How the process ends when Exit is confirmed while a worker runs (and on
    // a signal): the worker cannot be stopped and would use the setup record
    // after it is gone, so the log is flushed and the process ends at once.
    // Callers release the ports first. Tests replace it.
    static std::function<void(int status)> endProcess;

    // The unit's run; its log is the process's.
    CUnitSession session;
    CUpgradeSetup& setup = session.setup;

private:
    class CView;

    void OnUpdatePrev(wxUpdateUIEvent& event);
    void OnUpdateNext(wxUpdateUIEvent& event);
    void OnPrev(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnStepEvent(CStepEvent& event);
    // A wait's figures count down while the worker sends nothing.
    void OnFiguresTick(wxTimerEvent& event);

    void Apply(const CStepEvent& event);
    void Post(CStepEvent* event);
    bool WorkerEnds();
    void LeaveStep();
    void ShowPage(wxWindow* page);

    std::unique_ptr<CStepRunner> runner;
    int currentIndex = -1;
    CUpgradeStep* currentStep = nullptr;
    bool workerStarted = false;
    unsigned serial = 0;
    std::unique_ptr<CView> view;
    wxTimer figuresTimer;

    wxBoxSizer* mainSizer = nullptr;
    wxStaticText* headerLabel = nullptr;
    wxStaticBitmap* headerBitmap = nullptr;
    wxButton* prevButton = nullptr;
    wxButton* nextButton = nullptr;
    wxButton* exitButton = nullptr;
};
