#include "images/UpgradeData.h"

#include "link/BuildInfo.h"

namespace
{
// The network module fetches its own software; this is the version it gets.
constexpr const char kVelmoVersion[] = "v3.6.2";
} // namespace

bool CUpgradeImages::UpdateTargetVersions(CBuildInfo& target, int unitMode)
{
    if (!mcuImage.SelectBuild(target.build))
        return false;
    mcuImage.SetConfigWord(int32_t(target.hardwareConfig));
    // A unit in its boot loader or in recovery reports no versions to compare.
    if (unitMode != 0)
        return true;
    target.mainVersion = mcuImage.GetVersion();

    if (target.dspBoardIndex == DSP_BOARD_DX730)
    {
        dx740Image.SelectBoard(DSP_BOARD_DX730);
        target.dspVersion = dx740Image.GetVersion();
    }
    else
    {
        if (!dspImage.SelectBoard(target.dspBoardIndex))
            return false;
        target.dspVersion = dspImage.GetVersion();
    }

    switch (target.videoBoardIndex)
    {
    case 4:
    case 5:
    case 8:
    case 9:
        kd570Image.SelectModule(target.videoBoardIndex);
        target.videoVersion = kd570Image.GetVersion();
        break;
    case 3:
    case 6:
        target.videoVersion = hx904lImage.GetVersion();
        break;
    case 2:
        target.videoVersion = hx904Image.GetVersion();
        break;
    default:
        break; // the main image carries the HX21 and QWJ1 boards; the KD560 has its own rows
    }

    target.videoMcuVersion = vxp1Image.GetVersion();
    target.videoVxpVersion = vxp2Image.GetVersion();
    target.velmoVersion = kVelmoVersion;
    target.uartVersion = uartImage.GetVersion();
    return true;
}
