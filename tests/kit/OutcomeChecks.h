// qwj::Outcome as a test result: a failure shows its reason.
#pragma once

#include "link/Outcome.h"

#include <gtest/gtest.h>

#include <string>

inline ::testing::AssertionResult Holds(const qwj::Outcome& outcome)
{
    if (outcome)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::string(outcome.Reason().utf8_str());
}
