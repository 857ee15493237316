/*
 * Lists serial ports, either from the function given to SetPortSource or, when none is set, from
 * CComPort::EnumeratePorts. The function is copied under the mutex and called after the lock is
 * released, so a slow source holds no lock.
 */
#include "steps/PortList.h"

#include "link/ComPort.h"

#include <mutex>
#include <utility>

namespace {

std::mutex sourceMutex;
std::function<void(wxArrayString&)> portSource;

} // namespace

wxArrayString ListSerialPorts()
{
    wxArrayString ports;
    std::function<void(wxArrayString&)> source;
    {
        std::lock_guard<std::mutex> lock(sourceMutex);
        source = portSource;
    }
    if (source)
        source(ports);
    else
        CComPort::EnumeratePorts(ports);
    ports.Sort(); // case-sensitive, character by character
    return ports;
}

void SetPortSource(std::function<void(wxArrayString&)> source)
{
    std::lock_guard<std::mutex> lock(sourceMutex);
    portSource = std::move(source);
}
