// Stands in for wxWidgets' own wx/window.h in display-free targets (see
// qwj_display_free in the top CMakeLists.txt). Every window, control, panel
// and dialog header includes wx/window.h, so this says plainly what the
// wxUSE_GUI=0 build would otherwise report as an obscure error deep inside
// wxWidgets.
#error                                                                                                                 \
    "a wx window header in a display-free target: link, images, settings, unit, core, engines and cli use wxBase only; windows go into gui/ (qwj_gui)"
