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

// The unit has left every loader it took up (its counters loadersEntered
// and loadersLeft agree): ready for the next attempt, what a test waits for
// instead of sleeping the silence. The guard only ends a run that would
// otherwise hang.
inline ::testing::AssertionResult OutOfItsLoaders(vu::CVirtualUnit& unit)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;)
    {
        const vu::UnitCounters counters = unit.Counters();
        if (counters.loadersLeft >= counters.loadersEntered)
            return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() > guard)
            return ::testing::AssertionFailure()
                   << "the unit took up " << counters.loadersEntered << " loaders and left " << counters.loadersLeft;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
