#include "core/Resume.h"

#include "settings/SettingsFile.h"
#include "core/Selection.h"

#include <wx/filename.h>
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
    setup.found.offers.clear();
    setup.found.unfinished.reset();
    setup.found.unfinishedByPort = false;
    setup.plan.resume = false;
    // Without a serial number nothing ties a journal to the unit: a bench
    // adapter serves many units, and a port's name changes when it comes
    // back. The person is shown every unit's and chooses.
    const bool byPort = setup.found.unitMode != UNIT_NORMAL || setup.found.unitSerial.empty();
    setup.found.offers =
        CUpgradeRecords(setup.settingsBackupFolder).Unfinished(byPort ? wxString() : setup.found.unitSerial);
    if (setup.found.offers.empty())
        return false;
    setup.found.unfinishedByPort = byPort;
    if (!byPort)
        setup.found.unfinished = setup.found.offers.front();
    for (const CJournal& journal : setup.found.offers)
        wxLogMessage("unfinished main controller upgrade: %s (serial %s, begun %s on %s, reached: %s)%s", journal.path,
                     journal.serial, journal.started.FormatISOCombined(' '), journal.port, journal.LastStep(),
                     byPort ? "; the unit shows no serial number: offered to the person to choose" : "");
    return true;
}

bool ChooseOffer(CUpgradeSetup& setup, size_t index)
{
    if (index >= setup.found.offers.size())
        return false;
    setup.found.unfinished = setup.found.offers[index];
    return true;
}

bool ChooseOffer(CUpgradeSetup& setup, const wxString& journalPath)
{
    const wxString wanted = wxFileName(journalPath).GetAbsolutePath();
    for (size_t i = 0; i < setup.found.offers.size(); ++i)
        if (setup.found.offers[i].path == wanted)
            return ChooseOffer(setup, i);
    return false;
}

wxString OfferLine(const CJournal& j)
{
    return wxString::Format(_("%s, serial number %s, begun %s on %s (reached: %s)"), Shown(j.model), Shown(j.serial),
                            j.started.FormatISOCombined(' '), Shown(j.port), j.LastStep());
}

bool RunEndsByItself(const CUpgradeSetup& setup)
{
    return setup.options.fromFiles && setup.options.fast;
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
    if (setup.found.unfinishedByPort && !setup.found.unfinished)
    {
        if (setup.found.offers.empty())
            return wxString();
        wxString text = _("The unit shows no serial number (it is in its boot loader or in recovery mode), so which "
                          "upgrade was its cannot be told. These main controller upgrades on this computer did not "
                          "finish, the newest first:");
        for (size_t i = 0; i < setup.found.offers.size(); ++i)
            text += wxString::Format("\n%zu. ", i + 1) + OfferLine(setup.found.offers[i]);
        text += "\n\n" + _("Finish one only if it is this unit's: its settings file is written back to the unit.");
        return text;
    }
    if (!setup.found.unfinished)
        return wxString();
    const CJournal& j = *setup.found.unfinished;
    wxString text = _("An earlier upgrade of this unit's main controller did not finish.");
    text += "\n";
    if (setup.found.unfinishedByPort)
        text += "\n" + _("The unit shows no serial number: this upgrade was chosen as its.") + "\n";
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
    // Another unit's settings must never go to this one: a journal may be
    // copied, edited or point at a file of another run.
    wxString fileSerial;
    if (!SettingsFileSerial(j.settingsFile, fileSerial) || fileSerial != j.serial)
    {
        wxLogMessage("settings file of the unfinished upgrade refused: %s is not of serial %s", j.settingsFile,
                     j.serial);
        return qwj::Outcome::Failed(
            wxString::Format(_("%s does not hold the settings of serial number %s, whose upgrade %s records."),
                             j.settingsFile, Shown(j.serial), j.path));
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
    // A unit that cannot say what it is has its hardware confirmed by the
    // person, as for any unit in its boot loader: the journal only says
    // what it was being programmed with.
    return setup.found.unfinished && setup.found.unitMode != UNIT_NORMAL && !setup.options.fromFiles;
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
    if (!setup.finishedUpgrade)
        return wxString();
    return wxString::Format(_("The upgrade begun %s is finished: the user settings of %s are back on the unit."),
                            setup.finishedUpgrade->started.FormatISOCombined(' '), setup.finishedUpgrade->settingsFile);
}
