// An earlier main-controller upgrade of the unit found that did not finish
// (its journal in the settings folder): found after the detection, told on
// the wizard's resume page and by qwj2-flash before anything else, and
// finished (the main controller programmed if need be, the settings of its
// file written back) or left for the next time. Display-free: the page and
// the terminal only show what this says and pass on the answer.
#pragma once

#include "core/UpgradeSetup.h"
#include "link/Outcome.h"

#include <wx/arrstr.h>
#include <wx/string.h>

// Looks for the unfinished upgrades to offer for the unit detection found
// (see CUpgradeRecords::Unfinished): its own, by its serial number, which
// becomes setup.found.unfinished; or, for a unit that shows none (boot
// loader, recovery), every unit's on this computer in setup.found.offers,
// none chosen until the person chooses. Writes nothing. True when there is
// one to offer.
bool LookForUnfinished(CUpgradeSetup& setup);
// The person chose the offer at index, or the one with this journal (a
// script's --finish): it becomes setup.found.unfinished. False when there
// is no such offer.
bool ChooseOffer(CUpgradeSetup& setup, size_t index);
bool ChooseOffer(CUpgradeSetup& setup, const wxString& journalPath);
// One offer on a line: model, serial, when, port, how far it got.
wxString OfferLine(const CJournal& journal);
// A run meant to end by itself (-fast with module options) never stops on
// an unfinished upgrade: it leaves it, and says so.
bool RunEndsByItself(const CUpgradeSetup& setup);

// What is left of setup.found.unfinished, one short phrase each, in order
// ("program the main controller again", "write the 771 user settings of the
// file back").
wxArrayString WhatIsLeft(const CUpgradeSetup& setup);
// The whole notice: whose upgrade, from when, how far it got, the settings
// file, what is left, and how the journal was matched to the unit.
wxString UnfinishedText(const CUpgradeSetup& setup);
// Whether this run can finish it: a run with module options that does not
// program the main controller has no image for it when it needs one.
bool CanFinishHere(const CUpgradeSetup& setup);

// The person chose to finish it: its settings file is read into
// setup.settings, the main controller selected, the build it was
// programming made the target (for a unit that cannot say its own) and the
// images chosen. Failed with the reason when the file cannot be used or
// this program has no main firmware for that build.
qwj::Outcome ChooseToFinish(CUpgradeSetup& setup);
// Finishing it needs the hardware chosen first (the wizard's hardware
// page): the unit cannot say what it is.
bool HardwareToChoose(const CUpgradeSetup& setup);
// The person chose to leave it: the journal stays for the next run.
void LeaveForNextTime(CUpgradeSetup& setup);

// What every front end says when a main-controller upgrade ends without
// the settings written back (a failure, an abort, Ctrl+C, Exit): where they
// are and how to put them back.
wxString SettingsLeftText(const wxString& file);
// After the main controller step: what a finished earlier upgrade says on
// the summary (empty when none was finished in this pass).
wxString FinishedText(const CUpgradeSetup& setup);
