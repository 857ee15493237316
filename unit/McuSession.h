// The main controller's second-stage loader, from the unit's side: the
// 133,120-byte image in 1 KiB blocks from the top down, "OK" per block (at
// most 8 awaiting theirs), then the CRC-32 of what it stored.
#pragma once

#include "unit/SessionKit.h"

#include <functional>
#include <memory>

namespace vu {

// The second stage's length, the flash key and size of the main
// controller's image, its blocks and how many may await their "OK".
constexpr size_t kMcuLoaderLength = 2827;
constexpr const char kMainFlash[] = "main";
constexpr size_t kMainImageSize = 133120;
constexpr size_t kMainBlock = 1024;
constexpr size_t kMainWindow = 8;

class CMcuSession : public CLoaderSession
{
public:
    enum class Outcome
    {
        Incomplete, // the host fell silent, or a fault broke the exchange off
        Completed,  // every block stored and the checksum sent
        PowerCut,   // the fault "mcu-power-cut" struck
    };

    CMcuSession();
    Outcome GetOutcome() const { return outcome; }
    unsigned long BlocksStored() const { return blocksStored; }

    // Called once, just before the first page of the main flash is
    // rewritten: from then on a power cut leaves a controller that cannot
    // start its firmware.
    std::function<void()> onRewrite;

protected:
    bool Exchange(CSessionIo& io, UnitMemory& memory) override;

private:
    Outcome outcome = Outcome::Incomplete;
    unsigned long blocksStored = 0;
};

std::unique_ptr<CLoaderSession> MakeMcuSession();

} // namespace vu
