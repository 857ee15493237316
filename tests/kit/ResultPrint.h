// Lets GoogleTest print a module's result in its own words.
#pragma once

#include "core/ModuleResult.h"

#include <ostream>

inline void PrintTo(ModuleResult result, std::ostream* os)
{
    *os << (result == ModuleResult::None ? std::string("(none)") : ResultText(result).utf8_string());
}
