#include "core/Resume.h"

#include "settings/SettingsFile.h"
#include "core/Selection.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace {

bool NeedsProgramming(const CUpgradeSetup& setup)
{
    return setup.found.unitMode != UNIT_NORMAL || !setup.found.unfinished->MainConfirmed();
}

wxString Shown(const wxString& text)
{
    return text.empty() ? wxString(_("(none)")) : text;
}

} // namespace

bool LookForUnfinished(CUpgradeSetup& setup)
{
    setup.found.unfinished.reset();
    setup.found.unfinishedByPort = false;
    setup.plan.resume = false;
    const wxString& folder = setup.settingsBackupFolder;
    // Without a serial number only the port ties a journal to the unit.
    const bool byPort = setup.found.unitMode != UNIT_NORMAL || setup.found.unitSerial.empty();
    if (!byPort)
        TidyPartFiles(folder, setup.found.unitSerial);
    for (CJournal& journal : UnfinishedJournals(folder))
    {
        if (byPort ? journal.port != setup.found.portName : journal.serial != setup.found.unitSerial)
            continue;
        if (journal.Reached(JournalStep::SettingsRestored))
        {
            // Killed between its last two lines: nothing is left to do.
            wxLogMessage("journal %s: the settings had been written back; closed", journal.path);
            if (const qwj::Outcome closed = journal.Append(JournalStep::Done); !closed)
                wxLogMessage("journal not closed: %s", closed.Reason());
            continue;
        }
        setup.found.unfinished = journal;
        setup.found.unfinishedByPort = byPort;
        wxLogMessage("unfinished main controller upgrade: %s (serial %s, begun %s on %s, reached: %s)%s", journal.path,
                     journal.serial, journal.started.FormatISOCombined(' '), journal.port, journal.LastStep(),
                     byPort ? ", taken to be this unit's by its port" : "");
        return true;
    }
    return false;
}

wxArrayString WhatIsLeft(const CUpgradeSetup& setup)
{
    wxArrayString left;
    if (!setup.found.unfinished)
        return left;
    if (setup.found.unitMode == UNIT_BOOT_LOADER)
        left.Add(_("recover the main controller through its boot loader"));
    else if (setup.found.unitMode == UNIT_RECOVERY)
        left.Add(_("recover the main controller"));
    else if (NeedsProgramming(setup))
        left.Add(_("program the main controller again"));
    left.Add(_("write the user settings of the file back to the unit"));
    return left;
}

wxString UnfinishedText(const CUpgradeSetup& setup)
{
    if (!setup.found.unfinished)
        return wxString();
    const CJournal& j = *setup.found.unfinished;
    wxString text = _("An earlier upgrade of this unit's main controller did not finish.");
    text += "\n";
    if (setup.found.unfinishedByPort)
        text += "\n" +
                wxString::Format(_("The unit shows no serial number (it is in its boot loader or in recovery "
                                   "mode): the newest unfinished upgrade on %s, of serial number %s, is taken "
                                   "to be its."),
                                 j.port, Shown(j.serial)) +
                "\n";
    text += "\n" + wxString::Format(_("Unit: %s, serial number %s, on %s"), Shown(j.model), Shown(j.serial), j.port);
    text += "\n" + wxString::Format(_("Begun: %s, main firmware %s to %s"), j.started.FormatISOCombined(' '),
                                    Shown(j.fromVersion), Shown(j.toVersion));
    wxString reached = j.LastStep();
    if (j.Reached(JournalStep::ChecksumFailed) && !j.MainConfirmed())
        reached += _(" (the unit did not confirm the image)");
    text += "\n" + wxString::Format(_("Reached: %s"), reached);
    text += "\n" + wxString::Format(_("User settings: %s"), j.settingsFile);
    wxString left;
    for (const wxString& item : WhatIsLeft(setup))
        left += (left.empty() ? "" : _(", then ")) + item;
    text += "\n" + wxString::Format(_("Left to do: %s."), left);
    if (!CanFinishHere(setup))
        text += "\n\n" + _("This run programs no main controller and so cannot finish it: run the upgrade "
                           "without module options (qwj2-flash update, or the wizard) or with -mcu FILE.");
    return text;
}

bool CanFinishHere(const CUpgradeSetup& setup)
{
    return setup.found.unfinished &&
           (!setup.options.fromFiles || setup.plan.selected[MODULE_MAIN] || !NeedsProgramming(setup));
}

qwj::Outcome ChooseToFinish(CUpgradeSetup& setup)
{
    if (!CanFinishHere(setup))
        return qwj::Outcome::Failed(_("This run cannot finish the earlier upgrade."));
    const CJournal& j = *setup.found.unfinished;
    CUnitSettings saved;
    if (const qwj::Outcome loaded = LoadSettingsFile(j.settingsFile, saved); !loaded)
    {
        wxLogMessage("settings file of the unfinished upgrade refused: %s", loaded.Reason());
        return loaded;
    }
    setup.settings.values = saved.values;
    setup.settings.extras.clear();

    // A run from files programs what its options say; any other finishes
    // the main controller alone, with what the earlier run was programming
    // where the journal says: the unit's own build after a hardware change,
    // and the only word on it for a unit that cannot report one.
    if (!setup.options.fromFiles)
    {
        for (bool& selected : setup.plan.selected)
            selected = false;
        if (!j.build.empty())
        {
            CBuildInfo& target = setup.plan.targetBuild;
            if (!j.model.empty())
                target.SetModel(j.model);
            target.SetBuild(j.build);
            target.SetHardwareConfig(j.config);
        }
    }
    // The main controller step finishes it, whether it programs or only
    // writes the settings back.
    setup.plan.selected[MODULE_MAIN] = true;
    // A unit that cannot say what it is, and a journal that does not say
    // either (a run from files): the hardware page asks.
    if (ConsiderComponents(setup) == ComponentDecision::NoMainImage && NeedsProgramming(setup) &&
        !HardwareToChoose(setup))
        return qwj::Outcome::Failed(
            wxString::Format(_("This program carries no main firmware for the build %s."), Shown(j.build)));
    setup.plan.resume = true;
    wxLogMessage("finishing the unfinished upgrade chosen: %s", j.path);
    return qwj::Outcome::Ok();
}

bool HardwareToChoose(const CUpgradeSetup& setup)
{
    return setup.found.unfinished && setup.found.unitMode != UNIT_NORMAL && !setup.options.fromFiles &&
           setup.found.unfinished->build.empty();
}

void LeaveForNextTime(CUpgradeSetup& setup)
{
    setup.plan.resume = false;
    if (setup.found.unfinished)
        wxLogMessage("unfinished upgrade left for the next time: %s", setup.found.unfinished->path);
}

wxString SettingsLeftText(const wxString& file)
{
    return wxString::Format(_("The user settings were not written back to the unit. They are kept in %s: the next "
                              "upgrade of this unit offers to finish, or put them back with: %s"),
                            file, RestoreCommand(file));
}

wxString FinishedText(const CUpgradeSetup& setup)
{
    if (!setup.plan.resume || !setup.settingsRestored || !setup.found.unfinished)
        return wxString();
    return wxString::Format(_("The upgrade begun %s is finished: the user settings of %s are back on the unit."),
                            setup.found.unfinished->started.FormatISOCombined(' '),
                            setup.found.unfinished->settingsFile);
}
