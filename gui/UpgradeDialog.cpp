#include "gui/UpgradeDialog.h"

#include "gui/GaugeEx.h"
#include "gui/HelpDialog.h"
#include "core/ProgressMeter.h"
#include "gui/ProgressPage.h"
#include "gui/Resources.h"
#include "core/UpgradeStep.h"
#include "gui/WindowIds.h"
#include "gui/WizardSteps.h"
#include "settings/SettingsFile.h"
#include "core/flow/StepRunner.h"

#include <wx/button.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stopwatch.h>
#include <wx/stattext.h>

#include <cstdio>
#include <mutex>
#include <unistd.h>

wxDEFINE_EVENT(EVT_STEP_SET_LABEL, CStepEvent);
wxDEFINE_EVENT(EVT_STEP_SET_GAUGE, CStepEvent);
wxDEFINE_EVENT(EVT_STEP_LAYOUT, CStepEvent);
wxDEFINE_EVENT(EVT_STEP_FINISHED, CStepEvent);
wxDEFINE_EVENT(EVT_STEP_SET_DETAIL, CStepEvent);
wxDEFINE_EVENT(EVT_STEP_SET_SEGMENTS, CStepEvent);
wxDEFINE_EVENT(EVT_STEP_SELECT_SEGMENT, CStepEvent);
wxDEFINE_EVENT(EVT_STEP_ASK, CStepEvent);
wxDEFINE_EVENT(EVT_STEP_SET_BUTTON, CStepEvent);
wxDEFINE_EVENT(EVT_STEP_SET_FIGURES, CStepEvent);

// A worker waits on this until the GUI thread has an answer.
struct CQuestion
{
    wxMutex mutex;
    wxCondition answered{mutex};
    bool done = false;
    int answer = wxCANCEL;

    void Answer(int value)
    {
        wxMutexLocker lock(mutex);
        answer = value;
        done = true;
        answered.Signal();
    }
};

// The view of one step: on the GUI thread it acts at once, from a worker it
// queues an event stamped with the step's serial. It keeps the step's
// figures (as the terminal front end shows them) and sends them to the page
// when they change.
class upgradeDialog::CView : public CStepView
{
public:
    // countsBytes: the step programs a module, and the bytes it moves on
    // the port are its own.
    CView(upgradeDialog* dialog, unsigned serial, bool countsBytes)
        : dialog(dialog), serial(serial), countsBytes(countsBytes)
    {
        const CComPort* port = dialog->setup.port.get();
        baseline = countsBytes && port ? port->BytesWritten() : 0;
    }

    void SetStatus(const wxString& text) override
    {
        SendText(EVT_STEP_SET_LABEL, text);
        {
            std::lock_guard<std::mutex> lock(mutex);
            meter.Reset(Bytes());
        }
        SendFigures();
    }

    void SetDetail(const wxString& text) override
    {
        SendText(EVT_STEP_SET_DETAIL, text);
        {
            std::lock_guard<std::mutex> lock(mutex);
            detailGivesPercent = text.Contains("%");
        }
        SendFigures();
    }

    void SetProgress(int percent, int durationMs) override
    {
        auto* event = New(EVT_STEP_SET_GAUGE);
        event->SetInt(percent);
        event->SetExtraLong(durationMs);
        Send(event);
        {
            std::lock_guard<std::mutex> lock(mutex);
            meter.Update(percent, durationMs, Bytes());
        }
        SendFigures();
    }

    void SetTransfer(uint64_t bytes) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            meter.SetTransfer(bytes, Bytes());
        }
        SendFigures();
    }

    // On the GUI thread, while a wait counts down: the figures when they
    // have changed.
    bool TickFigures(wxString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!meter.Waiting())
            return false;
        return NewFigures(text);
    }

    void Relayout() override { Send(New(EVT_STEP_LAYOUT)); }

    void SetButton(const wxString& label, bool enabled) override
    {
        auto* event = New(EVT_STEP_SET_BUTTON);
        event->SetString(label.Clone());
        event->SetInt(enabled ? 1 : 0);
        Send(event);
    }

    void SetSegments(const std::vector<double>& fractions) override
    {
        auto* event = New(EVT_STEP_SET_SEGMENTS);
        event->fractions = fractions;
        Send(event);
        std::lock_guard<std::mutex> lock(mutex);
        meter.SetSegments(fractions);
    }

    void SelectSegment(int index) override
    {
        auto* event = New(EVT_STEP_SELECT_SEGMENT);
        event->SetInt(index);
        Send(event);
        std::lock_guard<std::mutex> lock(mutex);
        meter.SelectSegment(index);
    }

    void StepFinished() override
    {
        // Queued from either thread, so that it follows everything posted
        // before it.
        dialog->Post(New(EVT_STEP_FINISHED));
    }

    int Ask(const wxString& text, const wxString& caption, long style) override
    {
        // While the question is open nothing goes on: no figures, and no
        // wait counting down behind the box.
        {
            std::lock_guard<std::mutex> lock(mutex);
            meter.Halt();
        }
        SendFigures();
        if (wxThread::IsMain())
            return wxMessageBox(text, caption, style, dialog->GetPage() ? dialog->GetPage() : dialog);
        auto question = std::make_shared<CQuestion>();
        auto* event = New(EVT_STEP_ASK);
        event->SetString(text.Clone());
        event->caption = caption.Clone();
        event->style = style;
        event->question = question;
        wxMutexLocker lock(question->mutex);
        dialog->Post(event);
        while (!question->done)
            question->answered.Wait();
        return question->answer;
    }

