// The KD560 video module's microcontroller: program mode, erase, the image
// in acknowledged blocks, then a status byte and an 8-bit sum for every
// whole block as the module stored it.
#pragma once

#include "engines/UpgradeEngine.h"

class CUpgradeVXP1Step : public CUpgradeEngine
{
public:
    bool IsNeeded() override;
    bool DoUpgrade() override;
};
