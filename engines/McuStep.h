// The main controller: the 133,120-byte main image, either through the
// running firmware's loader (v1.19 and later), or through the controller's
// Renesas boot loader (older firmware, which restarts into it on request,
// and a unit found in it). The user settings are read before and written
// back after; a failed attempt asks for a power cycle. Each step reached
// goes to the upgrade's journal before the next is taken, and an upgrade
// an earlier run left unfinished is finished from its journal (setup's
// resume): programmed again unless the unit had confirmed the image, then
// its settings file written back.
#pragma once

#include "engines/UpgradeEngine.h"
#include "link/Outcome.h"
#include "settings/UpgradeJournal.h"

class CUpgradeMCUStep : public CUpgradeEngine
{
public:
    bool IsNeeded() override;
    ExitCode Entry() override;
    // One attempt on a unit that answers the text protocol.
    bool DoUpgrade() override;
    // After a power cycle: the boot loader first, then the firmware.
    bool RetryMainUpgrade();
    // Synchronises with the boot loader at 9,600 bits/s.
    bool SyncBootLoader();
    // Speed, ID check, the two loader stages, then ProgramMainImage.
    bool RunBootLoader();
    // The image in 1 KiB blocks from the top down, then its CRC-32.
    bool ProgramMainImage();

private:
    // Reads the user settings and writes them to a file before anything is
    // erased. When either fails it asks whether to try again, skip the main
    // controller or stop; false when the step is over (Finish was called).
    bool KeepSettings();
    // The file of the settings read, written once per pass, and the
    // journal beside it; the reason names the folder or file when either
    // cannot be written.
    qwj::Outcome SaveSettingsBackup();
    // Finishing an earlier upgrade: what its journal says is left. False
    // when the main controller need not be programmed again.
    bool ResumeNeedsProgramming();
    // Writes the settings back; the journal ends when the unit confirmed
    // every one.
    void RestoreSettings();
    // Finishing an upgrade the unit confirmed: only the settings the
    // upgrade lost are written back, never over one changed since.
    void KeepOwnersChanges();
    // A step reached, in the journal (when this pass keeps one). False when
    // it could not be written (JournalProblem has said so).
    bool Note(JournalStep step);
    // A journal write that failed is said on the page at once and kept for
    // the summary; true when written was a success.
    bool JournalProblem(const qwj::Outcome& written);
    // Asks for the model a few times before calling the unit silent.
    bool UnitAnswers();
    // The attempt ends without the settings written back: the log names
    // the file and the command that restores it.
    void SettingsLeft();
    bool Fail(ModuleResult result);
};
