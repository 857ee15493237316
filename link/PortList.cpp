// Serial ports present on the machine, as Linux lists them under
// /sys/class/tty. Pseudo-terminals and virtual consoles have no device
// driver there, so they never appear.
#include "link/ComPort.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The 8250 driver registers ttyS0..ttyS31 whether or not a UART sits behind
// them; "type" 0 (PORT_UNKNOWN) marks an empty slot.
bool IsEmptyUartSlot(const std::string& entry)
{
    std::ifstream in(entry + "/type");
    int type = -1;
    return in >> type && type == 0;
}

} // namespace

void CComPort::EnumeratePorts(wxArrayString& ports)
{
    EnumeratePortsIn("/sys/class/tty", ports);
}

void CComPort::EnumeratePortsIn(const wxString& ttyClassDir, wxArrayString& ports)
{
    std::string root(ttyClassDir.fn_str());
    DIR* dir = opendir(root.c_str());
    if (!dir)
        return;
    std::vector<std::string> found;
    while (dirent* e = readdir(dir))
    {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string entry = root + "/" + name;
        if (!Exists(entry + "/device/driver"))
            continue;
        if (name.compare(0, 4, "ttyS") == 0 && IsEmptyUartSlot(entry))
            continue;
        found.push_back(name);
    }
    closedir(dir);
    // readdir's order is arbitrary; a stable list reads better in the log.
    std::sort(found.begin(), found.end());
    for (const auto& name : found)
        ports.Add("/dev/" + wxString(name));
}
