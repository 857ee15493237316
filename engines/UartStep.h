// The UART processor: the processor's loader reports a 3-byte device
// signature, then the image goes out whole after its 16-bit length, and the
// processor answers "OK" and the CRC-32 of what it stored. The gauge moves
// only at the end.
#pragma once

#include "engines/UpgradeEngine.h"

class CUpgradeUARTStep : public CUpgradeEngine
{
public:
    bool IsNeeded() override;
    bool DoUpgrade() override;

private:
    bool Fail(ModuleResult result);
};
