// The KD570-family video module's loader ("Main.Upgrade=KD570"). Its boot
// loader says "BOOT", then takes three components in order (0 the MCU in
// 512-byte blocks, 1 and 2 the SPI flashes in 256-byte blocks): a 4-byte
// length answered by "OK" once erased, the bytes in blocks each answered by
// "OK", and the CRC-32 of what it stored. A length of 0 is answered by "OK"
// and the component is left as it was.
#pragma once

#include "unit/SessionKit.h"

namespace vu {

std::unique_ptr<CLoaderSession> MakeKd570Session();

} // namespace vu
