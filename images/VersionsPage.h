// The firmware versions this program carries: the HTML page of the versions
// window, built from the fragments each image class gives for its embedded
// versions, and the same catalogue as text for --version. Display-free, so
// tests read them.
#pragma once

#include <wx/string.h>

wxString GetVersionsPageHtml();

// One line per module and version, with the hardware it is for, e.g.
// "  DSP         v1.04    R420, R430, R410/R440/R450".
wxString GetVersionsText();

// What --version prints for a program that carries the firmware: its name
// and version, whether the firmware is the test build's stand-ins, and
// GetVersionsText.
wxString GetProgramVersionText(const wxString& program);
