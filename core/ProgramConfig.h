// The program's own settings file, under the XDG config home:
// $XDG_CONFIG_HOME/qwj2-loader/qwj2-loader.conf (~/.config/... without the
// variable). It is read at start-up and never written by the program. Today
// it holds one value a technician may have to change:
//
//   [Renesas]
//   IdCode=FFFFFFFFFFFFFF
//
// the seven bytes the main controller's boot loader checks before it takes
// a program (14 hex digits, first byte first). The value is never logged
// or shown, not even when it is refused.
#pragma once

#include "link/RenesasBoot.h"

#include <wx/string.h>

wxString ProgramConfigPath();

// Reads the ID code from the file at path into code. True when the file (or
// the key) is absent, code then unchanged, or holds a valid value. False,
// code unchanged, when the value is malformed; *error says which file and
// why, without the value.
bool LoadIdCode(renesas::IdCode& code, wxString* error, const wxString& path = ProgramConfigPath());
