// What the step tests share: a log that keeps its
// lines, a view that records what a step's worker shows, virtual units on
// pseudo-terminals, and fixtures that never let a test near a system port.
#pragma once

#include "GuiTest.h"

#include "app/UpgradeDialog.h"
#include "app/UpgradeSetup.h"
#include "app/UpgradeStep.h"
#include "app/WindowIds.h"
#include "link/Timing.h"
#include "steps/PortList.h"
#include "unit/VirtualUnit.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/ctrlsub.h>
#include <wx/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A label as one line: the breaks that wrapping put in (and the text's
// own) become blanks.
inline std::string Unwrapped(const wxString& label)
{
    wxString text = label;
    text.Replace("\n", " ");
    return text.ToStdString();
}

inline bool Says(const wxString& label, const std::string& phrase)
{
    return Unwrapped(label).find(phrase) != std::string::npos;
}

// Every message logged while it is the active target (a worker's lines
// arrive when the event loop flushes them).
class LogLines : public wxLog
{
public:
    LogLines() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogLines() override { wxLog::SetActiveTarget(previous); }

    std::vector<std::string> Lines()
    {
        wxLog::FlushActive();
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }
    bool Has(const std::string& line)
    {
        const auto all = Lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool HasPrefix(const std::string& prefix)
    {
        for (const std::string& line : Lines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

protected:
    void DoLogRecord(wxLogLevel, const wxString& text, const wxLogRecordInfo&) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(text.ToStdString());
    }

private:
    wxLog* previous;
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Records what a step shows; the first label (the detection has found the
// unit) may switch to a faster time scale, so that the half-minute power-on
// wait does not slow the tests while the probe keeps safe margins.
class RecordingView : public CStepView
{
public:
    void SetLabel(wxWindow*, const wxString& text) override
    {
        labels.push_back(text.ToStdString());
        if (scaleAfterFirstLabel > 0)
            qwj::SetTimeScale(scaleAfterFirstLabel);
    }
    void SetGauge(wxGaugeEx*, int percent, int) override { gauge.push_back(percent); }
    void Layout(wxWindow*) override { ++layouts; }
    void SetSegments(wxGaugeEx*, const std::vector<double>&) override {}
    void SelectSegment(wxGaugeEx*, int) override {}
    void StepFinished() override { ++finished; }
    int Ask(wxWindow*, const wxString&, const wxString&, long) override { return wxCANCEL; }

    std::vector<std::string> labels;
    std::vector<int> gauge;
    int layouts = 0;
    int finished = 0;
    double scaleAfterFirstLabel = 0;
};

// A step with no page of its own: the detection runs on it without a window.
class BareStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow*) override { return nullptr; }
};

// Time scales: the probe waits for replies (25 ms for the model line), the
// power-on wait only counts.
constexpr double kProbeScale = 0.25;
constexpr double kFastScale = 0.01;

// A virtual unit on a pseudo-terminal of its own, answering in this process.
inline std::unique_ptr<vu::CVirtualUnit> StartUnit(vu::UnitOptions options)
{
    options.timeScale = 0.1;
    auto unit = std::make_unique<vu::CVirtualUnit>(options);
    const std::string error = unit->Start();
    EXPECT_EQ(error, "");
    return unit;
}

inline vu::UnitOptions UnitWith(const std::string& model, const std::string& build,
                                const std::string& videoConfig = "00000000")
{
    vu::UnitOptions o;
    o.model = model;
    o.build = build;
    o.videoConfig = videoConfig;
    return o;
}

// The entries of a choice or combo box, in order.
inline std::vector<std::string> Entries(const wxItemContainer* control)
{
    std::vector<std::string> entries;
    for (unsigned i = 0; i < control->GetCount(); ++i)
        entries.push_back(control->GetString(i).ToStdString());
    return entries;
}

// The candidates "Auto Detect" gets; outside a test that sets them: none.
inline void OfferPorts(const std::vector<std::string>& ports)
{
    SetPortSource([ports](wxArrayString& list) {
        for (const std::string& port : ports)
            list.Add(port);
    });
}

class StepsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        OfferPorts({});
        qwj::SetTimeScale(kProbeScale);
    }
    void TearDown() override
    {
        OfferPorts({});
        qwj::SetTimeScale(1.0);
    }
};

// A wizard dialog with the program's own steps.
class WizardTest : public StepsTest
{
protected:
    void SetUp() override
    {
        StepsTest::SetUp();
        dialog = new upgradeDialog(nullptr);
        dialog->Show();
    }

    void TearDown() override
    {
        if (dialog)
        {
            EXPECT_TRUE(RunUntil([&] { return !dialog->IsWorkerRunning(); }, 30000))
                << "a worker was still running";
            dialog->Destroy();
            wxTheApp->ProcessIdle();
        }
        StepsTest::TearDown();
    }

    CUpgradeSetup& Record() { return dialog->setup; }

    wxButton* Button(int id) const { return wxDynamicCast(dialog->FindWindow(id), wxButton); }

    // A click: the button's command event, handled by the dialog.
    void Press(int id)
    {
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        ASSERT_TRUE(Button(id)->IsEnabled()) << "the button is disabled";
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(Button(id));
        Button(id)->GetEventHandler()->ProcessEvent(click);
    }

    template <class T>
    T* Find(const char* name) const
    {
        wxWindow* page = dialog->GetPage();
        return page ? dynamic_cast<T*>(page->FindWindow(name)) : nullptr;
    }

    // Waits until the wizard stands on index with no worker running.
    bool ArriveAt(int index, long timeoutMs = 30000)
    {
        return RunUntil(
            [&] { return dialog->GetCurrentIndex() == index && !dialog->IsWorkerRunning(); }, timeoutMs);
    }

    wxWeakRef<upgradeDialog> dialog;
};
