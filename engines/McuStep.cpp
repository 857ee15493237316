#include "engines/McuStep.h"

#include "core/UpgradeSetup.h"
#include "firmware/EmbeddedBlocks.h"
#include "link/Crc32.h"
#include "link/RenesasBoot.h"
#include "settings/SettingsFile.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <vector>

namespace {

// The firmware that takes the second stage itself; older firmware restarts
// into the boot loader. Compared as plain text, as the unit's own check is.
const char kFirstDirectFirmware[] = "v1.19";
constexpr unsigned kQueryMs = 500;
// How often the unit is asked for its model before it counts as silent:
// about two seconds in all.
constexpr int kModelAsks = 4;
constexpr unsigned kRestartMs = 2000;
constexpr unsigned kBootReplyMs = 1000;
// A far end that keeps talking without the loader's announcement.
constexpr unsigned kTalkLimitMs = 10000;
constexpr unsigned kBetweenStagesMs = 200;
constexpr unsigned kAckMs = 10000;
constexpr unsigned kChecksumMs = 10000;
constexpr unsigned kAfterRestoreMs = 1000;
constexpr unsigned kPartialStopMs = 3000;
constexpr size_t kBlock = 1024;
constexpr size_t kMaxOutstanding = 8;
constexpr size_t kStage1Length = 139;
constexpr int kPartialBlocks = 4;

// The boot loader's version, safe for a log line.
wxString Printable(const uint8_t* bytes, size_t count)
{
    wxString text;
    for (size_t i = 0; i < count; ++i)
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? wxUniChar(bytes[i]) : wxUniChar('?');
    return text;
}

} // namespace

bool CUpgradeMCUStep::IsNeeded()
{
    return setup->plan.selected[MODULE_MAIN] || setup->plan.configChanged || setup->found.unitMode != UNIT_NORMAL;
}

wxThread::ExitCode CUpgradeMCUStep::Entry()
{
    CUpgradeSetup& s = *setup;
    // The settings of a unit running normally are kept around the upgrade;
    // an earlier upgrade being finished brings its own in its file, and
    // writing them back is what finishing it means.
    const bool resuming = s.plan.resume;
    const bool keepSettings = resuming || (!s.options.fast && s.found.unitMode == UNIT_NORMAL);
    const bool program = !s.plan.resume || ResumeNeedsProgramming();
    if (program)
    {
        bool done;
        if (s.found.unitMode == UNIT_BOOT_LOADER)
        {
            wxLogMessage("start main recover");
            done = Attempt([this] { return RunBootLoader(); });
        }
        else
        {
            wxLogMessage("start main upgrade");
            if (keepSettings && !s.plan.resume && !KeepSettings())
                return 0;
            done = Attempt([this] { return DoUpgrade(); });
        }

        while (!done)
        {
            // As every other engine: the failed transfer is over before the
            // question, so nothing of it runs into the sync that follows.
            EndUpgrade();
            CheckLine();
            const int answer = Ask(
                _("An error has occured loading the Main firmware.\n\nUsing the power switch at the back of the unit, "
                  "turn off the power, wait at least 5 seconds, turn the power back on, and then wait at least another "
                  "5 seconds.  Press OK to retry.") +
                    CauseParagraph(Cause()),
                _("Firmware Load Error - Retry?"), wxOK | wxCANCEL | wxICON_ERROR);
            if (answer != wxOK)
            {
                wxLogMessage("retry canceled");
                SettingsLeft();
                Finish(STEP_FINISHED);
                return 0;
            }
            wxLogMessage("retry selected");
            done = Attempt([this] { return RetryMainUpgrade(); });
        }

        s.mainLoaded = true;
        EndUpgrade();
    }
    if (keepSettings)
        RestoreSettings();

    // Finishing an earlier upgrade is done once; the unit is then read
    // afresh and what else is out of date is offered as in any run.
    if (resuming && s.found.unitMode == UNIT_NORMAL && !s.options.fromFiles)
        s.plan.configChanged = true;
    if (s.found.unitMode != UNIT_NORMAL)
        Finish(STEP_FINISHED);
    else if (s.plan.configChanged)
        Finish(STEP_DETECT);
    else
        Finish(STEP_NEXT);
    return 0;
}

