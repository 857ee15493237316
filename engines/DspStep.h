// The DSP board (boards 0 to 5 of the "DSP Board" row): the board's loader,
// then its master image and, on boards with one, the slave image as 32-bit
// words, then one word sum per image after the board's own verification. The
// DX710 boot loader step sends the DX710's new boot loader the same way and
// is followed by the DSP step.
#pragma once

#include "engines/UpgradeEngine.h"

// What both DSP steps share: the word transfer.
class CDspWordEngine : public CUpgradeEngine
{
public:
    // "OK", the word count, then the words in chunks of 256 with no
    // acknowledgement, most significant byte first. sum: the words' sum
    // modulo 2^32, 0 given as 0xABCD1234 (the board's own check value).
    // False when the "OK" did not come.
    bool DownloadWords(const uint32_t* words, uint32_t count, uint32_t& sum);
};

class CUpgradeDSPStep : public CDspWordEngine
{
public:
    bool IsNeeded() override;
    bool DoUpgrade() override;

private:
    bool Fail(ModuleResult result);
};

class CUpgradeDSPBootStep : public CDspWordEngine
{
public:
    bool IsNeeded() override;
    bool DoUpgrade() override;
};
