#include "unit/McuSession.h"

#include "firmware/EmbeddedBlocks.h"
#include "link/Crc32.h"

#include <algorithm>
#include <cstring>

namespace vu {

CMcuSession::CMcuSession() : CLoaderSession("Main.Upgrade=MCU", kMcuLoaderLength, "mcu-", blocks::kMcuStage2) {}

bool CMcuSession::Exchange(CSessionIo& io, UnitMemory& memory)
{
    auto& flash = memory.flash[kMainFlash];
    if (flash.size() != kMainImageSize)
        flash.assign(kMainImageSize, 0xFF);

    uint8_t block[kMainBlock];
    CBlockWindow window(io, kMainBlock, kMainWindow);
    const long count = static_cast<long>(kMainImageSize / kMainBlock);
    for (long b = 0; b < count; ++b)
    {
        if (window.Next(block, sizeof block) != sizeof block)
            return false;
        // Top down: the first block is the image's last kilobyte.
        uint8_t* page = flash.data() + kMainImageSize - (b + 1) * kMainBlock;
        if (io.FaultAt("power-cut", b))
        {
            // The page being written when the power went reads erased, and
            // the acknowledgements still owed never go out.
            std::fill(page, page + kMainBlock, 0xFF);
            outcome = Outcome::PowerCut;
            return false;
        }
        if (b == 0 && onRewrite)
            onRewrite();
        std::memcpy(page, block, sizeof block);
        ++blocksStored;
        if (!window.Stored())
            return false;
    }
    if (!window.Settle())
        return false;

    // Checking the image takes time on a real controller; a test gives it
    // some to cut in.
    if (const long verifyMs = io.FaultValue("verify-ms", 0); verifyMs > 0)
        io.Wait(static_cast<unsigned>(verifyMs));
    uint32_t crc = crc32(flash.data(), flash.size());
    if (io.Fault("bad-crc"))
        crc = ~crc;
    if (!io.Fault("no-crc"))
        io.SendU32(crc);
    NoteVersion(memory, "Main.Version", flash);
    outcome = Outcome::Completed;
    return true;
}

std::unique_ptr<CLoaderSession> MakeMcuSession()
{
    return std::make_unique<CMcuSession>();
}

} // namespace vu
