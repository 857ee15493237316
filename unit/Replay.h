// The unit replaying a trace instead of simulating: it answers as the
// recorded unit did, byte for byte, as long as the host sends what it sent
// then, and says where the host first sends something else.
#pragma once

#include "link/Outcome.h"
#include "unit/UnitLine.h"
#include "unit/VirtualUnit.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vu {

class CReplay
{
public:
    using Tell = std::function<void(const std::string&)>;

    // Reads the trace (the host's or the unit's); failed with the file, the
    // line and the reason, or when it holds no bytes. A trace of several
    // ports is replayed for the port its last bytes crossed: the one the
    // unit was found on.
    qwj::Outcome Load(const std::string& path);

    // Answers on line until it is stopped. Each recorded reply goes out once
    // the host bytes recorded before it have arrived, and when its time has
    // come: a unit that answered late (or never) does so again, so the
    // host's time-outs and retries come out as they did. Recorded times are
    // scaled by timeScale over the recording's own time scale.
    //  - The unit's trace holds when each reply left: it leaves again that
    //    long after the event before it (the host's last bytes, or the
    //    unit's previous reply).
    //  - The host's trace holds when the host read each reply, which may be
    //    long after it came (the host paused, then looked). So a reply goes
    //    out as soon as the host's bytes before it are in, unless the host
    //    did something without a byte since them (a read that timed out, a
    //    purge, a speed change): then just after that, as it came after it.
    // Recorded speed changes are made at their place, so a host at another
    // speed than then gets garbage as it did. At the first host byte that
    // differs from the recording (masked bytes match any), or one past its
    // end, it tells where, notes it in its trace and stays silent.
    void Run(CUnitLine& line, double timeScale, const Tell& tell);

    ReplayStatus Status() const;

private:
    using Clock = std::chrono::steady_clock;

    // What the unit does at its place in the recording: a reply, or a speed
    // change.
    struct Step
    {
        size_t hostBefore = 0; // host bytes recorded before it
        // Due gap recorded seconds (negative: at once) after the host's last
        // bytes before it (fromHost), else after the unit's previous step
        // (the start, for the host's trace); then half the slack between the
        // host's last action and its read, at most kSlackMs.
        double gap = -1;
        bool fromHost = false;
        double slack = 0;
        std::vector<uint8_t> bytes;
        unsigned baud = 0; // a speed change when not 0
        // The host bytes read before it is done: those before the next speed
        // change (its own, or a later one's), so bytes after a change are
        // read at the new speed.
        size_t readLimit = SIZE_MAX;
    };

    // Reads what the host sent (up to limit bytes in all, within ms) and
    // compares it; false when it differs.
    bool Take(CUnitLine& line, size_t limit, unsigned ms);
    Clock::time_point ArrivalOf(size_t offset);
    size_t TraceLineOf(size_t offset) const;
    void Differ(const uint8_t* got, size_t count);
    void Say(const std::string& text, bool complete);

    std::string path;
    std::string port;
    bool hostSide = false;
    double recordedScale = 1.0;
    std::vector<int> host;                            // -1: masked, matches any byte
    std::vector<std::pair<size_t, size_t>> hostLines; // first offset of each chunk, its trace line
    std::vector<Step> steps;
    size_t unitBytes = 0;

    // While running (the unit's thread).
    CUnitLine* line = nullptr;
    Tell tell;
    size_t received = 0;
    std::deque<std::pair<size_t, Clock::time_point>> arrivals; // host bytes so far, when

    mutable std::mutex lock;
    ReplayStatus status;
};

} // namespace vu
