/*
 * Talks to the boot loader over CComPort. ReadStatus sends the status command and reads its
 * answer. Synchronise drives every candidate port in lockstep: filler bytes, then the 9,600 speed
 * code. Only on a port whose echo has already come does it read the status. Its pauses go through
 * the caller's time base, so a scaled test clock shortens them.
 */
#include "link/RenesasBoot.h"

#include "link/ComPort.h"

namespace renesas {

namespace {
constexpr int kTries = 2;
constexpr unsigned kTryGapMs = 2000;
constexpr int kFillers = 16;
constexpr unsigned kFillerGapMs = 20;
constexpr unsigned kEchoWaitMs = 100;
constexpr unsigned kStatusMs = 1000;
constexpr size_t kProbeStatusBytes = 256;
} // namespace

Status ReadStatus(CComPort& port, size_t maxBytes, unsigned timeoutMs)
{
    Status status;
    uint8_t reply[kProbeStatusBytes];
    // A maxBytes above the 256-byte buffer is cut down to it, so no caller can make Read overrun
    // reply.
    if (maxBytes > sizeof reply)
        maxBytes = sizeof reply;
    if (!port.WriteByte(kStatusRead))
        return status;
    port.Read(reply, maxBytes, &status.received, timeoutMs);
    if (status.received > 0)
        status.srd = reply[0];
    if (status.received > 1)
        status.srd1 = reply[1];
    return status;
}

int Synchronise(const std::vector<CComPort*>& ports, const qwj::CTimeBase& time)
{
    for (int attempt = 0; attempt < kTries; ++attempt)
    {
        if (attempt > 0)
            time.Pause(kTryGapMs);
        for (int i = 0; i < kFillers; ++i)
        {
            for (CComPort* port : ports)
                port->WriteByte(kSyncFiller);
            time.Pause(kFillerGapMs);
        }
        for (CComPort* port : ports)
            port->WriteByte(kBaud9600);
        time.Pause(kEchoWaitMs);

        for (size_t i = 0; i < ports.size(); ++i)
        {
            // Only an echo that is already waiting counts.
            if (!ports[i]->ExpectByte(kBaud9600, 0))
                continue;
            // The first port, in list order, whose status shows ready wins this round; later ports
            // are not read.
            if (ReadStatus(*ports[i], kProbeStatusBytes, kStatusMs).Ready())
                return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace renesas