bool CUpgradeMCUStep::ResumeNeedsProgramming()
{
    CUpgradeSetup& s = *setup;
    // The front end read the settings file when it chose to finish.
    s.journal = *s.found.unfinished;
    s.settingsBackup = s.journal.settingsFile;
    s.SetPendingSettings(s.settingsBackup);
    wxLogMessage("finishing the main controller upgrade of %s begun %s (%s; reached: %s)", s.journal.serial,
                 s.journal.started.FormatISOCombined(' '), s.journal.path, s.journal.LastStep());
    // A run from files was asked to program its file: finishing writes the
    // settings back after it, and never stands in for it.
    if (s.options.fromFiles)
        return true;
    if (s.found.unitMode == UNIT_NORMAL && s.journal.MainConfirmed())
    {
        wxLogMessage("the unit confirmed the main image then: the settings are left to write back");
        KeepOwnersChanges();
        SetResult(MODULE_MAIN, ModuleResult::ProgramOk);
        return false;
    }
    return true;
}

void CUpgradeMCUStep::KeepOwnersChanges()
{
    CUpgradeSetup& s = *setup;
    // The unit has run since its image was confirmed: its owner may have set
    // it up again. A setting at its default is one the upgrade lost and
    // gets the file's value; one that differs from both the file and its
    // default was changed since, and stays as the owner left it.
    CUnitSettings now;
    if (const qwj::Outcome read = now.Retrieve(Port(), s.found.unitBuild.mainVersion, s.plan.targetBuild.dspBoardIndex,
                                               s.options.logSettings);
        !read)
    {
        wxLogMessage("the unit's settings could not be read before writing the file back (%s): only the file's "
                     "settings are written",
                     read.Reason());
        return;
    }
    const CUnitSettings defaults;
    CUnitSettings::Map lost;
    size_t changed = 0;
    for (const auto& [key, value] : s.settings.values)
    {
        const auto onUnit = now.values.find(key);
        const auto byDefault = defaults.values.find(key);
        if (onUnit == now.values.end() || onUnit->second == value)
            continue;
        if (byDefault != defaults.values.end() && onUnit->second == byDefault->second)
            lost[key] = value;
        else
            ++changed;
    }
    wxLogMessage("the unit's settings against the file: %zu lost by the upgrade, %zu changed since it, left as they "
                 "are",
                 lost.size(), changed);
    if (changed > 0)
    {
        SetPanelLabel(
            wxString::Format(wxPLURAL("%zu setting was changed on the unit since the upgrade: it is left as it is.",
                                      "%zu settings were changed on the unit since the upgrade: they are left as they "
                                      "are.",
                                      changed),
                             changed) +
            "\n" + (row ? row->Heading() : wxString()));
        LayoutPanel();
    }
    s.settings.values = lost;
}

void CUpgradeMCUStep::RestoreSettings()
{
    CUpgradeSetup& s = *setup;
    SetPanelLabel(_("Restoring user settings..."));
    LayoutPanel();
    const size_t confirmed = s.settings.Restore(
        Port(), [this](int percent) { SetGauge(percent); }, s.options.logSettings);
    Delay(kAfterRestoreMs);
    if (confirmed != s.settings.values.size() || s.settingsBackup.empty())
    {
        SettingsLeft();
        return;
    }
    s.settingsRestored = true;
    s.SetPendingSettings(wxString());
    if (!s.journal.path.empty())
        JournalProblem(CUpgradeRecords::Finish(s.journal));
    if (s.plan.resume)
    {
        // Done once: the main controller chosen again later in this pass is
        // a new upgrade, with a backup and a journal of its own.
        s.finishedUpgrade = s.journal;
        s.plan.resume = false;
        s.journal = CJournal();
        s.settingsBackup.clear();
    }
}

bool CUpgradeMCUStep::Note(JournalStep step)
{
    CUpgradeSetup& s = *setup;
    if (s.journal.path.empty())
        return true;
    return JournalProblem(CUpgradeRecords::Note(s.journal, step));
}

bool CUpgradeMCUStep::JournalProblem(const qwj::Outcome& written)
{
    CUpgradeSetup& s = *setup;
    if (written)
        return true;
    // A journal that says less than the unit went through would have the
    // next run finish an upgrade that is over, or leave one that is not:
    // said at once, and the run ends as one that could not keep the
    // settings safe.
    wxLogMessage("journal not written: %s", written.Reason());
    s.journalNotWritten = written.Reason();
    SetPanelLabel(wxString::Format(_("The upgrade's journal could not be written: %s"), written.Reason()) + "\n" +
                  (row ? row->Heading() : wxString()));
    LayoutPanel();
    return false;
}

