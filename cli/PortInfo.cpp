#include "cli/PortInfo.h"

#include "link/ComPort.h"

#include <wx/filename.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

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

} // namespace

std::vector<PortInfo> ListPortInfo(const wxString& ttyClassDir, const wxString& devDir)
{
    wxArrayString paths;
    CComPort::EnumeratePortsIn(ttyClassDir, paths);
    std::vector<PortInfo> ports;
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
        ports.push_back(info);
    }
    return ports;
}
