// A wizard dialog on the test steps, cleaned up after each test.
#pragma once

#include "GuiTest.h"
#include "TestSteps.h"

#include "gui/UpgradeDialog.h"
#include "gui/WindowIds.h"
#include "gui/WizardSteps.h"

#include <wx/button.h>

#include <gtest/gtest.h>

class DialogFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetScript();
        dialog = new upgradeDialog(nullptr);
        dialog->SetSteps(TestSteps());
        dialog->Show();
    }

    void TearDown() override
    {
        if (!dialog)
            return;
        // Workers with no work end at once, but not before the test looks.
        ASSERT_TRUE(RunUntil([&] { return !dialog->IsWorkerRunning(); }, 2000)) << "a test left a worker running";
        if (!IsGoing(dialog))
            dialog->Destroy();
        DeletePending();
    }

    wxButton* Button(int id) const { return dynamic_cast<wxButton*>(dialog->FindWindow(id)); }

    // What a click does: the button's command event, handled by the dialog.
    void Press(int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(Button(id));
        Button(id)->GetEventHandler()->ProcessEvent(click);
    }

    wxWeakRef<upgradeDialog> dialog;
};