void CUpgradeMCUStep::SettingsLeft()
{
    const CUpgradeSetup& s = *setup;
    if (s.settingsBackup.empty() || s.settingsRestored)
        return;
    wxLogMessage("user settings not written back: they are in %s (%s); the next upgrade of this unit offers to "
                 "finish",
                 s.settingsBackup, RestoreCommand(s.settingsBackup));
}

bool CUpgradeMCUStep::DoUpgrade()
{
    CUpgradeSetup& s = *setup;
    if (s.options.keepUnitConfig)
    {
        s.options.keepUnitConfig = false;
        wxLogMessage("attempting to preserve hardware config");
        const wxString config = Query("Video.Config", kQueryMs);
        wxLogMessage("hardware config: %s", config);
        if (s.plan.targetBuild.SetHardwareConfig(config))
        {
            wxLogMessage("hardware config OK");
            s.images.mcuImage.SetConfigWord(static_cast<int32_t>(s.plan.targetBuild.hardwareConfig));
        }
        else
            wxLogMessage("hardware config error, using default");
    }

    if (s.found.unitMode == UNIT_NORMAL && !s.options.fast && !SaveSettingsBackup())
        return Fail(ModuleResult::Error); // KeepSettings saved them; this guards the retry

    if (s.found.unitBuild.mainVersion.compare(kFirstDirectFirmware) < 0)
    {
        if (!SendLine("Main.Upgrade=" + s.found.unitBuild.model))
            return Fail(ModuleResult::Error);
        Delay(kRestartMs);
        if (SyncBootLoader())
            return RunBootLoader();
        return Fail(ModuleResult::Error);
    }
    if (DownloadLoader(blocks::kMcuStage2, "^Main\\.Upgrade=MCU$"))
        return ProgramMainImage();
    return Fail(ModuleResult::Error);
}

bool CUpgradeMCUStep::RetryMainUpgrade()
{
    SetGauge(0);
    if (SyncBootLoader())
        return RunBootLoader();
    Port().SetBaudRate(115200);
    if (UnitAnswers())
        return DoUpgrade();
    wxLogMessage("no response from unit");
    return Fail(ModuleResult::Error);
}

bool CUpgradeMCUStep::UnitAnswers()
{
    // A unit just switched on, or an adapter slow to settle after the speed
    // change, may miss the first question.
    for (int ask = 0; ask < kModelAsks; ++ask)
        if (!Query("Main.Model", kQueryMs).empty())
            return true;
    return false;
}

bool CUpgradeMCUStep::SyncBootLoader()
{
    CComPort& port = Port();
    port.SetBaudRate(9600);
    port.Purge();
    if (renesas::Synchronise({&port}, setup->time) < 0)
        return false;
    wxLogMessage("synced with Renesas boot loader");
    return true;
}

