// What the program carries besides firmware: its icon in every size, the
// agreement text, and the notice a test build shows.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/string.h>

// 16, 32, 48, 64, 96, 128 and 256 pixels.
wxIconBundle GetAppIcons();
// The icon at the stored size nearest to size, scaled to exactly size.
wxBitmap GetAppBitmap(int size);
// The agreement as HTML; in a test build with the notice at its top.
wxString GetAgreementHtml();
// " — TEST BUILD: ..." when the program carries stand-in firmware, else empty.
wxString GetTestBuildNotice();
