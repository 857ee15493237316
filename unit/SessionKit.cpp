#include "unit/SessionKit.h"

#include "link/ByteOrder.h"
#include "link/Crc32.h"

#include <algorithm>
#include <cstring>

namespace vu {

namespace {
const char kStandInMagic[] = "QWJ2-STANDIN ";
// Longer than any header we generate; a real image never gets this far.
constexpr size_t kMaxHeader = 160;
// How long an "OK" may lag behind its block, about a flash write. At line
// speed the smallest window (four blocks of 512 bytes) leaves the host
// 130 ms of data in hand, so the line never waits for it.
constexpr std::chrono::milliseconds kAckLag(50);
// A host silent this long has sent what its window allows and waits for an
// "OK": far longer than the gaps between the writes of one burst.
constexpr std::chrono::milliseconds kHostPause(3);

// Whole milliseconds from now until t, none when it has passed.
unsigned MsUntil(std::chrono::steady_clock::time_point t)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - std::chrono::steady_clock::now()).count();
    return static_cast<unsigned>(std::max<long long>(ms, 0));
}
} // namespace

CLoaderSession::CLoaderSession(std::string announcement, size_t loaderLength, std::string faultPrefix,
                               std::string standInName)
    : announcement(std::move(announcement)), loaderLength(loaderLength), faultPrefix(std::move(faultPrefix)),
      standInName(std::move(standInName))
{}

void CLoaderSession::Run(CUnitLineBase& line, UnitMemory& memory, const UnitFaults& faults)
{
    CSessionIo io(line, faults, faultPrefix);
    if (!Announces(faults) || !Exchange(io, memory))
        io.FallSilent();
    overran = io.Overran();
}

bool CLoaderSession::Announces(const UnitFaults& faults) const
{
    if (!faults.Has("silent-loader"))
        return true;
    // No loader is this short, so a small number (or none) picks no one
    // loader out and silences them all.
    long only = faults.Get("silent-loader");
    return only >= 100 && static_cast<size_t>(only) != loaderLength;
}

CSessionIo::CSessionIo(CUnitLineBase& line, const UnitFaults& faults, std::string prefix)
    : line(line), faults(faults), prefix(std::move(prefix))
{}

size_t CSessionIo::ReceiveSome(void* buffer, size_t n)
{
    return ReceiveWithin(static_cast<uint8_t*>(buffer), n, line.SilenceMs());
}

bool CSessionIo::Receive(void* buffer, size_t n)
{
    return ReceiveSome(buffer, n) == n;
}

bool CSessionIo::ReceiveAfter(void* buffer, size_t n, unsigned firstMs)
{
    return ReceiveWithin(static_cast<uint8_t*>(buffer), n, firstMs) == n;
}

size_t CSessionIo::ReceiveWithin(uint8_t* buffer, size_t n, unsigned firstMs)
{
    size_t have = 0;
    unsigned wait = firstMs;
    while (have < n && !hostSilent)
    {
        size_t got = line.ReadSome(buffer + have, n - have, wait);
        if (got == 0 || line.StopRequested())
            hostSilent = true;
        have += std::min(got, n - have);
        wait = line.SilenceMs();
    }
    return have;
}

bool CSessionIo::ReceiveU32(uint32_t& value)
{
    uint8_t b[4];
    if (!Receive(b, 4))
        return false;
    value = qwj::GetBE32(b);
    return true;
}

bool CSessionIo::ReceiveU16(uint16_t& value)
{
    uint8_t b[2];
    if (!Receive(b, 2))
        return false;
    value = qwj::GetBE16(b);
    return true;
}

bool CSessionIo::ReceiveLine(std::string& text)
{
    text.clear();
    // A host that never ends its line is not waited for forever.
    while (text.size() < 256)
    {
        uint8_t c;
        if (!Receive(&c, 1))
            return false;
        if (c == '\r' || c == '\n')
        {
            if (!text.empty())
                return true;
        }
        else
            text += static_cast<char>(c);
    }
    return false;
}

void CSessionIo::SendU32(uint32_t value)
{
    uint8_t b[4];
    qwj::PutBE32(b, value);
    Send(b, 4);
}

bool CSessionIo::SendCrc32(const std::vector<uint8_t>& data, long index)
{
    if (FaultAt("no-crc", index))
        return false;
    uint32_t crc = crc32(data.data(), data.size());
    SendU32(FaultAt("bad-crc", index) ? ~crc : crc);
    return true;
}

bool CSessionIo::ReceiveBlocks(uint8_t* dest, size_t length, size_t block, size_t window)
{
    CBlockWindow blocks(*this, block, window);
    return blocks.Receive(dest, length) && blocks.Settle();
}

