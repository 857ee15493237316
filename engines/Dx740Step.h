// The DX740 audio module, fitted as DSP board 6 (the "DX730"): the module's
// loader, the image's 8-byte header on its own, the rest in acknowledged
// 256-byte blocks, then the module's own verdict on what it received. For the
// user it is the "DSP" module; exactly one of this step and the DSP step
// applies to a unit.
#pragma once

#include "engines/UpgradeEngine.h"

class CUpgradeDX740Step : public CUpgradeEngine
{
public:
    bool IsNeeded() override;
    bool DoUpgrade() override;

private:
    bool Fail(ModuleResult result);
};
