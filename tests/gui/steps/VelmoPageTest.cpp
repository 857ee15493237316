// The network module's page in the wizard, against the virtual unit: the
// instructions with Start, a click that starts the upgrade, the button that
// turns to Cancel, the module's progress under its status lines, and a
// Cancel that ends the attempt with the retry question.
#include "StepsKit.h"

#include "gui/GaugeEx.h"
#include "gui/VelmoPanel.h"
#include "gui/WrappingText.h"

#include <wx/button.h>
#include <wx/msgdlg.h>

namespace {

using VelmoPage = WizardTest;

constexpr int kVelmoStep = 14;
constexpr double kScale = 0.1; // the units of this kit run at it

// The record as detection leaves it for the unit, with the module chosen.
void Connect(CUpgradeSetup& setup, const vu::CVirtualUnit& unit)
{
    setup.time.SetScale(kScale);
    setup.port = std::make_unique<CComPort>();
    setup.port->SetTimeBase(&setup.time);
    ASSERT_TRUE(setup.port->Open(unit.SlavePath(), 115200));
    setup.found.portName = unit.SlavePath();
    setup.found.unitBuild.SetModel("R430");
    setup.plan.selected[MODULE_VELMO] = true;
}

void Click(wxButton* button)
{
    ASSERT_TRUE(button->IsEnabled()) << "the button is disabled";
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

class ExpectRetryQuestion : public wxExpectModalBase<wxMessageDialog, ExpectRetryQuestion>
{
public:
    explicit ExpectRetryQuestion(int answer) : answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetTitle(), "Firmware Load Error - Retry?");
        EXPECT_TRUE(Says(box->GetMessage(), "An error has occured loading the Velmo/OSD firmware."));
        return answer;
    }

private:
    int answer;
};

TEST_F(VelmoPage, StartBeginsTheUpgradeAndTheButtonTurnsToCancel)
{
    auto unit = StartUnit(UnitWith("R430", "R430_HX21_XM"));
    Connect(Record(), *unit);
    dialog->GoToStep(kVelmoStep);
    ASSERT_EQ(dialog->GetCurrentIndex(), kVelmoStep);
    wxWeakRef<wxWindow> page = dialog->GetPage();
    auto* velmo = dynamic_cast<VelmoPanel*>(page.get());
    ASSERT_NE(velmo, nullptr);
    wxButton* button = Find<wxButton>("ID_START");
    ASSERT_EQ(button, velmo->button);
    EXPECT_TRUE(velmo->gauge->IsShown());
    EXPECT_TRUE(velmo->text->IsShown());
    EXPECT_FALSE(button->IsEnabled()); // until the step offers it

    ASSERT_TRUE(RunUntil([&] { return button->IsEnabled() && Says(velmo->text->GetLabel(), "Press the Start"); }));
    EXPECT_TRUE(Says(velmo->text->GetLabel(), "To perform a Velmo/OSD upgrade you must have a Velmo USB stick image"));
    EXPECT_EQ(button->GetLabel(), "Start");
    EXPECT_EQ(velmo->gauge->GetValue(), 0);

    Click(button);
    EXPECT_FALSE(button->IsEnabled()); // at once, before the worker sees it
    ASSERT_TRUE(RunUntil([&] { return Says(velmo->text->GetLabel(), "Initiating Velmo/OSD upgrade."); }));
    EXPECT_FALSE(Says(velmo->text->GetLabel(), "Press the Start"));
    ASSERT_TRUE(RunUntil([&] { return button->IsEnabled() && button->GetLabel() == "Cancel"; }));

    // The module's steps: a detail line under the status lines, and the
    // gauge with it over the whole upgrade (half of the second of four
    // steps), so that it never falls back.
    ASSERT_TRUE(RunUntil([&] { return Says(velmo->text->GetLabel(), "Step 2 of 4 (50%)"); }, 20000));
    EXPECT_TRUE(
        Says(velmo->text->GetLabel(), "Initiating Velmo/OSD upgrade. USB Image found. Upgrade started.  Step 2"));
    EXPECT_EQ(velmo->gauge->GetValue(), wxGaugeEx::kRange * 3 / 8);
    // Which module of how many, and what not to do meanwhile.
    EXPECT_TRUE(velmo->banner->IsShown());
    EXPECT_TRUE(Says(velmo->banner->GetLabel(), "Module 1 of 1: Velmo/OSD. Keep the unit switched on"));

    ASSERT_TRUE(ArriveAt(STEP_FINISHED));
    EXPECT_FALSE(page); // the summary's page took its place
    EXPECT_EQ(Record().results[MODULE_VELMO], ModuleResult::ProgramOk);
}

TEST_F(VelmoPage, CancelEndsTheAttemptAndAsksWhatNext)
{
    vu::UnitOptions o = UnitWith("R430", "R430_HX21_XM");
    o.faults.items["velmo-silent"] = -1;
    auto unit = StartUnit(o);
    Connect(Record(), *unit);
    LogLines log;
    dialog->GoToStep(kVelmoStep);
    auto* velmo = dynamic_cast<VelmoPanel*>(dialog->GetPage());
    ASSERT_NE(velmo, nullptr);
    wxButton* button = velmo->button;

    ASSERT_TRUE(RunUntil([&] { return button->IsEnabled(); }));
    Click(button);
    ASSERT_TRUE(RunUntil([&] { return button->IsEnabled() && button->GetLabel() == "Cancel"; }));
    RunFor(300); // the module answers its questions, then says nothing

    Click(button);
    EXPECT_FALSE(button->IsEnabled());
    wxTEST_DIALOG(EXPECT_TRUE(ArriveAt(STEP_FINISHED)), ExpectRetryQuestion(wxID_CANCEL));
    EXPECT_EQ(Record().results[MODULE_VELMO], ModuleResult::Error);
    EXPECT_TRUE(log.InOrder({"start Velmo upgrade", "download boot loader OK", "terminate selected"}));
}

} // namespace
