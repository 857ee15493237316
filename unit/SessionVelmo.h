// The network module's loader ("Main.Upgrade=Velmo"). The module upgrades
// itself; the line only carries its questions and its status. After the
// host's 0x00 0x03 it asks "Main.Model?" and "Velmo.Status=S2,-1" (the host
// answers "Main.Model=<model>" and "Tag=<version>"), then reports:
//   S1: where the new software comes from (USB image found, or not found
//       and the upgrade server reached instead), S1 with an error code when
//       the server cannot be reached;
//   S2: "upgrade started", then steps a of b with percentages, ending at
//       step b of b, 100 % (success) or at an error code e.
// On success the module reports the tagged version.
#pragma once

#include "unit/SessionKit.h"

namespace vu {

std::unique_ptr<CLoaderSession> MakeVelmoSession();

} // namespace vu