private:
    CStepEvent* New(wxEventType type) { return new CStepEvent(type, serial); }

    // What the step has moved on the line (on the thread that writes).
    uint64_t Bytes() const
    {
        const CComPort* port = countsBytes ? dialog->setup.port.get() : nullptr;
        const uint64_t onLine = port ? port->BytesOnLine() : 0;
        return onLine > baseline ? onLine - baseline : 0;
    }

    // Under the mutex.
    bool NewFigures(wxString& text)
    {
        text = FiguresText(meter.Now(), !detailGivesPercent);
        if (text == figures)
            return false;
        figures = text;
        return true;
    }

    void SendFigures()
    {
        wxString text;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!NewFigures(text))
                return;
        }
        SendText(EVT_STEP_SET_FIGURES, text);
    }

    void SendText(wxEventType type, const wxString& text)
    {
        auto* event = New(type);
        event->SetString(text.Clone()); // no buffer shared across threads
        Send(event);
    }

    void Send(CStepEvent* event)
    {
        if (wxThread::IsMain())
        {
            dialog->Apply(*event);
            delete event;
        }
        else
            dialog->Post(event);
    }

    upgradeDialog* dialog;
    unsigned serial;
    const bool countsBytes;
    uint64_t baseline = 0;

    std::mutex mutex; // the figures, from the worker and the GUI thread's tick
    CProgressMeter meter;
    bool detailGivesPercent = false;
    wxString figures;
};

namespace {

// How often a wait's count-down is redrawn.
constexpr int kFiguresTickMs = 500;

} // namespace

std::function<void(int)> upgradeDialog::endProcess = [](int status) {
    std::fflush(nullptr);
    _exit(status);
};

