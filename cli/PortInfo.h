// The serial ports of the machine with what sysfs says of them, and whether
// this user may open each one, found without opening any (opening a port
// can reset the device behind it).
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <utility>
#include <vector>

struct PortInfo
{
    wxString path;   // /dev/ttyUSB0
    wxString driver; // ftdi_sio, cp210x, serial8250 ...
    // Of the USB device the port belongs to; empty for other ports.
    wxString usbVendor;  // "0403"
    wxString usbProduct; // "6001"
    wxString manufacturer;
    wxString product;
    wxString serial;
    int accessError = 0; // 0: this user may read and write it; else errno
    // A process that has it open ("process 1234 (minicom)"); empty when none
    // this user can see has.
    wxString heldBy;

    // Why it cannot be opened, in a word: "permission", "busy", "missing"
    // or "other"; empty when nothing is in the way.
    wxString Problem() const;
};

// ttyClassDir and devDir are the system's folders unless a test gives its own.
std::vector<PortInfo> ListPortInfo(const wxString& ttyClassDir = "/sys/class/tty", const wxString& devDir = "/dev");

// The ports named, each device once, in their order: a name that leads to
// a device named before it (a symlink such as /dev/serial/by-id/... and its
// /dev/ttyUSB0) is left out, and added to same as (name, first name). A
// name that leads nowhere is kept as it is: opening it says why.
wxArrayString DistinctPorts(const wxArrayString& ports, std::vector<std::pair<wxString, wxString>>* same = nullptr);
