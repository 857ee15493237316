/*
 * Carries out the DX740 loader's exchange. It receives and acknowledges the header, collects
 * blocks through a CBlockWindow until the stream ends, stores the header and blocks as the image,
 * waits for the check and sends the final "OK", or "NG" when the bad-image fault is set. The fault
 * hooks can also suppress the header or final reply.
 */
#include "unit/SessionDx740.h"

#include "firmware/EmbeddedBlocks.h"

namespace vu {

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kBlock = 256;
constexpr size_t kWindow = 32;         // blocks awaiting their "OK", 8 KiB
constexpr size_t kMaxImage = 8u << 20; // the module's flash
constexpr unsigned kCheckMs = 2000;    // the host allows 10 s for the final "OK"

class CDx740Session : public CLoaderSession
{
public:
    CDx740Session() : CLoaderSession("Main.Upgrade=DX740", 1695, "dx740-", blocks::kDx740Loader) {}

protected:
    bool Exchange(CSessionIo& io, UnitMemory& memory) override
    {
        std::vector<uint8_t> image(kHeader);
        if (!io.Receive(image.data(), kHeader) || io.Fault("no-header-ok"))
            return false;
        io.SendOK();

        CBlockWindow window(io, kBlock, kWindow);
        for (;;)
        {
            // Checked before growing, so a stream that would pass 8 MiB ends the session.
            if (image.size() + kBlock > kMaxImage)
                return false;
            size_t at = image.size();
            // The image grows by a whole block for the read, then shrinks to what actually came.
            image.resize(at + kBlock);
            size_t got = window.Next(image.data() + at, kBlock);
            image.resize(at + got);
            // Nothing came after a whole block, so the image is complete.
            if (got == 0)
                break;
            if (!window.Stored())
                return false;
            if (got < kBlock)
                break;
        }
        // A failed Settle or a stop ends the session without the final reply.
        if (!window.Settle() || io.Stopped())
            return false;

        memory.flash["dx740"] = image;
        NoteVersion(memory, "DSP.Version", image);
        io.Wait(kCheckMs);
        if (io.Fault("no-final-ok"))
            return false;
        io.Send(io.Fault("bad-image") ? "NG" : "OK", 2);
        return true;
    }
};

} // namespace

std::unique_ptr<CLoaderSession> MakeDx740Session()
{
    return std::make_unique<CDx740Session>();
}

} // namespace vu
