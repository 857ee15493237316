/*
 * Plays the UART processor's loader: signature out, then a big-endian 16-bit length and exactly
 * that many image bytes in, with no blocks or acknowledgements between them. The image and its
 * version are stored before the programming wait, so a later no-ok fault still leaves them in
 * memory.
 */
#include "unit/SessionUart.h"

#include "firmware/EmbeddedBlocks.h"

namespace vu {

namespace {

const uint8_t kSignature[3] = {0x1E, 0x95, 0x0F};
constexpr unsigned kProgramMs = 500; // the host allows 5 s for the "OK"

class CUartSession : public CLoaderSession
{
public:
    CUartSession() : CLoaderSession("Main.Upgrade=UART", 3049, "uart-", blocks::kUartLoader) {}

protected:
    bool Exchange(CSessionIo& io, UnitMemory& memory) override
    {
        if (io.Fault("short-signature"))
        {
            io.Send(kSignature, 2);
            return false;
        }
        io.Send(kSignature, sizeof kSignature);

        uint16_t length = 0;
        if (!io.ReceiveU16(length))
            return false;
        // A zero length reads nothing and stores an empty image.
        std::vector<uint8_t> image(length);
        if (!io.Receive(image.data(), length))
            return false;
        memory.flash["uart"] = image;
        NoteVersion(memory, "UART.Version", image);

        io.Wait(kProgramMs);
        if (io.Fault("no-ok"))
            return false;
        io.SendOK();
        return io.SendCrc32(image);
    }
};

} // namespace

std::unique_ptr<CLoaderSession> MakeUartSession()
{
    return std::make_unique<CUartSession>();
}

} // namespace vu
