// The two loaders of the KD560 video module.
//
// Controller ("Video.Upgrade=MCU"): "OK" on entering program mode, "OK" once
// its flash is erased, the 90,112-byte image in 128-byte blocks each
// answered by "OK", then for every 128-byte block a status byte 0x00 and the
// 8-bit sum of the block as stored.
//
// VXP ("Video.Upgrade=VXP"): for the serial flash and then the parallel
// flash, "OK" when ready, a device driver (4-byte length, the bytes)
// answered by "OK", the flash image (4-byte length, then 256-byte blocks
// each answered by "OK"), and the CRC-32 of the flash. The parallel flash
// arrives with its first 256 bytes last; its CRC-32 covers it in order.
#pragma once

#include "unit/SessionKit.h"

namespace vu {

std::unique_ptr<CLoaderSession> MakeKd560McuSession();
std::unique_ptr<CLoaderSession> MakeKd560VxpSession();

} // namespace vu
