// A setup record as the detection leaves it, for the selection page tests.
#pragma once

#include "core/UpgradeSetup.h"

#include <string>

inline void AsDetected(CUpgradeSetup& setup, const std::string& build, const std::string& config = "00000000",
                       const std::string& dspVersion = "")
{
    CBuildInfo& unit = setup.found.unitBuild;
    unit.Reset();
    unit.SetHardwareConfig(config);
    unit.SetBuild(build);
    unit.dspVersion = dspVersion;
    unit.DetermineDSPBoard();
    setup.plan.targetBuild = unit;
    setup.found.unitMode = UNIT_NORMAL;
    setup.plan.configChanged = false;
}
