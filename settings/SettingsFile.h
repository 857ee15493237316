// The unit's user settings on disk. The main controller engine writes one
// file before anything is erased, so that a run that dies between erase and
// restore (power cut, crash, Exit) leaves the user's settings behind; the
// terminal front end restores from such files, and from files a person
// wrote with a few settings in them.
//
// The format is the unit's own "key=value" lines in UTF-8, one per catalogue
// setting, as Restore would send them (already translated for the new
// firmware). The unit's bytes above 127 are the characters U+0080 to U+00FF
// (their Latin-1 reading), so a value goes back to the unit byte for byte.
// Lines starting with "#" are remarks: a header naming the unit, the lines
// the unit reported that are not settings ("# not restored: ..."), and a
// last line "# end: N settings" without which a file with the header counts
// as cut short.
#pragma once

#include "link/Outcome.h"
#include "settings/UnitSettings.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <string>

struct SettingsFileHeader
{
    wxString model;
    wxString serial;
    wxString mainVersion;
};

// $XDG_DATA_HOME/qwj2-loader/settings (~/.local/share/... without it).
wxString SettingsBackupFolder();
// The serial as file names carry it: characters that do not belong in a
// file name become "_", and an empty serial reads "unknown".
wxString SerialForFileName(const wxString& serial);
// "<serial>-<YYYYmmdd>-<HHMMSS>.txt", the serial as SerialForFileName has it.
wxString SettingsBackupName(const wxString& serial, const wxDateTime& when);
// The command that writes a settings file back to the unit, as a person
// types it (the name quoted for the shell where it needs to be).
wxString RestoreCommand(const wxString& path);

// Writes the file completely or not at all (a temporary file renamed into
// place); the folder is made as needed. A failure names the folder or file
// and the system's reason.
qwj::Outcome SaveSettingsFile(const CUnitSettings& settings, const SettingsFileHeader& header, const wxString& path);
// Writes bytes to path completely or not at all: into "<path>.part",
// flushed to the disk, renamed over path, the folder flushed. A failure
// names the file and the system's reason.
qwj::Outcome WriteFileWhole(const wxString& path, const std::string& bytes);
// Who wrote a settings file: this program (its header first, its end line
// last) or a person (no header: "key=value" lines and remarks as they like).
enum class SettingsFileOrigin
{
    Program,
    Hand
};

// Reads a settings file into settings: its values become exactly the
// settings the file names, in the catalogue's keys (Restore writes nothing
// else, so a short file leaves the unit's other settings alone), its extras
// none. Refused: a file that cannot be read or is no regular file (a FIFO,
// a device), one with the program's header cut short (no end line, or fewer
// settings than it says), a line that is not a setting of the catalogue, is
// longer than any line the unit sends, or holds a character no byte of the
// unit's stands for, and a file that names no setting. A file a person wrote
// is taken only when origin is given (and set); without it, only a file
// this program wrote is. A refusal names the file and the line.
qwj::Outcome LoadSettingsFile(const wxString& path, CUnitSettings& settings, SettingsFileOrigin* origin = nullptr);
