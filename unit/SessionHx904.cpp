/*
 * Carries out the HX904 loader's exchange. It waits for 0x00, pauses for the erase, acknowledges,
 * receives the whole flash image in windowed blocks, stores it and notes its version. After the
 * verify wait it sends the CRC-32, and the result of that send becomes the session's result.
 */
#include "unit/SessionHx904.h"

#include "firmware/EmbeddedBlocks.h"

namespace vu {

namespace {

constexpr size_t kFlash = 524288;
constexpr size_t kBlock = 128;
constexpr size_t kWindow = 64;       // blocks awaiting their "OK", 8 KiB
constexpr unsigned kEraseMs = 300;   // the host allows 1 s for the "OK"
constexpr unsigned kVerifyMs = 1000; // and 10 s for the checksum

class CHx904Session : public CLoaderSession
{
public:
    CHx904Session() : CLoaderSession("Main.Upgrade=HX904", 2291, "hx904-", blocks::kHx904Loader) {}

protected:
    bool Exchange(CSessionIo& io, UnitMemory& memory) override
    {
        uint8_t start = 0xFF;
        // Any first byte other than 0x00 ends the session without a reply.
        if (!io.Receive(&start, 1) || start != 0x00)
            return false;
        io.Wait(kEraseMs);
        if (io.Fault("no-ok"))
            return false;
        io.SendOK();

        // Starts as erased flash (0xFF), so bytes the host never sends keep that value in the CRC.
        std::vector<uint8_t> flash(kFlash, 0xFF);
        if (!io.ReceiveBlocks(flash.data(), kFlash, kBlock, kWindow))
            return false;
        memory.flash["hx904"] = flash;
        NoteVersion(memory, "Video.Version", flash);

        io.Wait(kVerifyMs);
        // The CRC covers the whole buffer, erased bytes included.
        return io.SendCrc32(flash);
    }
};

} // namespace

std::unique_ptr<CLoaderSession> MakeHx904Session()
{
    return std::make_unique<CHx904Session>();
}

} // namespace vu
