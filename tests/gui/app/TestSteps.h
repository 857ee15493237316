// Steps that exist only in the tests: TStep0 to TStep19, one per index of
// the wizard, each behaving as its entry in gScript says.
#pragma once

#include "core/StepRow.h"
#include "core/UpgradeStep.h"

#include <wx/thread.h>

#include <atomic>
#include <vector>

enum class StepKind
{
    Plain,           // no worker; Previous and Next enabled
    WorkerNext,      // worker logs, updates its page, then Finish(STEP_NEXT)
    WorkerTerminate, // worker calls Finish(STEP_FINISHED)
    WorkerHeld,      // worker updates its page, waits for Release(), then Finish(STEP_NEXT)
    WorkerLate,      // Finish(STEP_NEXT), then one more label change
    WorkerAsk        // asks a question, keeps the answer, then Finish(STEP_NEXT)
};

struct StepScript
{
    bool needed = true;
    StepKind kind = StepKind::Plain;
};

extern StepScript gScript[STEP_COUNT];
extern std::vector<int> gCreated; // index of every step object created, in order
extern std::atomic<int> gAnswer;  // what the last WorkerAsk step was told

// Resets the script: every step needed and plain.
void ResetScript();
// The test steps' table: TStep0 ... TStep19. A test puts a real step in
// with the wizard's row (WizardSteps()[index]).
std::vector<CStepRow> TestSteps();
// Lets a held worker go on.
void Release();
