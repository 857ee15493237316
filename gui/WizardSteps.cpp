/*
 * Takes the step table and gives each page row the function that makes its step.
 */
#include "gui/WizardSteps.h"

#include "core/flow/StepTable.h"

namespace {

// The Progress and Network kinds get no maker here and return nullptr.
StepMaker PageMaker(PageKind kind)
{
    switch (kind)
    {
    case PageKind::Welcome:
        return MakeWelcomeStep;
    case PageKind::ComPort:
        return MakeComPortStep;
    case PageKind::Detect:
        return MakeDetectStep;
    case PageKind::NotFound:
        return MakeNotFoundStep;
    case PageKind::Hardware:
        return MakeSelectHardwareStep;
    case PageKind::VideoOptions:
        return MakeSelectHX904LConfigStep;
    case PageKind::Components:
        return MakeSelectUpgradeStep;
    case PageKind::Finished:
        return MakeFinishedStep;
    case PageKind::Resume:
        return MakeResumeStep;
    case PageKind::Progress:
    case PageKind::Network:
        break;
    }
    return nullptr;
}

} // namespace

std::vector<CStepRow> WizardSteps()
{
    std::vector<CStepRow> rows = StepTable();
    for (CStepRow& row : rows)
        if (!row.IsEngine())
            row.make = PageMaker(row.page);
    return rows;
}
