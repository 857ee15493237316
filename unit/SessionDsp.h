// The DSP board's loader ("Main.Upgrade=DSP"), which both the DSP firmware
// and the DX710 boot loader download. The first byte the host sends tells
// them apart: an image mask 1, 2 or 3 (master, slave, both), or 0x81 for the
// DX710 boot loader.
//
// Per image: "OK", then a 4-byte word count and the words, most significant
// byte first, with no acknowledgement. After the last image the board
// verifies for its verification time and sends each image's 32-bit word sum
// (0 is sent as 0xABCD1234). The DX710 boot loader gets its "OK" and words
// and nothing more: the board writes it and leaves.
#pragma once

#include "unit/SessionKit.h"

namespace vu {

std::unique_ptr<CLoaderSession> MakeDspSession();

} // namespace vu
