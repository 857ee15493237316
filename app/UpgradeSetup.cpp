#include "app/UpgradeSetup.h"

CUpgradeSetup::CUpgradeSetup()
{
    Reset();
}

CUpgradeSetup::~CUpgradeSetup() = default;

void CUpgradeSetup::Reset()
{
    unitMode = UNIT_NORMAL;
    configChanged = false;
    mainLoaded = false;
    probe.Clear();
    hardwareGuessed = false;
    unitBuild.Reset();
    targetBuild.Reset();
    settings.Reset();
    for (int i = 0; i < MODULE_COUNT; ++i)
    {
        selected[i] = false;
        results[i].clear();
    }
}