upgradeDialog::upgradeDialog(wxWindow* parent, wxWindowID id)
    : runner(std::make_unique<CStepRunner>(WizardSteps(), session))
{
    setup.showHelp = [] { ShowCommandLineHelp(); };

    wxString title = _("<MODEL> Firmware Loader");
    title.Replace("<MODEL>", "QWJ2");
    Create(parent, id, title + GetTestBuildNotice(), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX);

    mainSizer = new wxBoxSizer(wxVERTICAL);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    headerLabel = new wxStaticText(this, ID_STATICTEXT1, title);
    headerLabel->SetFont(wxFont(wxFontInfo(16)));
    header->Add(headerLabel, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    headerBitmap = new wxStaticBitmap(this, ID_STATICBITMAP1, GetAppBitmap(64));
    header->Add(headerBitmap, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    mainSizer->Add(header, 0, wxALL | wxEXPAND, 5);

    mainSizer->Add(new wxStaticLine(this, ID_STATICLINE1), 0, wxALL | wxEXPAND, 5);
    auto* firstPage = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    mainSizer->Add(firstPage, 1, wxALL | wxEXPAND | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 5);
    mainSizer->Add(new wxStaticLine(this, ID_STATICLINE2, wxDefaultPosition, wxSize(10, -1)), 0, wxALL | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    prevButton = new wxButton(this, ID_PREV, _("&Previous"));
    nextButton = new wxButton(this, ID_NEXT, _("&Next"));
    exitButton = new wxButton(this, ID_BUTTON2, _("E&xit"));
    nextButton->SetDefault();
    buttons->Add(prevButton, 1, wxALL, 5);
    buttons->Add(nextButton, 1, wxALL, 4);
    buttons->Add(exitButton, 1, wxALL, 4);
    mainSizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);

    SetSizer(mainSizer);
    SetClientSize(ConvertDialogToPixels(wxSize(400, 300)));
    Layout();
    Centre();

    Bind(wxEVT_UPDATE_UI, &upgradeDialog::OnUpdatePrev, this, ID_PREV);
    Bind(wxEVT_UPDATE_UI, &upgradeDialog::OnUpdateNext, this, ID_NEXT);
    Bind(wxEVT_BUTTON, &upgradeDialog::OnPrev, this, ID_PREV);
    Bind(wxEVT_BUTTON, &upgradeDialog::OnNext, this, ID_NEXT);
    Bind(wxEVT_BUTTON, &upgradeDialog::OnExit, this, ID_BUTTON2);
    Bind(wxEVT_CLOSE_WINDOW, &upgradeDialog::OnClose, this);
    for (wxEventType type :
         {EVT_STEP_SET_LABEL, EVT_STEP_SET_DETAIL, EVT_STEP_SET_GAUGE, EVT_STEP_LAYOUT, EVT_STEP_FINISHED,
          EVT_STEP_SET_SEGMENTS, EVT_STEP_SELECT_SEGMENT, EVT_STEP_ASK, EVT_STEP_SET_BUTTON})
        Bind(wxEventTypeTag<CStepEvent>(type), &upgradeDialog::OnStepEvent, this);
    Bind(wxEventTypeTag<CStepEvent>(EVT_STEP_SET_FIGURES), &upgradeDialog::OnStepEvent, this);
    figuresTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &upgradeDialog::OnFiguresTick, this, figuresTimer.GetId());
    figuresTimer.Start(kFiguresTickMs);
}

void upgradeDialog::OnFiguresTick(wxTimerEvent&)
{
    wxString text;
    if (!view || !view->TickFigures(text))
        return;
    if (auto* progress = dynamic_cast<CProgressPage*>(GetPage()))
        progress->ShowFigures(text);
}

upgradeDialog::~upgradeDialog()
{
    if (!WorkerEnds())
    {
        // Only reached when the dialog goes without a close request; the
        // worker would use the setup record after it is gone.
        wxLogMessage("program closed while a step was working");
        wxLog::FlushActive();
        CComPort::ReleaseAllForExit();
        endProcess(EXIT_STATUS_INTERRUPTED);
    }
    LeaveStep();
}

void upgradeDialog::SetSteps(std::vector<CStepRow> rows)
{
    runner = std::make_unique<CStepRunner>(std::move(rows), session);
}

wxWindow* upgradeDialog::GetPage() const
{
    return mainSizer->GetItem(2)->GetWindow();
}

bool upgradeDialog::IsWorkerRunning() const
{
    return currentStep && workerStarted && currentStep->IsAlive();
}

bool upgradeDialog::WorkerEnds()
{
    // A worker that is about to end (every step starts one, most with no
    // work) is given a moment; one that is busy with the unit is not waited
    // for, as it may take minutes or wait for this thread.
    wxStopWatch watch;
    while (IsWorkerRunning() && watch.Time() < 250)
        wxMilliSleep(5);
    return !IsWorkerRunning();
}

void upgradeDialog::LeaveStep()
{
    if (!currentStep)
        return;
    if (workerStarted)
        currentStep->Wait(wxTHREAD_WAIT_BLOCK);
    delete currentStep;
    currentStep = nullptr;
    workerStarted = false;
    view.reset();
}

void upgradeDialog::GoToStep(int target)
{
    const CStepRunner::Move move = CStepRunner::Toward(target, currentIndex);
    LeaveStep();

    int index = -1;
    std::unique_ptr<CUpgradeStep> made = runner->FirstNeeded(move, index);
    if (!made)
        return;
    CUpgradeStep* step = made.release();

    currentIndex = index;
    currentStep = step;
    view = std::make_unique<CView>(this, ++serial, step->Module() >= 0);
    step->view = view.get();

    wxWindow* page = step->CreatePanel(this);
    if (!page && step->row->IsEngine())
        page = MakeEnginePage(this, *step, *runner);
    if (!page)
        page = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    ShowPage(page);
    UpdateWindowUI(wxUPDATE_UI_RECURSE);

    if (step->Run() == wxTHREAD_NO_ERROR)
        workerStarted = true;
    else
        wxLogMessage("worker of %s could not be started", runner->Row(index).name);
}

void upgradeDialog::ShowPage(wxWindow* page)
{
    wxWindow* old = GetPage();
    if (old == page)
        return;
    // A page that goes takes the keyboard focus with it, and a dialog in
    // which nothing has the focus hears no key at all (no shortcut, no Tab):
    // the new page takes it then. Focus on the buttons stays where it is.
    wxWindow* focus = FindFocus();
    const bool focusGoes = !focus || wxGetTopLevelParent(focus) != this || (old && focus->IsDescendant(old));
    // Laid out while hidden (its place reserved), then shown, so that it is
    // first drawn at its final size.
    page->Hide();
    mainSizer->Replace(old, page);
    if (old)
        old->Destroy();
    Layout();
    page->Layout();
    page->Show();
    if (focusGoes)
        page->SetFocus();
}

void upgradeDialog::OnUpdatePrev(wxUpdateUIEvent& event)
{
    if (currentStep)
        event.Enable(currentStep->CanGoPrevious());
}

void upgradeDialog::OnUpdateNext(wxUpdateUIEvent& event)
{
    if (currentStep)
        event.Enable(currentStep->CanGoNext());
}

void upgradeDialog::OnPrev(wxCommandEvent&)
{
    if (currentStep)
        GoToStep(currentStep->GetPreviousStep());
}

void upgradeDialog::OnNext(wxCommandEvent&)
{
    if (currentStep)
        GoToStep(currentStep->GetNextStep());
}

void upgradeDialog::OnExit(wxCommandEvent&)
{
    Close();
}

void upgradeDialog::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && currentIndex >= STEP_DETECT && currentIndex <= STEP_LAST_UPGRADE)
    {
        wxString text = _("Are you sure you want to exit?");
        if (currentIndex >= STEP_FIRST_UPGRADE)
            text += _("\n\nExiting during the firmware loading process could leave your unit "
                      "inoperable.");
        if (const wxString pending = setup.PendingSettings(); !pending.empty())
            text += "\n\n" + wxString::Format(_("The user settings have not been written back yet: they are kept "
                                                "in %s. The next upgrade of this unit offers to finish, or put "
                                                "them back with: %s"),
                                              pending, RestoreCommand(pending));
        // While a module is being programmed a reflex Enter must not leave
        // the unit half-written: No is the default there.
        const long style = currentIndex >= STEP_FIRST_UPGRADE ? wxYES_NO | wxNO_DEFAULT | wxICON_WARNING : wxYES_NO;
        if (wxMessageBox(text, _("Confirm Exit"), style, this) != wxYES)
        {
            event.Veto();
            return;
        }
    }
    if (!WorkerEnds())
    {
        if (const wxString pending = setup.PendingSettings(); !pending.empty())
            wxLogMessage("user settings not written back: they are in %s (%s)", pending, RestoreCommand(pending));
        wxLogMessage("exit confirmed while %s was working", runner->Row(currentIndex).name);
        wxLog::FlushActive();
        // The worker's ports stay open until the process ends; the next run
        // must not find them refused.
        CComPort::ReleaseAllForExit();
        endProcess(EXIT_STATUS_INTERRUPTED);
        return; // only when a test has replaced endProcess
    }
    Destroy();
}

