#include "unit/SessionKd570.h"

#include "firmware/EmbeddedBlocks.h"

namespace vu {

namespace {

constexpr size_t kBlocks[3] = {512, 256, 256};
constexpr size_t kWindowBytes = 2048;         // awaiting their "OK": 4 blocks of 512, 8 of 256
constexpr uint32_t kMaxComponent = 16u << 20; // larger than any of its memories
constexpr unsigned kEraseMs = 1000;           // the host allows 3 s for the "OK"
constexpr unsigned kVerifyMs = 500;           // and 10 s for the checksum

class CKd570Session : public CLoaderSession
{
public:
    CKd570Session() : CLoaderSession("Main.Upgrade=KD570", 2159, "kd570-", blocks::kKd570Loader) {}

protected:
    bool Exchange(CSessionIo& io, UnitMemory& memory) override
    {
        if (io.Fault("no-boot"))
            return false;
        // The tail of a line, or line noise, may come before the marker.
        long noise = io.FaultValue("noise", 0);
        for (long i = 0; i < noise && i < 4096; ++i)
            io.Send("\n", 1);
        io.Send("BOOT", 4);

        std::string version;
        for (int i = 0; i < 3; ++i)
        {
            uint32_t length = 0;
            if (!io.ReceiveU32(length) || length > kMaxComponent)
                return false;
            if (length > 0)
                io.Wait(kEraseMs);
            if (io.FaultAt("no-ok", i))
                return false;
            io.SendOK();
            if (length == 0)
                continue;

            std::vector<uint8_t> data(length);
            if (!io.ReceiveBlocks(data.data(), length, kBlocks[i], kWindowBytes / kBlocks[i]))
                return false;
            // The version is the first programmed component's that names one.
            if (version.empty() && !(version = StandInVersion(data)).empty())
                memory.versions["Video.Version"] = version;
            memory.flash["kd570-" + std::to_string(i)] = data;

            io.Wait(kVerifyMs);
            if (!io.SendCrc32(data, i))
                return false;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<CLoaderSession> MakeKd570Session()
{
    return std::make_unique<CKd570Session>();
}

} // namespace vu
