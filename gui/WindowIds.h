// Window identifiers of the wizard's own windows, fixed so that none is ever
// handed out twice while its window lives.
#pragma once

#include <wx/defs.h>

enum WindowId
{
    // wizard dialog
    ID_STATICTEXT1 = wxID_HIGHEST + 100,
    ID_STATICBITMAP1,
    ID_STATICLINE1,
    ID_PANEL1,
    ID_STATICLINE2,
    ID_PREV,
    ID_NEXT,
    ID_BUTTON2,
    // progress page (its label shares ID_STATICTEXT1 with the header: the
    // two never share a parent)
    ID_STATICTEXT2,
    ID_GAUGE1,
    // agreement
    ID_HTMLWINDOW1,
    // the network module's page
    ID_START
};
