// The DX740 audio module's loader ("Main.Upgrade=DX740"): the image's 8-byte
// header answered by "OK", the rest in 256-byte blocks each answered by
// "OK", and a final "OK" once the module has checked what it received.
//
// The host never says how long the image is, so the module takes the end
// of the stream (a short block, or the host falling silent after a whole
// one) as the end of the image.
#pragma once

#include "unit/SessionKit.h"

namespace vu {

std::unique_ptr<CLoaderSession> MakeDx740Session();

} // namespace vu
