// The virtual unit in-process, and a host written with CComPort on the
// slave side of its pseudo-terminal.
#pragma once

#include "link/ComPort.h"
#include "unit/VirtualUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vutest {

// The unit's waits and its silence limit (1 s) run ten times faster; the
// host's time-outs stay well above what the unit then needs.
constexpr double kTimeScale = 0.1;
constexpr unsigned kSilenceMs = 100;
constexpr unsigned kAnswerMs = 1000;

class UnitHost : public ::testing::Test
{
protected:
    void TearDown() override
    {
        port.Close();
        if (unit) {
            EXPECT_EQ("", unit->Stop());
        }
    }

    vu::UnitOptions Options() const
    {
        vu::UnitOptions o;
        o.timeScale = kTimeScale;
        return o;
    }

    void Start(vu::UnitOptions o, unsigned hostBaud = 115200)
    {
        unit = std::make_unique<vu::CVirtualUnit>(std::move(o));
        ASSERT_EQ("", unit->Start());
        ASSERT_TRUE(port.Open(unit->SlavePath(), hostBaud)) << port.GetOpenError();
    }
    void Start() { Start(Options()); }

    wxString Query(const wxString& key) { return QueryUnit(port, key, 500); }

    // Every line that arrives until the unit has been silent for quietMs.
    std::vector<std::string> LinesUntilQuiet(unsigned quietMs = 300)
    {
        std::vector<std::string> lines;
        wxString text;
        while (port.ReadLine(text, quietMs, 10))
            lines.push_back(std::string(text.utf8_str()));
        return lines;
    }

    // No text line arrives within ms (line ends left over from the last
    // reply do not count).
    bool NoLine(unsigned ms = 300)
    {
        wxString text;
        return !port.ReadLine(text, ms, 10);
    }

    // Nothing at all arrives within ms.
    bool Silent(unsigned ms = 300)
    {
        uint8_t b;
        return !port.Read(&b, 1, nullptr, ms);
    }

    // The probe the loader's detection makes: 16 zero bytes and 0xB0 at
    // 9,600 baud, the echo, then the status read. True with SRD and SRD1
    // when the boot loader answered.
    bool SyncBootLoader(uint8_t* status = nullptr)
    {
        port.SetBaudRate(9600);
        port.Purge();
        for (int i = 0; i < 16; ++i)
            port.WriteByte(0x00);
        port.WriteByte(0xB0);
        if (!port.ExpectByte(0xB0, 500))
            return false;
        return ReadStatus(status);
    }

    bool ReadStatus(uint8_t* status = nullptr)
    {
        uint8_t s[2];
        port.WriteByte(0x70);
        if (!port.Read(s, 2, nullptr, 500) || !(s[0] & 0x80))
            return false;
        if (status) {
            status[0] = s[0];
            status[1] = s[1];
        }
        return true;
    }

    // Waits until the unit's counters say what the test waits for.
    template <class Pred> bool WaitUntil(Pred pred, unsigned ms = 2000)
    {
        for (unsigned waited = 0; waited < ms; waited += 10) {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pred();
    }

    std::unique_ptr<vu::CVirtualUnit> unit;
    CComPort port;
};

// A fresh folder under the build's temporary directory, removed afterwards.
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/qwj-unit-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

} // namespace vutest
