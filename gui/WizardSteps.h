// The wizard's steps: the step table with the makers of its pages, which
// need a display, and the engines' pages made from their rows.
#pragma once

#include "core/StepRow.h"
#include "core/UpgradeStep.h"

#include <memory>
#include <vector>

class CStepRunner;
class wxWindow;

// StepTable() with every page row able to make its step.
std::vector<CStepRow> WizardSteps();

// An engine's page, as its row says (a heading and a gauge, or the network
// module's page), with the banner that counts the modules of the pass.
wxWindow* MakeEnginePage(wxWindow* parent, CUpgradeStep& step, const CStepRunner& runner);

// The page steps, each made where its page is built.
std::unique_ptr<CUpgradeStep> MakeWelcomeStep();
std::unique_ptr<CUpgradeStep> MakeComPortStep();
std::unique_ptr<CUpgradeStep> MakeDetectStep();
std::unique_ptr<CUpgradeStep> MakeNotFoundStep();
std::unique_ptr<CUpgradeStep> MakeSelectHardwareStep();
std::unique_ptr<CUpgradeStep> MakeSelectHX904LConfigStep();
std::unique_ptr<CUpgradeStep> MakeSelectUpgradeStep();
std::unique_ptr<CUpgradeStep> MakeFinishedStep();
std::unique_ptr<CUpgradeStep> MakeResumeStep();
