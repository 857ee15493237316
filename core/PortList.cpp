/*
 * Collects port names from the given source, or from the system when none is given, then sorts
 * them.
 */
#include "core/PortList.h"

#include "link/ComPort.h"

wxArrayString ListSerialPorts(const std::function<void(wxArrayString&)>& source)
{
    wxArrayString ports;
    if (source)
        source(ports);
    else
        CComPort::EnumeratePorts(ports);
    ports.Sort(); // case-sensitive, character by character
    return ports;
}
