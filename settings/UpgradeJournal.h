// The journal of one main-controller upgrade: which steps a run reached, so
// that a run that dies (killed, a power cut, a pulled cable) leaves behind
// not only the user's settings but what is left to do with them. It lies
// beside the settings file, with the same name and ".journal" in place of
// ".txt". Each step is written and flushed to the disk before the run takes
// the step that follows it; a finished run ends it with "done".
//
// The format: remarks ("#"), then "key=value" lines naming the unit and the
// run (serial, model, build, config, port, from, to, settings, started),
// then one line per step reached: "YYYY-MM-DD HH:MM:SS step". A last line
// cut short by a crash (no line end) is not counted.
#pragma once

#include "link/Outcome.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <vector>

enum class JournalStep
{
    SettingsSaved,    // the user settings are in the settings file
    LoaderEntered,    // the main controller's loader took over: its flash is rewritten from here on
    ImageSent,        // every block of the image was acknowledged
    ChecksumGood,     // the unit's checksum matched the image
    ChecksumFailed,   // it did not: the main controller must be programmed again
    SettingsRestored, // the unit confirmed every setting of the file
    Done              // nothing is left to do
};

// The step's words in the file ("loader entered").
const char* JournalStepName(JournalStep step);

struct CJournal
{
    // Where it lies (absolute); the settings file beside it.
    wxString path;
    wxString settingsFile;

    wxString serial;
    wxString model;
    wxString build;  // the build whose main image the run programmed
    wxString config; // its hardware configuration word, eight hex digits
    wxString port;
    wxString fromVersion; // the main firmware before the run
    wxString toVersion;   // the main firmware it was programming
    wxDateTime started;
    std::vector<JournalStep> steps; // in the order reached

    bool Reached(JournalStep step) const;
    bool Finished() const { return Reached(JournalStep::Done); }
    // The main controller holds an image the unit confirmed: only the
    // settings are left to write back.
    bool MainConfirmed() const;
    // The last step reached, as the file says it ("settings saved").
    wxString LastStep() const;

    // Writes the journal with its header and its first step, completely or
    // not at all (a temporary file renamed into place, file and folder
    // flushed). path must be set. Failed with the file and the reason.
    qwj::Outcome Create(JournalStep first);
    // Appends one step and flushes it to the disk before it returns.
    qwj::Outcome Append(JournalStep step);
};

// "<stem>.journal" for the settings file "<stem>.txt" (any other name gets
// ".journal" added).
wxString JournalPathFor(const wxString& settingsFile);

// Reads a journal. Refused: a file that cannot be read, is no journal of
// this program's, or names no settings file.
qwj::Outcome ReadJournal(const wxString& path, CJournal& journal);

// The settings file's own word on whose settings it holds: the serial its
// first line names ("# QWJ2 user settings: R440, serial QWJ2004711, ...").
// False for a file without that line.
bool SettingsFileSerial(const wxString& settingsFile, wxString& serial);

class CUnitSettings;
struct SettingsFileHeader;

// The record of main-controller upgrades kept in one settings folder: the one
// place that names, creates, appends to, ends, finds and tidies journals.
// Detection only asks it what is left to finish; the main controller's
// engine writes through it.
class CUpgradeRecords
{
public:
    explicit CUpgradeRecords(const wxString& folder) : folder(folder) {}

    // Starts the record of an upgrade: the settings file and the journal
    // (at "settings saved") under a name no other run holds, even one begun
    // in the same second or of a unit without a serial. journal names the
    // unit and the run; its path and settings file are filled. What a run
    // killed while writing them left for the serial is tidied first.
    qwj::Outcome Begin(const CUnitSettings& settings, const SettingsFileHeader& header, CJournal& journal) const;

    // Appends a step the run reached. Done is not a step of its own: only
    // Finish writes it.
    static qwj::Outcome Note(CJournal& journal, JournalStep step);
    // The settings of the journal's file are back on the unit: "settings
    // restored", then "done" as its last line.
    static qwj::Outcome Finish(CJournal& journal);
    // A settings file was written back whole by hand: the journal that
    // left it, if unfinished, is finished. Its path, or empty.
    wxString FinishedBy(const wxString& settingsFile) const;

    // The upgrades left to finish, the newest first: of the unit with this
    // serial, or of every unit when serial is empty (a unit that cannot say
    // its own). Only an upgrade that changed the unit (it reached "loader
    // entered") and that no later upgrade of the same serial superseded
    // (one that reached "loader entered" too, or finished) is left; the
    // others are logged once each, and their files kept. Writes nothing.
    std::vector<CJournal> Unfinished(const wxString& serial) const;

    // What a run killed while it wrote the settings file or created the
    // journal of a unit left behind ("<serial>-....txt.part",
    // ".journal.part"): a whole settings file is renamed into place,
    // anything else removed. One log line each; the number of files seen.
    size_t Tidy(const wxString& serial) const;

    const wxString& Folder() const { return folder; }

private:
    std::vector<CJournal> ReadAll() const;
    wxString folder;
};
