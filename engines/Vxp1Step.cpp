/*
 * Upgrades the KD560 video controller's microcontroller once its loader has announced itself on
 * the port. The step waits for two OK replies, one for program mode and one for the erase. It then
 * sends the image in acknowledged 128-byte blocks and compares the module's per-block reply with a
 * sum worked out here from the same bytes. Each stage failure is logged and reported through
 * Failed with its own result, and the gauge moves across three segments as the stages pass.
 */
#include "engines/Vxp1Step.h"

#include "core/UpgradeSetup.h"
#include "firmware/EmbeddedBlocks.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace {

constexpr char kAnnouncement[] = "^Video\\.Upgrade=MCU$";
// Erase, program, verify.
const double kSegments[] = {0.429, 0.5, 0.071};
// Durations in milliseconds handed to AnimateGauge for the erase and verify segments; during those
// stages the step blocks on the port instead of counting progress.
constexpr int kEraseGlideMs = 8500;
constexpr int kVerifyGlideMs = 1400;
constexpr unsigned kProgramModeMs = 1000;
constexpr unsigned kEraseMs = 10000;
constexpr size_t kBlock = 128;
constexpr size_t kWindow = 8192; // 64 blocks
constexpr unsigned kAckMs = 5000;
constexpr unsigned kBlockSumMs = 1000;
const uint8_t kOK[2] = {'O', 'K'};

} // namespace

bool CUpgradeVXP1Step::IsNeeded()
{
    return setup->plan.targetBuild.videoBoardIndex == VIDEO_BOARD_KD560 && setup->plan.selected[MODULE_VIDEO];
}

bool CUpgradeVXP1Step::DoUpgrade()
{
    const auto* image = static_cast<const uint8_t*>(setup->images.vxp1Image.GetImageData(0));
    const size_t length = setup->images.vxp1Image.GetImageSize(0);
    wxLogMessage("start KD560 MCU upgrade");
    // Checked before the loader is downloaded, so a build without this image never touches the
    // module.
    if (!image || length == 0)
    {
        wxLogMessage("no video controller image in this build");
        return Failed(MODULE_VIDEO, ModuleResult::Error);
    }
    // Every attempt starts on an empty gauge.
    SetSegments(kSegments, 3);
    if (!DownloadLoader(blocks::kVxp1Loader, kAnnouncement))
        return Failed(MODULE_VIDEO, ModuleResult::Error);

    CComPort& port = Port();
    SelectSegment(0);
    AnimateGauge(100, kEraseGlideMs);
    // The two replies are expected in order. Program mode gets one second; the erase gets ten and
    // fails as EraseError, not Error.
    if (!port.Expect(kOK, sizeof kOK, kProgramModeMs))
    {
        wxLogMessage("error initiating program mode");
        return Failed(MODULE_VIDEO, ModuleResult::Error);
    }
    if (!port.Expect(kOK, sizeof kOK, kEraseMs))
    {
        wxLogMessage("error erasing flash");
        return Failed(MODULE_VIDEO, ModuleResult::EraseError);
    }

    SelectSegment(1);
    if (!SendBlocks(image, length, kBlock, kWindow, kAckMs))
    {
        wxLogMessage("programming error");
        return Failed(MODULE_VIDEO, ModuleResult::ProgramError);
    }
    wxLogMessage("program OK");

    SelectSegment(2);
    AnimateGauge(100, kVerifyGlideMs);
    // A trailing part shorter than a block is not summed by the module.
    for (size_t offset = 0; offset + kBlock <= length; offset += kBlock)
    {
        // The sum wraps modulo 256. For example, bytes 0x80 and 0x90 add to 0x110, which is kept
        // as 0x10.
        uint8_t sum = 0;
        for (size_t i = 0; i < kBlock; ++i)
            sum = static_cast<uint8_t>(sum + image[offset + i]);
        uint8_t reply[2];
        // Each whole block takes two bytes: a status that must be 0x00, then the module's sum,
        // which must equal the local one.
        if (!port.Read(reply, sizeof reply, nullptr, kBlockSumMs) || reply[0] != 0x00 || reply[1] != sum)
        {
            wxLogMessage("checksum error");
            return Failed(MODULE_VIDEO, ModuleResult::ChecksumError);
        }
    }
    wxLogMessage("checksum OK");
    wxLogMessage("KD560 MCU upgrade completed successfully");
    return Succeeded(MODULE_VIDEO, _("Video MCU Firmware Loaded Successfully"), -1);
}