bool CUpgradeMCUStep::RunBootLoader()
{
    CComPort& port = Port();
    uint8_t version[8];
    if (!SendByte(renesas::kVersionOutput))
        return Fail(ModuleResult::Error);
    if (port.Read(version, sizeof version, nullptr, kBootReplyMs))
        wxLogMessage("Renesas boot loader version: %s", Printable(version, sizeof version));
    else
        wxLogMessage("could not determine Renesas boot loader version");

    if (!SendByte(renesas::kBaud115200) || !port.ExpectByte(renesas::kBaud115200, kBootReplyMs))
    {
        wxLogMessage("error setting boot loader to 115200");
        return Fail(ModuleResult::Error);
    }
    port.SetBaudRate(115200);

    // The ID code itself never reaches the log.
    std::vector<uint8_t> idCheck = {renesas::kIdCheck, renesas::kIdAddress[0], renesas::kIdAddress[1],
                                    renesas::kIdAddress[2], static_cast<uint8_t>(setup->idCode.size())};
    idCheck.insert(idCheck.end(), setup->idCode.begin(), setup->idCode.end());
    if (!Send(idCheck.data(), idCheck.size()))
        return Fail(ModuleResult::Error);
    const renesas::Status status = renesas::ReadStatus(port, 2, kBootReplyMs);
    if (!status.IdVerified())
    {
        wxLogMessage("read invalid boot loader status: %02X %02X", status.srd, status.srd1);
        return Fail(ModuleResult::Error);
    }

    const EmbeddedBlock* stage1 = Block(blocks::kMcuStage1);
    const EmbeddedBlock* stage2 = Block(blocks::kMcuStage2);
    if (!stage1 || !stage2 || stage1->size != kStage1Length)
    {
        wxLogMessage("the main controller's loaders are not part of this build");
        wxLogMessage("download boot loader error");
        return Fail(ModuleResult::Error);
    }
    std::vector<uint8_t> download = {renesas::kDownload, static_cast<uint8_t>(kStage1Length & 0xFF),
                                     static_cast<uint8_t>(kStage1Length >> 8), 0};
    uint8_t sum = 0;
    for (size_t i = 0; i < stage1->size; ++i)
        sum = static_cast<uint8_t>(sum + stage1->data[i]);
    download[3] = sum;
    download.insert(download.end(), stage1->data, stage1->data + stage1->size);
    bool sent = Send(download.data(), download.size());
    if (sent)
    {
        Delay(kBetweenStagesMs);
        sent = Send(stage2->data, stage2->size);
    }

    // The dot matches any character here, as the firmware's own pattern does.
    if (!sent || !port.WaitForReply("^Main.Upgrade=MCU$", true, kBootReplyMs, kTalkLimitMs))
    {
        wxLogMessage("download boot loader error");
        return Fail(ModuleResult::Error);
    }
    wxLogMessage("download boot loader OK");
    return ProgramMainImage();
}

bool CUpgradeMCUStep::ProgramMainImage()
{
    CUpgradeSetup& s = *setup;
    CComPort& port = Port();
    const uint32_t length = s.images.mcuImage.GetImageSize(0);
    const auto* image = static_cast<const uint8_t*>(s.images.mcuImage.GetImageData(0));
    if (!image || length == 0 || length % kBlock != 0)
    {
        wxLogMessage("no main firmware image for this unit");
        return Fail(ModuleResult::Error);
    }

    // A partial transfer (-pages 0 to 3): only the last pages carry the
    // image, the rest is erased flash, and only four blocks go out.
    const uint8_t* data = image;
    std::vector<uint8_t> partial;
    int allowance = -1;
    if (s.options.pages >= 0 && s.options.pages <= 3)
    {
        partial.assign(length, 0xFF);
        const size_t keep = static_cast<size_t>(s.options.pages) * kBlock;
        std::copy(image + length - keep, image + length, partial.end() - static_cast<std::ptrdiff_t>(keep));
        data = partial.data();
        allowance = kPartialBlocks;
    }

    // From the first block on the flash is being rewritten: not before the
    // journal says so.
    if (!Note(JournalStep::LoaderEntered))
    {
        wxLogMessage("programming error: the journal could not be written, nothing was erased");
        return Fail(ModuleResult::Error);
    }
    const uint8_t ok[2] = {'O', 'K'};
    size_t sent = 0;
    size_t outstanding = 0;
    for (size_t remaining = length; remaining > 0;)
    {
        SetGauge(static_cast<int>(static_cast<uint64_t>(sent) * 100 / length));
        if (allowance == 0)
        {
            Delay(kPartialStopMs);
            return false;
        }
        if (allowance > 0)
            --allowance;
        if (outstanding >= kMaxOutstanding)
        {
            if (!port.Expect(ok, sizeof ok, kAckMs))
            {
                wxLogMessage("programming error");
                return Fail(ModuleResult::ProgramError);
            }
            --outstanding;
        }
        // Top down: the first block is the image's last kilobyte.
        remaining -= kBlock;
        if (!Send(data + remaining, kBlock))
        {
            wxLogMessage("programming error");
            return Fail(ModuleResult::ProgramError);
        }
        ++outstanding;
        sent += kBlock;
    }
    for (; outstanding > 0; --outstanding)
        if (!port.Expect(ok, sizeof ok, kAckMs))
        {
            wxLogMessage("programming error");
            return Fail(ModuleResult::ProgramError);
        }
    wxLogMessage("program OK");
    Note(JournalStep::ImageSent);

    if (!VerifyChecksum(crc32(data, length), kChecksumMs))
    {
        wxLogMessage("checksum error");
        Note(JournalStep::ChecksumFailed);
        return Fail(ModuleResult::ChecksumError);
    }
    wxLogMessage("checksum OK");
    Note(JournalStep::ChecksumGood);
    wxLogMessage("main upgrade completed successfully");
    SetResult(MODULE_MAIN, ModuleResult::ProgramOk);
    SetPanelLabel(_("Main Firmware Loaded Successfully"));
    SetGauge(100);
    LayoutPanel();
    return true;
}

