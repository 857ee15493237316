// The port list: what sysfs says of each port, read from a tree made here
// (no real port is looked at), and whether the device node may be opened.
#include "TempDir.h"

#include "cli/PortInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(PortInfo, DriverUsbIdentityAndAccess)
{
    TempDir root;
    const fs::path sys = root.path / "sys";
    const fs::path tty = sys / "class/tty";
    const fs::path dev = root.path / "dev";
    fs::create_directories(dev);
    fs::create_directories(sys / "bus/usb/drivers/ftdi_sio");
    fs::create_directories(sys / "bus/platform/drivers/serial8250");

    // A USB adapter: the tty's device is an interface of the USB device that
    // carries the identity.
    const fs::path usb = sys / "devices/pci0000:00/usb1/1-2";
    const fs::path usbTty = usb / "1-2:1.0/ttyUSB0";
    fs::create_directories(usbTty);
    root.Write("sys/devices/pci0000:00/usb1/1-2/idVendor", "0403\n");
    root.Write("sys/devices/pci0000:00/usb1/1-2/idProduct", "6001\n");
    root.Write("sys/devices/pci0000:00/usb1/1-2/manufacturer", "FTDI\n");
    root.Write("sys/devices/pci0000:00/usb1/1-2/product", "FT232R USB UART\n");
    root.Write("sys/devices/pci0000:00/usb1/1-2/serial", "A10K1234\n");
    fs::create_directory_symlink(sys / "bus/usb/drivers/ftdi_sio", usbTty / "driver");
    fs::create_directories(tty / "ttyUSB0");
    fs::create_directory_symlink(usbTty, tty / "ttyUSB0/device");
    root.Write("dev/ttyUSB0", "");

    // A built-in UART whose device node is missing, and an empty UART slot
    // (type 0), which is no port at all.
    for (const char* name : {"ttyS1", "ttyS2"})
    {
        const fs::path device = sys / "devices/platform/serial8250" / name;
        fs::create_directories(device);
        fs::create_directory_symlink(sys / "bus/platform/drivers/serial8250", device / "driver");
        fs::create_directories(tty / name);
        fs::create_directory_symlink(device, tty / name / "device");
    }
    root.Write("sys/class/tty/ttyS1/type", "4\n");
    root.Write("sys/class/tty/ttyS2/type", "0\n");

    // Another program has the adapter open (this test stands in for it).
    const int held = open((dev / "ttyUSB0").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    const std::vector<PortInfo> ports = ListPortInfo(tty.string(), dev.string());
    close(held);
    ASSERT_EQ(2u, ports.size());
    EXPECT_EQ(dev.string() + "/ttyS1", ports[0].path);
    EXPECT_EQ("serial8250", ports[0].driver);
    EXPECT_EQ("", ports[0].usbVendor);
    EXPECT_EQ(ENOENT, ports[0].accessError);
    EXPECT_EQ("missing", ports[0].Problem());
    EXPECT_EQ("", ports[0].heldBy);

    const PortInfo& adapter = ports[1];
    EXPECT_EQ(dev.string() + "/ttyUSB0", adapter.path);
    EXPECT_EQ("ftdi_sio", adapter.driver);
    EXPECT_EQ("0403", adapter.usbVendor);
    EXPECT_EQ("6001", adapter.usbProduct);
    EXPECT_EQ("FTDI", adapter.manufacturer);
    EXPECT_EQ("FT232R USB UART", adapter.product);
    EXPECT_EQ("A10K1234", adapter.serial);
    EXPECT_EQ(0, adapter.accessError);
    EXPECT_EQ("busy", adapter.Problem());
    EXPECT_NE(std::string::npos, adapter.heldBy.find(wxString::Format("process %d (", getpid()))) << adapter.heldBy;
}
