#include "unit/UnitLine.h"

#include "link/ComPort.h"
#include "unit/Pty.h"
#include "unit/VirtualUnit.h"

#include <algorithm>
#include <thread>

namespace vu {

namespace {

// Reads and waits are cut into slices this long, so a stop is noticed soon.
constexpr unsigned kSliceMs = 50;
// Pacing hands bytes over in chunks this large: small enough to keep the
// rate smooth, large enough not to cost a system call per byte.
constexpr size_t kPaceChunk = 16;
// A paced read takes at most this much off the line at a time (about 22 ms
// at 115,200 baud) and sleeps its wire time before it looks again. A real
// line drains the host's buffer continuously; taking everything the
// pseudo-terminal had queued (up to 68 KiB) and then sleeping its whole
// wire time (6 s) would leave the host's writes blocked as no port does.
constexpr size_t kPaceRead = 256;

} // namespace

CUnitLine::CUnitLine(LineOptions options) : options(std::move(options)) {}

CUnitLine::~CUnitLine() = default;

qwj::Outcome CUnitLine::Open(unsigned baud)
{
    unitBaud = baud;
    if (!options.traceFile.empty())
    {
        if (qwj::Outcome opened = trace.Open(options.traceFile, qwj::TraceSide::Unit); !opened)
            return opened;
        if (options.timeScale != 1.0)
        {
            char scale[32];
            std::snprintf(scale, sizeof scale, "%s%g", qwj::trace::kTimeScale, options.timeScale);
            Note(scale);
        }
    }
    if (options.device.empty())
    {
        // The pty keeps a slave descriptor of its own, so the master never
        // sees a hangup while no host has the port open.
        pty = std::make_unique<CPty>(true);
        if (!pty->IsOk())
            return qwj::Outcome::Failed(wxString::FromUTF8(pty->GetError()));
        hostPath = pty->GetSlavePath();
    }
    else
    {
        port = std::make_unique<CComPort>();
        if (const qwj::Outcome opened = port->Open(options.device, baud); !opened)
            return qwj::Outcome::Failed("cannot open " + wxString::FromUTF8(options.device) + ": " + opened.Reason());
        hostPath = options.device;
    }
    Note("unit at " + std::to_string(baud) + " baud");
    return qwj::Outcome::Ok();
}

unsigned CUnitLine::HostBaud() const
{
    return pty ? pty->GetHostBaud() : 0;
}

CUnitLine::Clock::duration CUnitLine::ByteTime() const
{
    // Ten bits per byte: start, eight data bits, stop.
    return std::chrono::nanoseconds(10'000'000'000LL / std::max(1u, unitBaud.load()));
}

size_t CUnitLine::RawRead(uint8_t* buffer, size_t n, unsigned timeoutMs)
{
    if (hungUp)
    {
        // Nothing ever arrives on a dead line.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, kSliceMs)));
        return 0;
    }
    if (pty)
        return pty->Read(buffer, n, timeoutMs);
    size_t got = 0;
    port->Read(buffer, n, &got, timeoutMs);
    return got;
}

void CUnitLine::RawWrite(const uint8_t* data, size_t n)
{
    // A host that stopped reading loses the bytes, as on a cable with no
    // flow control; the unit never waits for it.
    if (hungUp)
        return;
    if (pty)
        pty->Write(data, n, 1000);
    else
        port->Write(data, n);
}

void CUnitLine::Arrived(uint8_t* buffer, size_t n)
{
    if (n == 0)
        return;
    const unsigned host = HostBaud();
    const bool wrongSpeed = host != 0 && host != unitBaud;
    if (wrongSpeed)
    {
        std::fill(buffer, buffer + n, kGarbage);
        garbled += n;
    }
    received += n;
    trace.Bytes("", qwj::TraceDirection::HostToUnit, buffer, n,
                wrongSpeed ? "garbage: host at " + std::to_string(host) + " baud" : std::string());
    if (hangUpAt != 0 && received >= hangUpAt && !hungUp)
    {
        Note("the line hangs up (fault hang-up)");
        hungUp = true;
        pty.reset();
        if (port)
            port->Close();
    }
}

CUnitLine::Clock::duration CUnitLine::Pace(size_t n, Clock::time_point earliest)
{
    if (!options.pacing || n == 0)
        return Clock::duration::zero();
    // The bytes cannot have arrived sooner than the wire carries them, nor
    // begun to arrive before they could have been sent.
    const auto now = Clock::now();
    rxWire = std::max(rxWire, earliest) + ByteTime() * n;
    if (rxWire <= now)
        return Clock::duration::zero();
    std::this_thread::sleep_until(rxWire);
    return rxWire - now;
}

size_t CUnitLine::Take(uint8_t* buffer, size_t n, unsigned timeoutMs, bool some)
{
    size_t k = std::min(n, held.size());
    std::copy_n(held.begin(), k, buffer);
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(k));
    if (k < n)
    {
        size_t fresh;
        if (some && k == 0)
        {
            // The first byte, then whatever else is waiting: one chunk,
            // traced as one.
            fresh = RawRead(buffer, 1, timeoutMs);
            if (fresh > 0)
                fresh += RawRead(buffer + 1, n - 1, 0);
        }
        else
            fresh = RawRead(buffer + k, n - k, k > 0 ? 0 : timeoutMs);
        Arrived(buffer + k, fresh);
        k += fresh;
    }
    return k;
}

size_t CUnitLine::Receive(uint8_t* buffer, size_t n, unsigned timeoutMs, bool some)
{
    size_t have = 0;
    while (have < n && !pending.empty())
    {
        buffer[have++] = pending.front();
        pending.pop_front();
    }
    // Time spent pacing is time on the wire, not the host's silence.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (have < n && !stop && !(some && have > 0))
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        unsigned slice = static_cast<unsigned>(std::clamp<long long>(left, 0, kSliceMs));
        const auto before = Clock::now();
        const size_t want = options.pacing ? std::min(n - have, kPaceRead) : n - have;
        size_t k = Take(buffer + have, want, slice, some);
        if (k > 0)
        {
            // Bytes that were already waiting have been crossing the wire
            // since the unit last looked (while it wrote or worked); bytes
            // it had to wait for have only just begun. A chunk of "some" is
            // paced as one.
            const auto after = Clock::now();
            const bool waited = after - before >= std::chrono::milliseconds(1);
            deadline += Pace(k, waited ? after - ByteTime() : lastLook);
            have += k;
        }
        else if (left <= 0)
            break;
    }
    lastLook = Clock::now();
    return have;
}

