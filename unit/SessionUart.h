// The UART processor's loader ("Main.Upgrade=UART"): it sends its 3-byte
// device signature, takes a 2-byte length and the image, answers "OK" once
// programmed and then sends the CRC-32 of what it stored.
#pragma once

#include "unit/SessionKit.h"

namespace vu {

std::unique_ptr<CLoaderSession> MakeUartSession();

} // namespace vu
