// What a search for the unit met besides silence, in the user's words: the
// not-found page and the terminal front end say the same.
#pragma once

#include "core/UpgradeSetup.h"

#include <wx/string.h>

// Why a port did not open (busy, no permission, missing, not a serial port).
wxString UnopenedPortText(const CProbeReport::Entry& entry);
// A unit that answered with a model this program does not support.
wxString UnknownModelText(const CProbeReport::Entry& entry);
// A unit whose line went away during the search.
wxString LostUnitText(const CProbeReport::Entry& entry);
