/*
 * Clears the per-run state of the setup record and judges whether the selected modules were all
 * programmed.
 */
#include "app/UpgradeSetup.h"

#include "settings/SettingsFile.h"

CUpgradeSetup::CUpgradeSetup() : settingsBackupFolder(SettingsBackupFolder())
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
    unitSerial.clear();
    targetBuild.Reset();
    settings.Reset();
    settingsBackup.clear();
    settingsNotSaved = false;
    for (int i = 0; i < MODULE_COUNT; ++i)
    {
        selected[i] = false;
        results[i].clear();
    }
}

bool CUpgradeSetup::AllSelectedProgrammed() const
{
    for (int i = 0; i < MODULE_COUNT; ++i)
        if (selected[i] && results[i] != "Program OK")
            return false;
    return true;
}
