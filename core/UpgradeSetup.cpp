/*
 * Builds and clears the record every step shares. The constructor fixes the backup folder and
 * calls Reset; Reset clears the detection and the plan and then calls BeginPass, which clears only
 * what one pass did. So a re-detection or a run from files can start a pass without losing what
 * the unit was found to be. The pending-settings path sits behind a mutex, because another thread
 * reads it while the main controller step sets it.
 */
#include "core/UpgradeSetup.h"

#include "settings/SettingsFile.h"

#include <wx/log.h>

namespace {

constexpr unsigned kTraceJoinMs = 5;

} // namespace

CUpgradeSetup::CUpgradeSetup() : settingsBackupFolder(SettingsBackupFolder())
{
    Reset();
}

CUpgradeSetup::~CUpgradeSetup() = default;

void CUpgradeSetup::Reset()
{
    found.unitMode = UNIT_NORMAL;
    plan.configChanged = false;
    found.probe.Clear();
    found.hardwareGuessed = false;
    found.unitBuild.Reset();
    found.unitSerial.clear();
    plan.targetBuild.Reset();
    // Every module starts unselected; a re-detection skips Reset, so it keeps the selection.
    for (bool& selected : plan.selected)
        selected = false;
    BeginPass();
}

void CUpgradeSetup::BeginPass()
{
    mainLoaded = false;
    settings.Reset();
    settingsBackup.clear();
    settingsNotSaved = false;
    settingsRestored = false;
    journalNotWritten.clear();
    finishedUpgrade.reset();
    journal = CJournal();
    found.offers.clear();
    found.unfinished.reset();
    found.unfinishedByPort = false;
    plan.resume = false;
    // This goes through the mutex as well, so a thread reading PendingSettings never sees a
    // half-written path.
    SetPendingSettings(wxString());
    for (int i = 0; i < MODULE_COUNT; ++i)
    {
        results[i] = ModuleResult::None;
        causes[i].clear();
    }
}

qwj::Outcome CUpgradeSetup::OpenTrace(const wxString& path)
{
    // The new trace replaces the old one only once it has opened; when the open fails, the earlier
    // trace stays in place.
    auto opened = std::make_unique<qwj::CLineTrace>();
    if (qwj::Outcome outcome = opened->Open(std::string(path.fn_str()), qwj::TraceSide::Host); !outcome)
        return outcome;
    // The unit's replies are read a byte at a time: bytes that come within
    // a few milliseconds share a line.
    opened->JoinWithin(kTraceJoinMs);
    trace = std::move(opened);
    wxLogMessage("line trace: %s", path);
    return qwj::Outcome::Ok();
}

wxString CUpgradeSetup::PendingSettings() const
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    // Clone hands the caller its own copy, with no data shared with the guarded member.
    return pendingSettings.Clone();
}

void CUpgradeSetup::SetPendingSettings(const wxString& path)
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingSettings = path.Clone();
}

bool CUpgradeSetup::AllSelectedProgrammed() const
{
    for (int i = 0; i < MODULE_COUNT; ++i)
        if (plan.selected[i] && !Programmed(results[i]))
            return false;
    return true;
}
