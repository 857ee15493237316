/*
 * Walks a step table for one unit's session. Make builds a row's step, points it back at its row
 * and attaches it to the session. Toward turns a wizard target into a start index and direction.
 * FirstNeeded then makes steps one by one from there until one reports IsNeeded. ModulePlan scans
 * the engine rows once for the modules of a pass, and RunHere runs a step's Entry on the calling
 * thread.
 */
#include "core/flow/StepRunner.h"

#include "core/UnitSession.h"

#include <wx/log.h>

#include <algorithm>

// The session is held by reference, so it must outlive the runner and every step it makes.
CStepRunner::CStepRunner(std::vector<CStepRow> rows, CUnitSession& session) : rows(std::move(rows)), session(session) {}

std::unique_ptr<CUpgradeStep> CStepRunner::Make(int index) const
{
    // The index is not checked: callers must pass 0 to Count()-1.
    const CStepRow& row = rows[index];
    std::unique_ptr<CUpgradeStep> step = row.make ? row.make() : nullptr;
    if (!step)
    {
        wxLogMessage("step %s is not part of this build, passed by", row.name);
        return nullptr;
    }
    // The pointer is into this runner's rows, so a step must not outlive its runner.
    step->row = &row;
    session.Attach(*step);
    return step;
}

// For example, target 5 from current 7 gives {5, false}, and STEP_NEXT from 3 gives {4, true}.
CStepRunner::Move CStepRunner::Toward(int target, int current)
{
    if (target == STEP_NEXT)
        return {current + 1, true};
    if (target == STEP_PREVIOUS)
        return {current - 1, false};
    // The resume page lies outside the order of a pass: from it the way on
    // past the detection is forward.
    return {target, target >= current || (current == STEP_RESUME && target > STEP_DETECT)};
}

std::unique_ptr<CUpgradeStep> CStepRunner::FirstNeeded(Move move, int& index) const
{
    const int count = Count();
    int at = move.index;
    bool forward = move.forward;
    // Every index is visited at most twice (once each way), so a table in
    // which nothing is needed cannot loop for ever.
    for (int tries = 0; tries <= 2 * count; ++tries)
    {
        // Going back from row 0 (STEP_PREVIOUS gives -1) clamps to 0 and turns forward.
        if (at < 0)
        {
            at = 0;
            forward = true;
        }
        // Running past the last row ends the search; there is no wrap-around.
        if (at >= count)
            break;
        std::unique_ptr<CUpgradeStep> step = Make(at);
        // A row with no step in this build counts as not needed.
        if (step && step->IsNeeded())
        {
            index = at;
            return step;
        }
        at += forward ? 1 : -1;
    }
    wxLogMessage("no step left to show");
    return nullptr;
}

std::vector<int> CStepRunner::ModulePlan() const
{
    std::vector<int> plan;
    for (int index = 0; index < Count(); ++index)
    {
        const CStepRow& row = rows[index];
        // Only engine rows with a module count. Each module is listed once, at the first of its
        // rows that counts, so the three MODULE_DSP rows add it at most once.
        if (!row.IsEngine() || row.module < 0 || std::find(plan.begin(), plan.end(), row.module) != plan.end())
            continue;
        // A module that already has a result stays in the plan even when its engine is no longer
        // needed.
        bool counts = session.setup.results[row.module] != ModuleResult::None;
        if (!counts && row.make)
        {
            // Made only to ask IsNeeded: it gets its row and setup but is not attached to the
            // session.
            std::unique_ptr<CUpgradeStep> step = row.make();
            step->row = &row;
            step->setup = &session.setup;
            counts = step->IsNeeded();
        }
        if (counts)
            plan.push_back(row.module);
    }
    return plan;
}

int CStepRunner::RunHere(CUpgradeStep& step) const
{
    const CSessionLog log(session);
    // Rows with no heading (the Velmo row) keep the panel's label.
    if (step.row && step.row->heading)
        step.SetPanelLabel(step.row->Heading());
    step.Entry();
    return step.GetFinishTarget();
}
