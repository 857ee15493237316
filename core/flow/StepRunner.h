// Walks a step table for a front end: makes each row's step in one unit's
// session, finds the next step that is needed, knows the modules of a pass
// and runs an engine's work where no worker thread is wanted. The wizard
// (upgradeDialog::GoToStep) and qwj2-flash (CFlashSession::RunEngines) both
// move through their steps with it.
#pragma once

#include "core/StepRow.h"
#include "core/UpgradeStep.h"

#include <memory>
#include <vector>

class CUnitSession;

class CStepRunner
{
public:
    // rows: the steps in order, row i being step i (StepTable(), the
    // wizard's own with its pages, or a test's).
    CStepRunner(std::vector<CStepRow> rows, CUnitSession& session);

    const std::vector<CStepRow>& Rows() const { return rows; }
    int Count() const { return static_cast<int>(rows.size()); }
    const CStepRow& Row(int index) const { return rows[index]; }

    // The step of a row, given its row and attached to the session; null
    // (and said in the log) when the row's step is not part of this build.
    std::unique_ptr<CUpgradeStep> Make(int index) const;

    // Where a move from the step at current to target (an index, STEP_NEXT
    // or STEP_PREVIOUS) starts looking, and in which direction.
    struct Move
    {
        int index;
        bool forward;
    };
    static Move Toward(int target, int current);
    // The first step from the move on that is needed, its index in index.
    // Passed by are the steps not needed; travel backward past the first
    // row turns forward. Null (and logged) when none is left.
    std::unique_ptr<CUpgradeStep> FirstNeeded(Move move, int& index) const;

    // The modules of this pass in the order their engines run: those whose
    // engine is needed now and those whose engine has left a result already.
    std::vector<int> ModulePlan() const;

    // An engine's work on the calling thread, as the terminal front end
    // runs it: its heading goes to its view, then its worker's body runs,
    // logging to the session's log. Where the wizard would go next (its
    // finish target).
    int RunHere(CUpgradeStep& step) const;

private:
    std::vector<CStepRow> rows;
    CUnitSession& session;
};
