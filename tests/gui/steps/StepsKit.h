// What the step tests share: a log that keeps its
// lines, a view that records what a step's worker shows, virtual units on
// pseudo-terminals, and fixtures that never let a test near a system port.
#pragma once

#include "GuiTest.h"
#include "LogLines.h"
#include "ResultPrint.h"
#include "UnitKit.h"

#include "gui/UpgradeDialog.h"
#include "core/UpgradeSetup.h"
#include "core/UpgradeStep.h"
#include "gui/WindowIds.h"
#include "core/PortList.h"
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

// The entries of a choice or combo box, in order.
inline std::vector<std::string> Entries(const wxItemContainer* control)
{
    std::vector<std::string> entries;
    for (unsigned i = 0; i < control->GetCount(); ++i)
        entries.push_back(control->GetString(i).ToStdString());
    return entries;
}

class StepsTest : public testing::Test
{};

// A wizard dialog with the program's own steps.
class WizardTest : public StepsTest
{
protected:
    void SetUp() override
    {
        StepsTest::SetUp();
        dialog = new upgradeDialog(nullptr);
        OfferPorts(dialog->setup, {});
        dialog->setup.time.SetPauseScale(kProbeScale);
        dialog->Show();
    }

    void TearDown() override
    {
        if (dialog)
        {
            EXPECT_TRUE(RunUntil([&] { return !dialog->IsWorkerRunning(); }, 30000)) << "a worker was still running";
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
        return RunUntil([&] { return dialog->GetCurrentIndex() == index && !dialog->IsWorkerRunning(); }, timeoutMs);
    }

    wxWeakRef<upgradeDialog> dialog;
};
