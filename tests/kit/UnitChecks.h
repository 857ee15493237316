// The virtual unit's start and stop as test results: a failure shows why.
#pragma once

#include "OutcomeChecks.h"
#include "unit/VirtualUnit.h"

#include <chrono>
#include <thread>

// Host pauses up to this long keep their length in tests and longer ones
// never fall below it: a module loader and a boot loader still see the
// end of an attempt (the host's 2 s pause) as a silence past theirs, with
// room for a busy machine, as on a real line.
constexpr unsigned kHostPauseFloorMs = vu::kSilenceFloorMs + 400;

inline ::testing::AssertionResult Started(vu::CVirtualUnit& unit)
{
    return Holds(unit.Start());
}

inline ::testing::AssertionResult Stopped(vu::CVirtualUnit& unit)
{
    return Holds(unit.Stop());
}

// The unit has left a loader `count` times since its start (its counter
// loadersLeft): what a test waits for instead of sleeping the silence. The
// guard only ends a run that would otherwise hang.
inline ::testing::AssertionResult LeftLoaders(vu::CVirtualUnit& unit, unsigned long count)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (unit.Counters().loadersLeft < count)
    {
        if (std::chrono::steady_clock::now() > guard)
            return ::testing::AssertionFailure()
                   << "the unit left a loader " << unit.Counters().loadersLeft << " times, not " << count;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ::testing::AssertionSuccess();
}
