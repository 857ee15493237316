#include "cli/PortInfo.h"

#include "link/ComPort.h"

#include <wx/filename.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The first line of a sysfs attribute, empty when there is none.
wxString Attribute(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return wxString::FromUTF8(line.c_str()).Strip(wxString::both);
}

std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Who has each of the files open, by the file's real path, as far as this
// user may look into other processes (all of them as root).
std::map<std::string, wxString> OpenFiles()
{
    std::map<std::string, wxString> holders;
    DIR* proc = opendir("/proc");
    if (!proc)
        return holders;
    while (const dirent* process = readdir(proc))
    {
        const std::string pid = process->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string fds = "/proc/" + pid + "/fd";
        DIR* dir = opendir(fds.c_str());
        if (!dir)
            continue;
        while (const dirent* fd = readdir(dir))
        {
            char target[PATH_MAX];
            const std::string link = fds + "/" + fd->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0 || target[0] != '/')
                continue;
            target[n] = '\0';
            if (holders.count(target) == 0)
                holders[target] = wxString::Format("process %s (%s)", pid, Attribute("/proc/" + pid + "/comm"));
        }
        closedir(dir);
    }
    closedir(proc);
    return holders;
}

} // namespace

wxString PortInfo::Problem() const
{
    if (!heldBy.empty())
        return "busy";
    switch (accessError)
    {
    case 0:
        return wxString();
    case EACCES:
    case EPERM:
        return "permission";
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return "missing";
    case EBUSY:
        return "busy";
    }
    return "other";
}

std::vector<PortInfo> ListPortInfo(const wxString& ttyClassDir, const wxString& devDir)
{
    wxArrayString paths;
    CComPort::EnumeratePortsIn(ttyClassDir, paths);
    std::vector<PortInfo> ports;
    const std::map<std::string, wxString> holders = OpenFiles();
    for (const wxString& listed : paths)
    {
        PortInfo info;
        const wxString name = wxFileName(listed).GetFullName();
        info.path = devDir + "/" + name;
        const std::string entry = std::string(ttyClassDir.fn_str()) + "/" + std::string(name.fn_str());
        info.driver = wxFileName(wxString::FromUTF8(RealPath(entry + "/device/driver").c_str())).GetFullName();

        // A USB adapter's identity sits on the USB device, a few folders
        // above the tty's own device: the first one with a vendor id.
        std::string device = RealPath(entry + "/device");
        for (int up = 0; !device.empty() && device != "/" && up < 6; ++up)
        {
            if (access((device + "/idVendor").c_str(), F_OK) == 0)
            {
                info.usbVendor = Attribute(device + "/idVendor");
                info.usbProduct = Attribute(device + "/idProduct");
                info.manufacturer = Attribute(device + "/manufacturer");
                info.product = Attribute(device + "/product");
                info.serial = Attribute(device + "/serial");
                break;
            }
            device = device.substr(0, device.rfind('/'));
        }

        // The effective user's right to read and write the device node.
        if (faccessat(AT_FDCWD, info.path.fn_str(), R_OK | W_OK, AT_EACCESS) != 0)
            info.accessError = errno;
        // Opening a port that another program uses would take bytes from it.
        if (const auto held = holders.find(RealPath(std::string(info.path.fn_str()))); held != holders.end())
            info.heldBy = held->second;
        ports.push_back(info);
    }
    return ports;
}

wxArrayString DistinctPorts(const wxArrayString& ports, std::vector<std::pair<wxString, wxString>>* same)
{
    wxArrayString distinct;
    std::map<std::string, wxString> byDevice;
    for (const wxString& port : ports)
    {
        const std::string name = std::string(port.utf8_str());
        std::string device = RealPath(name);
        if (device.empty())
            device = name;
        const auto [first, isNew] = byDevice.emplace(device, port);
        if (isNew)
            distinct.Add(port);
        else if (same && first->second != port)
            same->emplace_back(port, first->second);
    }
    return distinct;
}
