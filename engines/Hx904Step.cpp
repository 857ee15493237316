/*
 * Upgrades the KD510 video board in one piece. After the loader is announced, a zero byte must
 * draw "OK" within 1 s. The whole image then goes through SendBlocks in 128-byte blocks with an
 * 8192-byte window. Finally, the board's CRC-32 of what it received must equal the one computed
 * here. A failure before programming counts as Error, one during the transfer as ProgramError and
 * one at the end as ChecksumError.
 */
#include "engines/Hx904Step.h"

#include "core/UpgradeSetup.h"
#include "firmware/EmbeddedBlocks.h"
#include "link/Crc32.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace {

constexpr char kAnnouncement[] = "^Main\\.Upgrade=HX904$";
constexpr size_t kBlock = 128;
constexpr size_t kWindow = 8192; // 64 blocks
constexpr unsigned kProgramModeMs = 1000;
constexpr unsigned kAckMs = 10000;
constexpr unsigned kChecksumMs = 10000;
const uint8_t kOK[2] = {'O', 'K'};

} // namespace

bool CUpgradeHX904Step::IsNeeded()
{
    return setup->plan.targetBuild.videoBoardIndex == VIDEO_BOARD_KD510 && setup->plan.selected[MODULE_VIDEO];
}

bool CUpgradeHX904Step::DoUpgrade()
{
    const auto* image = static_cast<const uint8_t*>(setup->images.hx904Image.GetImageData(0));
    const size_t length = setup->images.hx904Image.GetImageSize(0);
    wxLogMessage("start KD510 upgrade");
    // Only an absent or empty image is refused here; its size is not otherwise checked.
    if (!image || length == 0)
    {
        wxLogMessage("no video board image in this build");
        return Failed(MODULE_VIDEO, ModuleResult::Error);
    }
    if (!DownloadLoader(blocks::kHx904Loader, kAnnouncement))
        return Failed(MODULE_VIDEO, ModuleResult::Error);

    CComPort& port = Port();
    if (!SendByte(0x00) || !port.Expect(kOK, sizeof kOK, kProgramModeMs))
    {
        wxLogMessage("error initiating program mode");
        return Failed(MODULE_VIDEO, ModuleResult::Error);
    }
    if (!SendBlocks(image, length, kBlock, kWindow, kAckMs))
    {
        wxLogMessage("programming error");
        return Failed(MODULE_VIDEO, ModuleResult::ProgramError);
    }
    wxLogMessage("program OK");
    if (!VerifyChecksum(crc32(image, length), kChecksumMs))
    {
        wxLogMessage("checksum error");
        return Failed(MODULE_VIDEO, ModuleResult::ChecksumError);
    }
    wxLogMessage("checksum OK");
    wxLogMessage("KD510 upgrade completed successfully");
    return Succeeded(MODULE_VIDEO, _("Video Firmware Loaded Successfully"));
}
