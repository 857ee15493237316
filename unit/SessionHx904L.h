// The HX904L video board's loader ("Main.Upgrade=HX904L"). On 0x00 it sends
// the CRC-32 of each of the 112 sectors of 64 KiB now in its flash, takes a
// 112-byte sector map ("OK"), then only the marked sectors, back to back, in
// 128-byte blocks each answered by "OK", and finally the CRC-32 of every
// sector again. Its flash persists in the unit's memory, so a second upgrade
// with the same image marks and sends no sectors.
#pragma once

#include "unit/SessionKit.h"

namespace vu {

std::unique_ptr<CLoaderSession> MakeHx904LSession();

} // namespace vu
