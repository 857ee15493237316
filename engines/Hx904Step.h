// The HX904 video board (KD510): the whole 512 KiB image in acknowledged
// blocks, then one CRC-32 of all of it from the board.
#pragma once

#include "engines/UpgradeEngine.h"

class CUpgradeHX904Step : public CUpgradeEngine
{
public:
    bool IsNeeded() override;
    bool DoUpgrade() override;
};