bool CUpgradeMCUStep::KeepSettings()
{
    CUpgradeSetup& s = *setup;
    // The page says so while the settings are read and written to their file.
    SetPanelLabel(_("Saving user settings..."));
    LayoutPanel();
    for (;;)
    {
        wxString problem;
        if (const qwj::Outcome read = s.settings.Retrieve(Port(), s.found.unitBuild.mainVersion,
                                                          s.plan.targetBuild.dspBoardIndex, s.options.logSettings);
            !read)
        {
            wxLogMessage("the user settings could not be read: %s", read.Reason());
            problem = wxString::Format(_("The user settings could not be read from the unit: %s."), read.Reason());
        }
        // A unit cut off in the middle of its dump falls silent, and what
        // came until then would pass for all of its settings.
        else if (!UnitAnswers())
        {
            wxLogMessage("the user settings could not be read: the unit did not answer after them");
            problem = _("The unit stopped answering while its user settings were read, so they may not all have "
                        "been read.");
        }
        else if (const qwj::Outcome saved = SaveSettingsBackup(); !saved)
        {
            s.settingsNotSaved = true;
            problem = wxString::Format(_("The user settings could not be saved in %s: %s."), s.settingsBackupFolder,
                                       saved.Reason());
        }
        else
        {
            SetPanelLabel(row ? row->Heading() : wxString());
            LayoutPanel();
            return true;
        }

        // Nothing has been erased yet: better no upgrade than settings that
        // live only in memory while the controller is rewritten. No power
        // cycle helps here, so this is not the retry question of a failed
        // transfer.
        const int answer =
            Ask(problem + "\n\n" +
                    _("Nothing on the unit has been changed.\n\nPress Yes to try again.\nPress No to leave the main "
                      "firmware as it is and go on with the other modules.\nPress Cancel to stop."),
                _("User Settings Not Saved"), wxYES_NO | wxCANCEL | wxICON_ERROR);
        if (answer == wxYES)
        {
            wxLogMessage("retry selected");
            s.settings.Reset();
            continue;
        }
        SetResult(MODULE_MAIN, ModuleResult::Error);
        if (answer == wxNO)
        {
            wxLogMessage("skip step selected");
            Finish(STEP_NEXT);
        }
        else
        {
            wxLogMessage("terminate selected");
            Finish(STEP_FINISHED);
        }
        return false;
    }
}

qwj::Outcome CUpgradeMCUStep::SaveSettingsBackup()
{
    CUpgradeSetup& s = *setup;
    if (!s.settingsBackup.empty())
        return qwj::Outcome::Ok(); // an earlier attempt of this pass wrote it
    SettingsFileHeader header{s.found.unitBuild.model, s.found.unitSerial, s.found.unitBuild.mainVersion};
    // The journal names what the run is about to do, so that a run killed
    // from here on can be finished by the next one.
    CJournal journal;
    journal.serial = s.found.unitSerial;
    journal.model = s.found.unitBuild.model;
    journal.build = s.plan.targetBuild.build;
    journal.config = wxString::Format("%08X", s.plan.targetBuild.hardwareConfig);
    journal.port = s.found.portName;
    journal.fromVersion = s.found.unitBuild.mainVersion;
    journal.toVersion = s.plan.targetBuild.mainVersion;
    if (const qwj::Outcome begun = CUpgradeRecords(s.settingsBackupFolder).Begin(s.settings, header, journal); !begun)
    {
        wxLogMessage("the user settings could not be saved before the upgrade (%s); nothing was changed",
                     begun.Reason());
        return begun;
    }
    const wxString path = journal.settingsFile;
    s.journal = journal;
    s.settingsBackup = path;
    s.settingsRestored = false;
    s.settingsNotSaved = false;
    s.SetPendingSettings(path);
    wxLogMessage("user settings saved to %s", path);
    wxLogMessage("journal: %s", journal.path);
    return qwj::Outcome::Ok();
}

bool CUpgradeMCUStep::Fail(ModuleResult result)
{
    SetResult(MODULE_MAIN, result);
    return false;
}
