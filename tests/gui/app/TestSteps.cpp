/*
 * Provides the steps the tests put into the wizard. TestSteps builds a table whose every row makes
 * a CTestStep, and each such step reads its own gScript entry when asked whether it is needed,
 * what its worker does and whether Previous and Next are enabled. A test fills gScript before the
 * wizard asks, reads gCreated to see which step objects were built, and calls Release to let a
 * held worker finish. StaticTexts collects a page's labels so a test can compare them as one list.
 */
#include "TestSteps.h"
#include "GuiTest.h"

#include "gui/GaugeEx.h"
#include "gui/SimplePanel.h"

#include <wx/log.h>
#include <wx/stattext.h>

#include <string>

StepScript gScript[STEP_COUNT];
std::vector<int> gCreated;
std::atomic<int> gAnswer{0};

namespace {

// The semaphore starts at zero, so a held worker blocks in Wait until Release posts. Each Post
// frees one Wait, and a Post made with no worker waiting lets the next held worker pass at once.
wxSemaphore gRelease;

class CTestStep : public CUpgradeStep
{
public:
    // Every construction is recorded, so a test can see which steps the wizard built and in what
    // order.
    explicit CTestStep(int index) : index(index) { gCreated.push_back(index); }

    bool IsNeeded() override { return gScript[index].needed; }

    wxWindow* CreatePanel(wxWindow* parent) override
    {
        page = new SimplePanel(parent);
        page->label->SetLabel(wxString::Format("step %d", index));
        page->label->Show();
        page->gauge->Show();
        panel = page;
        return page;
    }

    // Entry is the worker's body. A Plain step returns at once without calling Finish, and every
    // other kind calls Finish with STEP_NEXT or STEP_FINISHED.
    ExitCode Entry() override
    {
        switch (gScript[index].kind)
        {
        case StepKind::Plain:
            break;
        case StepKind::WorkerNext:
            wxLogMessage("step %d worked", index);
            SetPanelLabel("working");
            SetGauge(50);
            Finish(STEP_NEXT);
            break;
        case StepKind::WorkerTerminate:
            Finish(STEP_FINISHED);
            break;
        case StepKind::WorkerHeld: {
            std::vector<double> fractions = {0.25, 0.5, 0.25};
            SetPanelLabel("first");
            SetSegments(fractions.data(), unsigned(fractions.size()));
            fractions.assign(3, 0.0); // the gauge must hold its own copy
            SelectSegment(1);
            SetGauge(50);
            SetPanelLabel("second");
            LayoutPanel();
            gRelease.Wait();
            Finish(STEP_NEXT);
            break;
        }
        case StepKind::WorkerLate:
            Finish(STEP_NEXT);
            SetPanelLabel("too late");
            break;
        case StepKind::WorkerAsk:
            gAnswer = Ask("Continue?", "Question", wxYES_NO);
            Finish(STEP_NEXT);
            break;
        }
        return 0;
    }

    // Both buttons are enabled only on plain steps, so on a worker step only Finish moves the
    // wizard.
    bool CanGoPrevious() override { return gScript[index].kind == StepKind::Plain; }
    bool CanGoNext() override { return gScript[index].kind == StepKind::Plain; }

private:
    int index;
    SimplePanel* page = nullptr;
};

} // namespace

void ResetScript()
{
    for (StepScript& s : gScript)
        s = StepScript();
    gCreated.clear();
    gAnswer = 0;
}

std::vector<CStepRow> TestSteps()
{
    // The names live in a function-level static because each row keeps only a c_str() pointer into
    // them, and the table can outlive this call.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 0; i < STEP_COUNT; ++i)
            list.push_back("TStep" + std::to_string(i));
        return list;
    }();
    std::vector<CStepRow> rows(STEP_COUNT);
    for (int i = 0; i < STEP_COUNT; ++i)
    {
        rows[i].id = i;
        rows[i].name = names[i].c_str();
        // Each factory captures its own copy of i, so row 3 always makes a CTestStep with index 3.
        rows[i].make = [i] { return std::make_unique<CTestStep>(i); };
    }
    return rows;
}

void Release()
{
    gRelease.Post();
}

// Walks the tree depth first: a child's own label comes before the labels of its descendants.
// Newlines become spaces, so a wrapped label compares as one single-line string.
std::vector<std::string> StaticTexts(wxWindow* window)
{
    std::vector<std::string> texts;
    for (wxWindow* child : window->GetChildren())
    {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
        {
            wxString label = text->GetLabel();
            label.Replace("\n", " ");
            texts.push_back(label.ToStdString());
        }
        for (const std::string& inner : StaticTexts(child))
            texts.push_back(inner);
    }
    return texts;
}
