// The HX904L video board (KD520, KD550): a differential upgrade. The board
// reports the CRC-32 of each of its 112 sectors of 64 KiB; only the sectors
// that differ from the image are sent, and all 112 are checked afterwards.
#pragma once

#include "engines/UpgradeEngine.h"

class CUpgradeHX904LStep : public CUpgradeEngine
{
public:
    bool IsNeeded() override;
    bool DoUpgrade() override;
};
