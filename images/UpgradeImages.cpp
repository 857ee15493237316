#include "images/UpgradeData.h"

#include "link/BuildInfo.h"

namespace {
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

    if (const wxString video = VideoVersion(target.videoBoardIndex); !video.empty())
        target.videoVersion = video;

    target.videoMcuVersion = vxp1Image.GetVersion();
    target.videoVxpVersion = vxp2Image.GetVersion();
    target.velmoVersion = VelmoVersion();
    target.uartVersion = uartImage.GetVersion();
    return true;
}

wxString CUpgradeImages::VideoVersion(int videoBoard)
{
    switch (videoBoard)
    {
    case VIDEO_BOARD_KD530:
    case VIDEO_BOARD_KD530I:
    case VIDEO_BOARD_KD570:
    case VIDEO_BOARD_KD580:
        kd570Image.SelectModule(videoBoard);
        return kd570Image.GetVersion();
    case VIDEO_BOARD_KD520:
    case VIDEO_BOARD_KD550:
        return hx904lImage.GetVersion();
    case VIDEO_BOARD_KD510:
        return hx904Image.GetVersion();
    default:
        return wxString(); // the main image carries the HX21 and QWJ1 boards; the KD560 has its own rows
    }
}

wxString CUpgradeImages::VelmoVersion()
{
    return kVelmoVersion;
}