void CSessionIo::FallSilent()
{
    uint8_t scratch[512];
    while (!hostSilent)
        ReceiveSome(scratch, sizeof scratch);
}

bool CSessionIo::Fault(const char* name) const
{
    return faults.Has(prefix + name);
}

bool CSessionIo::FaultAt(const char* name, long index) const
{
    if (!Fault(name))
        return false;
    long at = faults.Get(prefix + name);
    return at < 0 || at == index;
}

long CSessionIo::FaultValue(const char* name, long otherwise) const
{
    return faults.Get(prefix + name, otherwise);
}

CBlockWindow::CBlockWindow(CSessionIo& io, size_t block, size_t window)
    : io(io), block(block), window(window), lastArrival(Clock::now())
{}

bool CBlockWindow::Receive(uint8_t* dest, size_t length)
{
    for (size_t offset = 0; offset < length; offset += block)
    {
        const size_t n = std::min(block, length - offset);
        if (Next(dest + offset, n) != n || !Stored())
            return false;
    }
    return true;
}

size_t CBlockWindow::Next(uint8_t* dest, size_t n)
{
    size_t have = 0;
    while (have < n && !io.hostSilent && AcknowledgeDue())
    {
        const auto now = Clock::now();
        auto until = lastArrival + std::chrono::milliseconds(io.GapMs());
        if (io.Stopped())
        {
            io.hostSilent = true;
            break;
        }
        // Past the deadline the line is still looked at once: a machine that
        // held this thread back may have held the host's bytes back only as
        // long, and what arrived meanwhile is not silence.
        const bool due = now >= until;
        if (!due && !owed.empty())
            until = std::min({until, owed.front(), lastArrival + kHostPause});
        const size_t got = io.line.ReadSome(dest + have, n - have, due ? 0 : MsUntil(until));
        if (got > 0)
        {
            have += got;
            taken += got;
            lastArrival = Clock::now();
        }
        else if (due)
        {
            io.hostSilent = true;
            break;
        }
    }
    return have;
}

bool CBlockWindow::Stored()
{
    if (io.FaultAt("drop-ack", io.blocks++))
    {
        Settle();
        return false;
    }
    owed.push_back(Clock::now() + kAckLag);
    return true;
}

bool CBlockWindow::Settle()
{
    // Reads nothing: what the host sends meanwhile is not this stream's.
    while (!owed.empty() && !io.Stopped() && AcknowledgeDue() && !owed.empty())
        if (io.line.Gather(MsUntil(std::min(owed.front(), lastArrival + kHostPause))) > 0)
            lastArrival = Clock::now();
    return owed.empty() && !io.overran;
}

bool CBlockWindow::AcknowledgeDue()
{
    if (io.overran)
        return false;
    if (owed.empty())
        return true;
    const auto now = Clock::now();
    if (now - lastArrival >= kHostPause)
        return Acknowledge(owed.size());
    size_t due = 0;
    while (due < owed.size() && owed[due] <= now)
        ++due;
    return Acknowledge(due);
}

bool CBlockWindow::Acknowledge(size_t count)
{
    for (; count > 0; --count)
    {
        io.line.Gather(0);
        const size_t begun = (taken + io.line.Waiting() + block - 1) / block;
        if (begun > acked + window)
        {
            io.overran = true;
            io.Note("window overrun: " + std::to_string(begun - acked) + " blocks of " + std::to_string(block) +
                    " bytes sent and not acknowledged, " + std::to_string(window) + " allowed; no more \"OK\"");
            return false;
        }
        io.SendOK();
        ++acked;
        owed.pop_front();
    }
    return true;
}

bool ParseStandInHeader(const uint8_t* data, size_t length, std::string* name, std::string* version)
{
    const size_t magic = sizeof kStandInMagic - 1;
    if (length < magic || std::memcmp(data, kStandInMagic, magic) != 0)
        return false;
    const uint8_t* end = std::find(data + magic, data + std::min(length, kMaxHeader), '\n');
    if (end == data + std::min(length, kMaxHeader))
        return false;
    std::string rest(data + magic, end);
    size_t space = rest.rfind(' ');
    if (space == std::string::npos || space == 0 || space + 1 == rest.size())
        return false;
    if (name)
        *name = rest.substr(0, space);
    if (version)
        *version = rest.substr(space + 1);
    return true;
}

std::string StandInVersion(const std::vector<uint8_t>& data)
{
    std::string version;
    if (!ParseStandInHeader(data.data(), data.size(), nullptr, &version) || version == "-")
        version.clear();
    return version;
}

void NoteVersion(UnitMemory& memory, const std::string& key, const std::vector<uint8_t>& data)
{
    std::string version = StandInVersion(data);
    if (!version.empty())
        memory.versions[key] = version;
}

} // namespace vu
