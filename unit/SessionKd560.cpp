#include "unit/SessionKd560.h"

#include "firmware/EmbeddedBlocks.h"

#include <algorithm>

namespace vu {

namespace {

constexpr size_t kMcuFlash = 90112; // 0xE8000 to 0xFDFFF
constexpr size_t kMcuBlock = 128;
constexpr size_t kMcuWindow = 64;      // blocks awaiting their "OK", 8 KiB
constexpr unsigned kMcuEraseMs = 5000; // the host allows 10 s
constexpr unsigned kMcuVerifyMs = 700; // and 1 s for the first block's reply

constexpr size_t kVxpBlock = 256;
constexpr size_t kVxpWindow = 28; // blocks awaiting their "OK", 7 KiB
constexpr uint32_t kMaxDriver = 1u << 20;
constexpr uint32_t kMaxFlash = 16u << 20;
constexpr unsigned kVxpReadyMs = 1500; // the host allows 30 s for each "ready"
// Shorter before the parallel flash: a host that found the serial flash's
// checksum wrong pauses 2 s and then speaks again, and this wait and the
// silence that ends the session must both fit in that pause.
constexpr unsigned kVxpParallelReadyMs = 500;
constexpr unsigned kVxpSerialCheckMs = 6000; // and 60 s for each checksum
constexpr unsigned kVxpParallelCheckMs = 4000;

class CKd560McuSession : public CLoaderSession
{
public:
    CKd560McuSession() : CLoaderSession("Video.Upgrade=MCU", 2415, "kd560-mcu-", blocks::kVxp1Loader) {}

protected:
    bool Exchange(CSessionIo& io, UnitMemory& memory) override
    {
        if (io.Fault("no-mode-ok"))
            return false;
        io.SendOK();
        io.Wait(kMcuEraseMs);
        if (io.Fault("no-erase-ok"))
            return false;
        io.SendOK();

        std::vector<uint8_t> flash(kMcuFlash, 0xFF);
        if (!io.ReceiveBlocks(flash.data(), kMcuFlash, kMcuBlock, kMcuWindow))
            return false;
        memory.flash["kd560-mcu"] = flash;
        NoteVersion(memory, "Video.Version.MCU", flash);

        io.Wait(kMcuVerifyMs);
        std::vector<uint8_t> replies;
        bool whole = true;
        for (long k = 0; k * kMcuBlock < kMcuFlash; ++k)
        {
            if (io.FaultAt("no-sum", k))
            {
                whole = false;
                break;
            }
            const uint8_t* block = flash.data() + k * kMcuBlock;
            uint8_t sum = 0;
            for (size_t i = 0; i < kMcuBlock; ++i)
                sum = static_cast<uint8_t>(sum + block[i]);
            replies.push_back(io.FaultAt("bad-status", k) ? 0x01 : 0x00);
            replies.push_back(io.FaultAt("bad-sum", k) ? static_cast<uint8_t>(sum + 1) : sum);
        }
        io.Send(replies.data(), replies.size());
        return whole;
    }
};

class CKd560VxpSession : public CLoaderSession
{
public:
    CKd560VxpSession() : CLoaderSession("Video.Upgrade=VXP", 4167, "kd560-vxp-", blocks::kVxp2Loader) {}

protected:
    bool Exchange(CSessionIo& io, UnitMemory& memory) override
    {
        // Driver and image of the serial flash, then of the parallel flash.
        std::vector<uint8_t> parts[4];
        for (int flash = 0; flash < 2; ++flash)
        {
            std::vector<uint8_t>& driver = parts[2 * flash];
            std::vector<uint8_t>& image = parts[2 * flash + 1];

            io.Wait(flash == 0 ? kVxpReadyMs : kVxpParallelReadyMs);
            if (io.FaultAt("no-ready", flash))
                return false;
            io.SendOK();

            uint32_t length = 0;
            if (!io.ReceiveU32(length) || length > kMaxDriver)
                return false;
            driver.resize(length);
            if (!io.Receive(driver.data(), length) || io.FaultAt("no-driver-ok", flash))
                return false;
            io.SendOK();

            if (!io.ReceiveU32(length) || length > kMaxFlash)
                return false;
            image.resize(length);
            if (flash == 0)
            {
                if (!io.ReceiveBlocks(image.data(), length, kVxpBlock, kVxpWindow))
                    return false;
            }
            else
            {
                // Everything after the first 256 bytes, then those bytes: the
                // image only becomes bootable once its start is written.
                size_t head = std::min<size_t>(kVxpBlock, length);
                if (!io.ReceiveBlocks(image.data() + head, length - head, kVxpBlock, kVxpWindow) ||
                    !io.ReceiveBlocks(image.data(), head, kVxpBlock, kVxpWindow))
                    return false;
            }
            for (int p = 2 * flash; p <= 2 * flash + 1; ++p)
                memory.flash["kd560-vxp-" + std::to_string(p)] = parts[p];
            if (flash == 0 || StandInVersion(parts[1]).empty())
                NoteVersion(memory, "Video.Version.VXP", image);

            io.Wait(flash == 0 ? kVxpSerialCheckMs : kVxpParallelCheckMs);
            if (!io.SendCrc32(image, flash))
                return false;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<CLoaderSession> MakeKd560McuSession()
{
    return std::make_unique<CKd560McuSession>();
}

std::unique_ptr<CLoaderSession> MakeKd560VxpSession()
{
    return std::make_unique<CKd560VxpSession>();
}

} // namespace vu
