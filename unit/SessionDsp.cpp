/*
 * Carries out the DSP loader's exchange. It reads the mask byte and, for the boot loader's mask,
 * hands off to BootLoader; otherwise it takes one or two images through ReceiveImage, stores them
 * in the unit's flash, waits out the verification time and sends each image's sum. The fault
 * hooks, keyed by image index, can drop a reply or corrupt a sum. MakeDspSession returns a new
 * session.
 */
#include "unit/SessionDsp.h"

#include "firmware/EmbeddedBlocks.h"
#include "link/ByteOrder.h"

namespace vu {

namespace {

constexpr uint8_t kDx710BootMask = 0x81;
constexpr unsigned kVerifyMs = 3000;     // well inside the host's 2 x verification time of every board
constexpr unsigned kWriteBootMs = 5000;  // writing the DX710 boot loader; the host waits 10 s
constexpr uint32_t kMaxWords = 1u << 20; // 4 MiB, more than any board's program memory
constexpr uint32_t kZeroSum = 0xABCD1234;

class CDspSession : public CLoaderSession
{
public:
    CDspSession() : CLoaderSession("Main.Upgrade=DSP", 2321, "dsp-", blocks::kDspLoader) {}

protected:
    bool Exchange(CSessionIo& io, UnitMemory& memory) override
    {
        uint8_t mask = 0;
        if (!io.Receive(&mask, 1))
            return false;
        if (mask == kDx710BootMask)
            return BootLoader(io, memory);
        if (mask < 1 || mask > 3)
            return false;

        // Keys are filled master first, so mask 2 gives one image with keys[0] "dsp-slave", and
        // mask 3 gives master then slave.
        const char* keys[2];
        int count = 0;
        if (mask & 1)
            keys[count++] = "dsp-master";
        if (mask & 2)
            keys[count++] = "dsp-slave";

        std::vector<uint8_t> images[2];
        uint32_t sums[2] = {0, 0};
        for (int i = 0; i < count; ++i)
            if (!ReceiveImage(io, i, images[i], sums[i]))
                return false;

        for (int i = 0; i < count; ++i)
            memory.flash[keys[i]] = images[i];
        // images[0] is the first image received: the master's when bit 0 is set, otherwise the
        // slave's.
        NoteVersion(memory, "DSP.Version", images[0]);

        long verifyMs = io.FaultValue("verify-ms", kVerifyMs);
        // A negative fault value falls back to the normal verification time.
        io.Wait(verifyMs < 0 ? kVerifyMs : static_cast<unsigned>(verifyMs));
        for (int i = 0; i < count; ++i)
        {
            if (io.FaultAt("no-sum", i))
                return false;
            // The bad-sum fault sends the sum plus one, so the host sees a mismatch.
            io.SendU32(io.FaultAt("bad-sum", i) ? sums[i] + 1 : sums[i]);
        }
        return true;
    }

private:
    // "OK", the word count, the words; sum is the board's check value.
    static bool ReceiveImage(CSessionIo& io, int index, std::vector<uint8_t>& bytes, uint32_t& sum)
    {
        if (io.FaultAt("no-ok", index))
            return false;
        io.SendOK();
        uint32_t words = 0;
        if (!io.ReceiveU32(words) || words > kMaxWords)
            return false;
        // Computed in size_t; at most kMaxWords × 4 bytes, as checked above.
        bytes.resize(size_t(words) * 4);
        if (!io.Receive(bytes.data(), bytes.size()))
            return false;
        sum = 0;
        // The sum wraps modulo 2^32; for example, the words 00000001 and 00000002 give 3.
        for (size_t i = 0; i < bytes.size(); i += 4)
            sum += qwj::GetBE32(&bytes[i]);
        if (sum == 0)
            sum = kZeroSum;
        return true;
    }

    static bool BootLoader(CSessionIo& io, UnitMemory& memory)
    {
        std::vector<uint8_t> image;
        uint32_t sum = 0;
        if (!ReceiveImage(io, 0, image, sum))
            return false;
        memory.flash["dx710-boot"] = std::move(image);
        // After the write time the session ends with no sum sent.
        io.Wait(kWriteBootMs);
        return true;
    }
};

} // namespace

std::unique_ptr<CLoaderSession> MakeDspSession()
{
    return std::make_unique<CDspSession>();
}

} // namespace vu