void upgradeDialog::Post(CStepEvent* event)
{
    wxQueueEvent(this, event);
}

void upgradeDialog::OnStepEvent(CStepEvent& event)
{
    // The worker's log lines wait for the GUI thread; write them first, so
    // the file keeps the order in which things happened.
    wxLog::FlushActive();
    if (event.serial != serial || !currentStep)
    {
        // Posted by a step that has been left: its page is gone.
        if (event.question)
            event.question->Answer(wxCANCEL);
        return;
    }
    if (event.GetEventType() == EVT_STEP_FINISHED)
        GoToStep(currentStep->GetFinishTarget());
    else
        Apply(event);
}

void upgradeDialog::Apply(const CStepEvent& event)
{
    const wxEventType type = event.GetEventType();
    wxWindow* page = GetPage();
    if (type == EVT_STEP_ASK)
    {
        const int answer = wxMessageBox(event.GetString(), event.caption, event.style, page ? page : this);
        event.question->Answer(answer);
        return;
    }
    if (!page)
        return;
    if (type == EVT_STEP_LAYOUT)
    {
        page->Layout();
        return;
    }
    auto* progress = dynamic_cast<CProgressPage*>(page);
    if (!progress)
        return;
    wxGaugeEx* gauge = progress->GetProgressGauge();
    if (type == EVT_STEP_SET_LABEL)
        progress->ShowStatus(event.GetString());
    else if (type == EVT_STEP_SET_DETAIL)
        progress->ShowDetail(event.GetString());
    else if (type == EVT_STEP_SET_BUTTON)
        progress->ShowButton(event.GetString(), event.GetInt() != 0);
    else if (type == EVT_STEP_SET_FIGURES)
        progress->ShowFigures(event.GetString());
    else if (!gauge)
        return;
    else if (type == EVT_STEP_SET_GAUGE)
    {
        if (event.GetExtraLong() != 0)
            gauge->AnimateTo(event.GetInt(), static_cast<int>(event.GetExtraLong()));
        else
            gauge->SetValue(event.GetInt());
    }
    else if (type == EVT_STEP_SET_SEGMENTS)
        gauge->SetSegments(event.fractions);
    else if (type == EVT_STEP_SELECT_SEGMENT)
        gauge->SelectSegment(event.GetInt());
}
