// The virtual unit in-process, and a host written with CComPort on the
// slave side of its pseudo-terminal.
#pragma once

#include "UnitChecks.h"
#include "SessionTestKit.h"

#include "link/ComPort.h"
#include "unit/VirtualUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vutest {

// The unit's waits run five times faster, its silence limit keeps its real
// floor (a busy machine's scheduling gaps inside a transfer stay well under
// it); the host's time-outs stay well above what the unit then needs.
constexpr double kTimeScale = 0.2;
constexpr unsigned kAnswerMs = 1000;

class UnitHost : public ::testing::Test
{
public:
    void TearDown() override
    {
        port.Close();
        if (unit)
        {
            EXPECT_TRUE(Stopped(*unit));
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
        ASSERT_TRUE(Started(*unit));
        ASSERT_TRUE(Holds(port.Open(unit->SlavePath(), hostBaud)));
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
        if (status)
        {
            status[0] = s[0];
            status[1] = s[1];
        }
        return true;
    }

    // The end of every attempt of the loader: the host falls silent (the
    // break cannot cross the pty) until the unit has left the attempt's
    // loader, at the end of the exchange or after its silence limit.
    void EndAttempt() { EXPECT_TRUE(OutOfItsLoaders(*unit)); }

    // What the loader's main controller step does once the second stage has
    // announced itself: blocks from the top down with at most 8 awaiting
    // "OK", then the CRC-32. The result in the words of the loader's log.
    std::string SendMainImage(const std::vector<uint8_t>& image)
    {
        size_t outstanding = 0;
        for (size_t remaining = image.size(); remaining > 0;)
        {
            if (outstanding > 7)
            {
                if (!port.Expect("OK", 2, kAnswerMs))
                    return "programming error";
                --outstanding;
            }
            remaining -= 1024;
            port.Write(&image[remaining], 1024);
            ++outstanding;
        }
        for (; outstanding > 0; --outstanding)
            if (!port.Expect("OK", 2, kAnswerMs))
                return "programming error";
        uint32_t crc = 0;
        if (!ReadU32(port, crc, kAnswerMs))
            return "timeout reading checksum";
        return crc == Crc(image) ? "program OK" : "checksum error";
    }

    // "Main.Upgrade=Boot" and the second stage, as firmware v1.19 and later
    // take it. True when it announced itself.
    bool DownloadMainLoader(const std::vector<uint8_t>& stage2)
    {
        port.SendCommand("Main.Upgrade=Boot");
        if (!port.WaitFor("^Main\\.Upgrade=OK$", true, kAnswerMs))
            return false;
        port.Write(stage2.data(), stage2.size());
        return port.WaitFor("^Main\\.Upgrade=MCU$", true, kAnswerMs);
    }

    // The boot loader exchange after a sync, up to the second stage's
    // announcement: "" when it came, otherwise the loader's log line.
    std::string BootLoaderDownload(const vu::IdCode& id, const std::vector<uint8_t>& stage1,
                                   const std::vector<uint8_t>& stage2, std::string* version = nullptr)
    {
        uint8_t text[8];
        port.WriteByte(0xFB);
        if (port.Read(text, 8, nullptr, 500) && version)
            version->assign(text, text + 8);
        port.WriteByte(0xB4);
        if (!port.ExpectByte(0xB4, kAnswerMs))
            return "error setting boot loader to 115200";
        port.SetBaudRate(115200);
        std::vector<uint8_t> check = {0xF5, 0xDF, 0xFF, 0x0F, 0x07};
        check.insert(check.end(), id.begin(), id.end());
        port.Write(check.data(), check.size());
        uint8_t status[2] = {0, 0};
        size_t got = 0;
        port.WriteByte(0x70);
        port.Read(status, 2, &got, kAnswerMs);
        if (got != 2 || !(status[0] & 0x80) || (status[1] & 0x0C) != 0x0C)
        {
            char line[64];
            std::snprintf(line, sizeof line, "read invalid boot loader status: %02X %02X", status[0], status[1]);
            return line;
        }
        std::vector<uint8_t> download = {0xFA, uint8_t(stage1.size()), uint8_t(stage1.size() >> 8), 0};
        for (uint8_t b : stage1)
            download[3] = uint8_t(download[3] + b);
        download.insert(download.end(), stage1.begin(), stage1.end());
        port.Write(download.data(), download.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        port.Write(stage2.data(), stage2.size());
        return port.WaitFor("^Main.Upgrade=MCU$", true, kAnswerMs) ? "" : "download boot loader error";
    }

    // Waits until the unit's counters say what the test waits for.
    template <class Pred>
    bool WaitUntil(Pred pred, unsigned ms = 2000)
    {
        for (unsigned waited = 0; waited < ms; waited += 10)
        {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pred();
    }

    std::unique_ptr<vu::CVirtualUnit> unit;
    CComPort port;
};

// The host's helpers outside a fixture: several units one after another,
// or a unit that is a program of its own.
struct Host : UnitHost
{
    void TestBody() override {}
};

} // namespace vutest