bool CUnitLine::Read(uint8_t* buffer, size_t n, unsigned timeoutMs, size_t* got)
{
    size_t have = Receive(buffer, n, timeoutMs, false);
    if (got)
        *got = have;
    return have == n;
}

size_t CUnitLine::ReadSome(uint8_t* buffer, size_t max, unsigned timeoutMs)
{
    return max == 0 ? 0 : Receive(buffer, max, timeoutMs, true);
}

void CUnitLine::Unread(const uint8_t* data, size_t n)
{
    pending.insert(pending.begin(), data, data + n);
}

bool CUnitLine::IgnoreUntilSilence()
{
    pending.clear();
    held.clear();
    uint8_t scratch[512];
    while (!stop)
        if (ReadSome(scratch, sizeof scratch, SilenceMs()) == 0)
            return !stop;
    return false;
}

size_t CUnitLine::Gather(unsigned ms)
{
    uint8_t chunk[4096];
    size_t total = 0;
    // The first byte within ms, then whatever else is there already.
    for (size_t k; (k = RawRead(chunk, total == 0 && ms > 0 ? 1 : sizeof chunk, total == 0 ? ms : 0)) > 0;)
    {
        Arrived(chunk, k);
        held.insert(held.end(), chunk, chunk + k);
        total += k;
    }
    return total;
}

void CUnitLine::Discard()
{
    pending.clear();
    held.clear();
    uint8_t scratch[512];
    while (RawRead(scratch, sizeof scratch, 0) > 0)
    {}
}

void CUnitLine::Write(const void* data, size_t n)
{
    if (n == 0 || stop)
        return;
    std::string bytes(static_cast<const char*>(data), n);
    const unsigned host = HostBaud();
    const bool wrongSpeed = host != 0 && host != unitBaud;
    if (wrongSpeed)
        std::fill(bytes.begin(), bytes.end(), static_cast<char>(kGarbage));
    auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    trace.Bytes("", qwj::TraceDirection::UnitToHost, p, n,
                wrongSpeed ? "garbage: host at " + std::to_string(host) + " baud" : std::string());
    sent += n;
    if (!options.pacing)
    {
        RawWrite(p, n);
        return;
    }
    for (size_t offset = 0; offset < n && !stop; offset += kPaceChunk)
    {
        size_t k = std::min(kPaceChunk, n - offset);
        txWire = std::max(txWire, Clock::now());
        std::this_thread::sleep_until(txWire);
        RawWrite(p + offset, k);
        txWire += ByteTime() * k;
    }
}

void CUnitLine::Restart(unsigned baud)
{
    stop = false;
    Discard();
    SetUnitBaud(baud);
}

void CUnitLine::WriteLine(const std::string& text)
{
    Write((text + "\r\n").data(), text.size() + 2);
}

void CUnitLine::SetUnitBaud(unsigned baud)
{
    if (baud == unitBaud)
        return;
    unitBaud = baud;
    if (port)
        port->SetBaudRate(baud);
    Note("unit now at " + std::to_string(baud) + " baud");
}

void CUnitLine::Wait(unsigned ms)
{
    auto until = Clock::now() + std::chrono::microseconds(static_cast<long long>(ms * 1000.0 * options.timeScale));
    while (!stop && Clock::now() < until)
        std::this_thread::sleep_until(std::min(until, Clock::now() + std::chrono::milliseconds(kSliceMs)));
}

unsigned CUnitLine::SilenceMs() const
{
    // Scaled with the unit's other waits, but never under the real floor: a
    // loaded machine can hold the host back for a good part of a second.
    return std::max(kSilenceFloorMs, static_cast<unsigned>(1000 * options.timeScale));
}

unsigned CUnitLine::GapMs() const
{
    // Scaled as the host's reply budgets are, which it must stay under: a
    // host that waits for the answer to its short last block gets it in
    // time. The floor is above the pauses a loaded machine makes.
    return std::min(SilenceMs(), std::max(kGapFloorMs, static_cast<unsigned>(1000 * options.timeScale)));
}

void CUnitLine::Note(const std::string& text)
{
    trace.Note("", text);
}

} // namespace vu
