#include "unit/SessionHx904L.h"

#include "firmware/EmbeddedBlocks.h"
#include "link/ByteOrder.h"
#include "link/Crc32.h"

#include <algorithm>

namespace vu {

namespace {

constexpr size_t kSectors = 112;
constexpr size_t kSector = 65536;
constexpr size_t kBlock = 128;
constexpr size_t kWindow = 64;      // blocks awaiting their "OK", 8 KiB
constexpr unsigned kEraseMs = 300;  // the host allows 1 s for the "OK" after the map
constexpr unsigned kVerifyMs = 500; // and 5 s for each checksum

class CHx904LSession : public CLoaderSession
{
public:
    CHx904LSession() : CLoaderSession("Main.Upgrade=HX904L", 2431, "hx904l-", blocks::kHx904lLoader) {}

protected:
    bool Exchange(CSessionIo& io, UnitMemory& memory) override
    {
        uint8_t start = 0xFF;
        if (!io.Receive(&start, 1) || start != 0x00)
            return false;

        // A board never programmed here holds erased flash.
        std::vector<uint8_t>& flash = memory.flash["hx904l"];
        if (flash.size() != kSectors * kSector)
            flash.assign(kSectors * kSector, 0xFF);

        if (!SendChecksums(io, flash, "no-current-crc", nullptr))
            return false;

        uint8_t map[kSectors];
        if (!io.Receive(map, kSectors))
            return false;
        io.Wait(kEraseMs);
        if (io.Fault("no-map-ok"))
            return false;
        io.SendOK();

        // Each marked sector is erased, then written as its blocks arrive,
        // so a transfer cut short leaves it part written, as flash would be.
        // The marked sectors come as one stream, under one window.
        CBlockWindow window(io, kBlock, kWindow);
        for (size_t i = 0; i < kSectors; ++i)
        {
            if (map[i] == 0)
                continue;
            uint8_t* sector = flash.data() + i * kSector;
            std::fill(sector, sector + kSector, 0xFF);
            if (!window.Receive(sector, kSector))
                return false;
        }
        if (!window.Settle())
            return false;
        NoteVersion(memory, "Video.Version", flash);

        io.Wait(kVerifyMs);
        return SendChecksums(io, flash, "no-crc", "bad-crc");
    }

private:
    static bool SendChecksums(CSessionIo& io, const std::vector<uint8_t>& flash, const char* missing, const char* wrong)
    {
        uint8_t all[kSectors * 4];
        size_t n = 0;
        for (size_t i = 0; i < kSectors; ++i)
        {
            if (io.FaultAt(missing, i))
                break;
            uint32_t crc = crc32(flash.data() + i * kSector, kSector);
            if (wrong && io.FaultAt(wrong, i))
                crc = ~crc;
            qwj::PutBE32(all + n, crc);
            n += 4;
        }
        io.Send(all, n);
        return n == sizeof all;
    }
};

} // namespace

std::unique_ptr<CLoaderSession> MakeHx904LSession()
{
    return std::make_unique<CHx904LSession>();
}

} // namespace vu
