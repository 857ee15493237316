// The KD560 video module's VXP processor: a device driver, then the image,
// for its serial flash and then for its parallel flash, each image checked
// by CRC-32. The parallel image's first 256 bytes go last, so the processor
// never boots from a half-written flash.
#pragma once

#include "engines/UpgradeEngine.h"

class CUpgradeVXP2Step : public CUpgradeEngine
{
public:
    bool IsNeeded() override;
    bool DoUpgrade() override;

private:
    // Waits for the module to be ready for a flash, then sends its driver.
    bool LoadDriver(const uint8_t* driver, uint32_t length, const char* which);
};
