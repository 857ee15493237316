// The serial ports the COM port page offers and "Auto Detect" tries.
#pragma once

#include <wx/arrstr.h>

#include <functional>

// The ports present, sorted by plain character comparison (so /dev/ttyS10
// comes before /dev/ttyS2, as the names compare). source: where the names
// come from (a setup record's portSource); empty, the system's list.
wxArrayString ListSerialPorts(const std::function<void(wxArrayString&)>& source = nullptr);
