// The step base without any window: defaults, registration by name, the
// window operations through a recording view, and Query on a real line.
#include "app/UpgradeSetup.h"
#include "app/UpgradeStep.h"
#include "link/Pty.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Writes each view call into calls as one line of text, so a test can compare the whole sequence
// at once. Pointers show only as w or null, and Ask returns wxNO every time.
class RecordingView : public CStepView
{
public:
    void SetLabel(wxWindow* window, const wxString& text) override
    {
        calls.push_back("label " + Id(window) + " " + text.ToStdString());
    }
    void SetGauge(wxGaugeEx* gauge, int percent, int durationMs) override
    {
        calls.push_back("gauge " + Id(gauge) + " " + std::to_string(percent) + " " +
                        std::to_string(durationMs));
    }
    void Layout(wxWindow* window) override { calls.push_back("layout " + Id(window)); }
    void SetSegments(wxGaugeEx* gauge, const std::vector<double>& fractions) override
    {
        std::string text = "segments " + Id(gauge);
        for (double f : fractions)
            text += " " + std::to_string(f).substr(0, 4);
        calls.push_back(text);
    }
    void SelectSegment(wxGaugeEx* gauge, int index) override
    {
        calls.push_back("select " + Id(gauge) + " " + std::to_string(index));
    }
    void StepFinished() override { calls.push_back("finished"); }
    int Ask(wxWindow*, const wxString& text, const wxString&, long) override
    {
        calls.push_back("ask " + text.ToStdString());
        return wxNO;
    }

    std::vector<std::string> calls;

private:
    static std::string Id(const void* p) { return p ? "w" : "null"; }
};

// Fixed non-null addresses: RecordingView only compares them with null, so no real window or gauge
// has to exist.
wxWindow* const kWindow = reinterpret_cast<wxWindow*>(0x1000);
wxGaugeEx* const kGauge = reinterpret_cast<wxGaugeEx*>(0x2000);

// An engine-like step: its worker reports progress and finishes.
class CCoreTestStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow*) override { return nullptr; }

    ExitCode Entry() override
    {
        double fractions[] = {0.25, 0.75};
        SetSegments(kGauge, fractions, 2);
        fractions[0] = 0.9; // the view must hold its own copy
        SetPanelLabel(kWindow, "Programming");
        SelectSegment(kGauge, 1);
        AnimateGauge(kGauge, 100, 1400);
        SetGauge(kGauge, 40);
        LayoutPanel(kWindow);
        // Ask's return value is kept so each test can see whether a view answered (wxNO) or no
        // view was set.
        answer = Ask(kWindow, "retry?", "Error", 0);
        Finish(STEP_NEXT);
        return 0;
    }

    int answer = 0;

    wxDECLARE_DYNAMIC_CLASS(CCoreTestStep);
};

wxIMPLEMENT_DYNAMIC_CLASS(CCoreTestStep, CUpgradeStep);

TEST(UpgradeStep, DefaultsOfTheBase)
{
    CCoreTestStep step;
    EXPECT_TRUE(step.IsNeeded());
    EXPECT_EQ(step.GetNextStep(), STEP_NEXT);
    EXPECT_EQ(step.GetPreviousStep(), STEP_PREVIOUS);
    EXPECT_FALSE(step.CanGoPrevious());
    EXPECT_FALSE(step.CanGoNext());
    EXPECT_FALSE(step.DoUpgrade());
    EXPECT_EQ(step.GetFinishTarget(), -1);
    // The two special targets are fixed at 20 and 21, both above STEP_LAST_UPGRADE (17), so
    // neither can be mistaken for an index in the step list.
    EXPECT_EQ(STEP_NEXT, 20);
    EXPECT_EQ(STEP_PREVIOUS, 21);
}

TEST(UpgradeStep, CreatedByClassName)
{
    wxObject* object = wxCreateDynamicObject("CCoreTestStep");
    auto* step = dynamic_cast<CUpgradeStep*>(object);
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->IsKindOf(wxCLASSINFO(CUpgradeStep)));
    delete object;
    // A class name that is not registered gives null rather than an object.
    EXPECT_EQ(wxCreateDynamicObject("CNoSuchStep"), nullptr);
}

TEST(UpgradeStep, WorkerGoesThroughTheViewInOrderAndFinishesLast)
{
    CCoreTestStep step;
    RecordingView view;
    step.view = &view;
    // Run starts Entry on the step's own thread; Wait blocks until Entry returns, so calls is
    // complete before it is read.
    ASSERT_EQ(step.Run(), wxTHREAD_NO_ERROR);
    step.Wait(wxTHREAD_WAIT_BLOCK);

    const std::vector<std::string> expected = {
        "segments w 0.25 0.75", "label w Programming", "select w 1", "gauge w 100 1400",
        "gauge w 40 0",         "layout w",            "ask retry?", "finished"};
    // AnimateGauge passes its duration through; SetGauge arrives as a gauge call with 0. The
    // finished line comes after the answered question, as the last call.
    EXPECT_EQ(view.calls, expected);
    EXPECT_EQ(step.answer, wxNO);
    EXPECT_EQ(step.GetFinishTarget(), STEP_NEXT);
}

TEST(UpgradeStep, WithoutAViewNothingHappensAndQuestionsAreCancelled)
{
    CCoreTestStep step;
    ASSERT_EQ(step.Run(), wxTHREAD_NO_ERROR);
    step.Wait(wxTHREAD_WAIT_BLOCK);
    // Without a view, the window calls are dropped and Ask gives wxCANCEL, but Finish still
    // records its target.
    EXPECT_EQ(step.answer, wxCANCEL);
    EXPECT_EQ(step.GetFinishTarget(), STEP_NEXT);
}

TEST(UpgradeStep, QueryAsksTheUnitOnTheSetupPort)
{
    CCoreTestStep step;
    CUpgradeSetup setup;
    step.setup = &setup;
    // With setup.port not set, Query returns an empty string and writes nothing.
    EXPECT_EQ(step.Query("Main.Build"), ""); // no port yet

    // The slave side of the pseudo-terminal is opened as the setup's port; this test's thread
    // plays the unit on the other side.
    CPty unit;
    ASSERT_TRUE(unit.IsOk()) << unit.GetError();
    setup.port = std::make_unique<CComPort>();
    ASSERT_TRUE(setup.port->Open(unit.GetSlavePath(), 115200));

    std::string asked;
    // The peer thread is started before Query, which writes the request and then waits for the
    // reply.
    std::thread peer([&] {
        char buffer[64] = {};
        // Reads exactly the 13 bytes of the request, with a timeout of 2000.
        const size_t n = unit.Read(buffer, 13, 2000); // "\rMain.Build?\r"
        asked.assign(buffer, n);
        const char reply[] = "Main.Build=R430_HX21_DAB\r";
        unit.Write(reply, sizeof reply - 1);
    });
    const wxString value = step.Query("Main.Build");
    peer.join();
    EXPECT_EQ(asked, "\rMain.Build?\r");
    // Query returns only the part after the equals sign, without the trailing carriage return.
    EXPECT_EQ(value, "R430_HX21_DAB");
}

} // namespace
