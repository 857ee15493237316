// The KD570 family of video modules (KD530, KD530i, KD570, KD580): after the
// module's "BOOT", its microcontroller and two serial flashes in turn, each
// announced by its length (0: left as it is), streamed and checked by CRC-32.
#pragma once

#include "engines/UpgradeEngine.h"

class CUpgradeKD570Step : public CUpgradeEngine
{
public:
    bool IsNeeded() override;
    bool DoUpgrade() override;
};
