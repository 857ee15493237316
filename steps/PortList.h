// The serial ports the COM port page offers and "Auto Detect" tries.
#pragma once

#include <wx/arrstr.h>

#include <functional>

// The ports present, sorted by plain character comparison (so /dev/ttyS10
// comes before /dev/ttyS2, as the names compare).
wxArrayString ListSerialPorts();

// Where the names come from: the system's list by default. Tests hand in
// their own pseudo-terminals here, so that nothing opens a real port; an
// empty function restores the system's list.
void SetPortSource(std::function<void(wxArrayString&)> source);
