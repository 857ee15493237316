// The wizard's steps in order, one typed row each (see CStepRow). The wizard
// and qwj2-flash both walk it through a CStepRunner.
#pragma once

#include "core/StepRow.h"
#include "core/UpgradeStep.h"

#include <vector>

// Every step, row i being step i (a StepTarget). The engine rows can make
// their steps; the page rows are made by the wizard (see WizardSteps), so
// the table needs no display.
const std::vector<CStepRow>& StepTable();
