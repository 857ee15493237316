// The virtual unit's start and stop as test results: a failure shows why.
#pragma once

#include "OutcomeChecks.h"
#include "unit/VirtualUnit.h"

inline ::testing::AssertionResult Started(vu::CVirtualUnit& unit)
{
    return Holds(unit.Start());
}

inline ::testing::AssertionResult Stopped(vu::CVirtualUnit& unit)
{
    return Holds(unit.Stop());
}
