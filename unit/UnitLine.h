// The unit's end of the serial line: the master of a pseudo-terminal, or a
// real serial port. It knows the unit's own speed and, on a pseudo-terminal,
// the host's (tcgetattr on the master shows the slave's settings): bytes
// that cross at different speeds arrive as garbage, as on a real UART.
#pragma once

#include "link/LineTrace.h"
#include "link/Outcome.h"
#include "unit/ModuleSession.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class CComPort;
class CPty;

namespace vu {

struct LineOptions
{
    bool pacing = false;
    double timeScale = 1.0;
    std::string traceFile;
    std::string device; // empty: a pseudo-terminal
};

class CUnitLine : public CUnitLineBase
{
public:
    explicit CUnitLine(LineOptions options);
    ~CUnitLine() override;

    // Opens the line at the unit's speed; failed with the reason when the
    // trace file, the pseudo-terminal or the device cannot be opened.
    qwj::Outcome Open(unsigned baud);
    // What the host opens: the slave path, or the device served.
    const std::string& HostPath() const { return hostPath; }

    bool Read(uint8_t* buffer, size_t n, unsigned timeoutMs, size_t* got = nullptr) override;
    void Write(const void* data, size_t n) override;
    void WriteLine(const std::string& text) override;
    void SetUnitBaud(unsigned baud) override;
    unsigned GetUnitBaud() const override { return unitBaud; }
    bool StopRequested() const override { return stop; }
    void Wait(unsigned ms) override;
    unsigned SilenceMs() const override;
    unsigned GapMs() const override;

    // At least one byte within timeoutMs, then whatever else is waiting (up
    // to max). 0 on time-out or stop.
    size_t ReadSome(uint8_t* buffer, size_t max, unsigned timeoutMs) override;
    size_t Gather(unsigned ms) override;
    size_t Waiting() const override { return pending.size() + held.size(); }
    // Gives bytes back: the next reads return them first.
    void Unread(const uint8_t* data, size_t n);
    // Drops everything the host sent until it has been silent for
    // SilenceMs(). False when stopped first.
    bool IgnoreUntilSilence();
    // Drops what has arrived and not been read.
    void Discard();
    // Stops reads and waits at once; nothing is written from then on.
    void RequestStop() { stop = true; }
    // Takes up the line again after a stop (the unit's power back on): at
    // this speed, with what the host sent meanwhile dropped.
    void Restart(unsigned baud);
    // The line goes dead, as a pulled USB adapter does, once `bytes` more
    // have arrived: the pseudo-terminal is closed, so the host's reads and
    // writes fail; the unit hears and says nothing more.
    void HangUpAfter(unsigned long bytes) { hangUpAt = received + bytes; }
    bool HungUp() const { return hungUp; }
    // A remark in the trace file (speed changes, mode changes, overruns).
    void Note(const std::string& text) override;

    unsigned long BytesReceived() const { return received; }
    unsigned long BytesSent() const { return sent; }
    unsigned long BytesGarbled() const { return garbled; }

private:
    using Clock = std::chrono::steady_clock;

    // Up to n bytes, the pending ones first: all n (some false) or as soon
    // as at least one is there (some true), within timeoutMs.
    size_t Receive(uint8_t* buffer, size_t n, unsigned timeoutMs, bool some);
    // Up to n bytes, the gathered ones first, then from the line within
    // timeoutMs (0 when some were gathered): all n, or (some) as soon as
    // at least one is there. Not yet paced.
    size_t Take(uint8_t* buffer, size_t n, unsigned timeoutMs, bool some);
    size_t RawRead(uint8_t* buffer, size_t n, unsigned timeoutMs);
    void RawWrite(const uint8_t* data, size_t n);
    // The host's speed, 0 when it cannot be seen (a real port).
    unsigned HostBaud() const;
    // Garbles, counts and traces bytes just come off the line.
    void Arrived(uint8_t* buffer, size_t n);
    // Waits until n bytes taken could have crossed the wire, the first of
    // them no sooner than earliest; the time waited.
    Clock::duration Pace(size_t n, Clock::time_point earliest);
    Clock::duration ByteTime() const;

    LineOptions options;
    std::unique_ptr<CPty> pty;
    std::unique_ptr<CComPort> port;
    std::string hostPath;
    std::atomic<unsigned> unitBaud{115200};
    std::atomic<bool> stop{false};
    std::deque<uint8_t> pending; // given back by Unread: already paced
    std::deque<uint8_t> held;    // gathered: arrived, not yet paced
    Clock::time_point rxWire{};
    // When the unit last looked at the line: bytes found waiting later may
    // have been crossing the wire since then.
    Clock::time_point lastLook{};
    Clock::time_point txWire{};
    std::atomic<unsigned long> received{0};
    std::atomic<unsigned long> sent{0};
    std::atomic<unsigned long> garbled{0};
    unsigned long hangUpAt = 0; // 0: never
    std::atomic<bool> hungUp{false};

    qwj::CLineTrace trace;
};

// What a byte sent at the wrong speed turns into: none of the boot loader's
// commands, never a line end.
constexpr uint8_t kGarbage = 0xF0;

} // namespace vu
