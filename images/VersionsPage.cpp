#include "images/VersionsPage.h"

// Filled from the image classes' fragments as the catalogue lands.
wxString GetVersionsPageHtml()
{
    return wxString();
}
