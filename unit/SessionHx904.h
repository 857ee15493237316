// The HX904 video board's loader ("Main.Upgrade=HX904"): 0x00 answered by
// "OK", the 524,288-byte flash image in 128-byte blocks each answered by
// "OK", then the CRC-32 of the flash.
#pragma once

#include "unit/SessionKit.h"

namespace vu {

std::unique_ptr<CLoaderSession> MakeHx904Session();

} // namespace vu
