// Window identifiers of the wizard's own windows, fixed so that none is ever
// handed out twice while its window lives.
#pragma once

#include <wx/defs.h>

enum WindowId
{
    // The names are the controls' kinds and numbers (or roles); each says
    // its role beside it.
    // wizard dialog
    ID_STATICTEXT1 = wxID_HIGHEST + 100, // header: the step's title; a progress page's label
    ID_STATICBITMAP1,                    // header: the program's icon
    ID_STATICLINE1,                      // rule under the header
    ID_PANEL1,                           // the first page's place
    ID_STATICLINE2,                      // rule over the buttons
    ID_PREV,                             // Previous
    ID_NEXT,                             // Next
    ID_BUTTON2,                          // Exit
    // progress page (its label shares ID_STATICTEXT1 with the header: the
    // two never share a parent)
    ID_STATICTEXT2, // the centred message
    ID_GAUGE1,      // the progress gauge
    // agreement
    ID_HTMLWINDOW1, // the agreement text
    // the network module's page
    ID_START // Start
};
