// Port listing against a fake /sys/class/tty tree; no real port is touched.
#include "TempDir.h"

#include "link/ComPort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class FakeSysfs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tty = root / "class" / "tty";
        fs::create_directories(tty);
        fs::create_directories(root / "bus" / "serial" / "drivers" / "port");
    }

    // A tty entry laid out as the kernel does it: "device" links to the
    // device's own folder, whose "driver" links to the driver.
    void Entry(const std::string& name, bool device, bool driver, const char* type = nullptr)
    {
        fs::create_directory(tty / name);
        if (device)
        {
            fs::path dev = root / "devices" / name;
            fs::create_directories(dev);
            fs::create_directory_symlink(dev, tty / name / "device");
            if (driver)
                fs::create_directory_symlink(root / "bus" / "serial" / "drivers" / "port", dev / "driver");
        }
        if (type)
            std::ofstream(tty / name / "type") << type << "\n";
    }

    TempDir folder;
    fs::path root = folder.path, tty;
};

TEST_F(FakeSysfs, ListsRealSerialDevicesOnly)
{
    Entry("ttyS0", true, true, "4");  // a 16550A
    Entry("ttyS1", true, true, "0");  // an empty 8250 slot
    Entry("ttyS2", true, false, "4"); // no driver bound
    Entry("ttyUSB0", true, true);
    Entry("ttyACM0", true, true);
    Entry("tty1", false, false); // virtual console
    Entry("ptmx", false, false);
    Entry("console", false, false);

    wxArrayString ports;
    ports.Add("kept");
    CComPort::EnumeratePortsIn(tty.string(), ports);
    ASSERT_EQ(4u, ports.size());
    EXPECT_EQ("kept", ports[0]);
    EXPECT_EQ("/dev/ttyACM0", ports[1]);
    EXPECT_EQ("/dev/ttyS0", ports[2]);
    EXPECT_EQ("/dev/ttyUSB0", ports[3]);
}

TEST_F(FakeSysfs, NoPortsLeavesTheListUnchanged)
{
    Entry("tty1", false, false);
    wxArrayString ports;
    ports.Add("kept");
    CComPort::EnumeratePortsIn(tty.string(), ports);
    CComPort::EnumeratePortsIn((root / "no-such-folder").string(), ports);
    ASSERT_EQ(1u, ports.size());
    EXPECT_EQ("kept", ports[0]);
}

} // namespace
