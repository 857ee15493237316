// The HTML page of the versions window, built from the fragments each image
// class gives for its embedded versions. Display-free, so tests read it.
#pragma once

#include <wx/string.h>

wxString GetVersionsPageHtml();
