/*
 * Upgrades the KD560 video module's VXP processor from four image parts: serial driver, serial
 * flash, parallel driver and parallel flash. Once the loader has announced itself, each flash
 * follows the same pattern. LoadDriver waits for the module's OK and sends a 32-bit length and the
 * driver. The flash image's length word and blocks follow, then a CRC-32 check. Failures are
 * reported through Failed, including those inside LoadDriver, which is why its false is passed
 * straight up.
 */
#include "engines/Vxp2Step.h"

#include "core/UpgradeSetup.h"
#include "firmware/EmbeddedBlocks.h"
#include "link/Crc32.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace {

constexpr char kAnnouncement[] = "^Video\\.Upgrade=VXP$";
// Start, serial flash, its check, the parallel flash but its head, the
// head, the parallel flash's check.
const double kSegments[] = {0.053, 0.265, 0.295, 0.206, 0.001, 0.18};
constexpr int kStartGlideMs = 6500;
constexpr int kSerialCheckGlideMs = 36400;
constexpr int kParallelCheckGlideMs = 22300;
// kReadyMs is how long the module may take before it is ready for each flash; kDriverMs bounds the
// OK after a driver is sent.
constexpr unsigned kReadyMs = 30000;
constexpr unsigned kDriverMs = 3000;
constexpr size_t kBlock = 256;
constexpr size_t kWindow = 7168; // 28 blocks
constexpr unsigned kSerialAckMs = 10000;
constexpr unsigned kParallelAckMs = 30000;
constexpr unsigned kHeadAckMs = 10000;
constexpr unsigned kChecksumMs = 60000;
// The part of the parallel image that makes it bootable (the catalogue
// refuses a parallel image shorter than this).
constexpr size_t kHead = 256;
const uint8_t kOK[2] = {'O', 'K'};

enum Part
{
    SERIAL_DRIVER = 0,
    SERIAL_FLASH = 1,
    PARALLEL_DRIVER = 2,
    PARALLEL_FLASH = 3
};

} // namespace

bool CUpgradeVXP2Step::IsNeeded()
{
    return setup->plan.targetBuild.videoBoardIndex == VIDEO_BOARD_KD560 && setup->plan.selected[MODULE_VXP];
}

bool CUpgradeVXP2Step::DoUpgrade()
{
    const CUpgradeDataVXP2& images = setup->images.vxp2Image;
    const uint8_t* part[4];
    uint32_t length[4];
    for (int i = 0; i < 4; ++i)
    {
        part[i] = static_cast<const uint8_t*>(images.GetImageData(i));
        // A part the image lacks gets length 0 rather than an unread size.
        length[i] = part[i] ? images.GetImageSize(i) : 0;
    }
    wxLogMessage("start KD560 VXP upgrade");
    // Every attempt starts on an empty gauge.
    SetSegments(kSegments, 6);
    if (!DownloadLoader(blocks::kVxp2Loader, kAnnouncement))
        return Failed(MODULE_VXP, ModuleResult::Error);

    SelectSegment(0);
    AnimateGauge(100, kStartGlideMs);
    if (!LoadDriver(part[SERIAL_DRIVER], length[SERIAL_DRIVER], "serial"))
        return false;
    wxLogMessage("programming serial flash");
    SelectSegment(1);
    if (!WriteWord32(length[SERIAL_FLASH]) ||
        !SendBlocks(part[SERIAL_FLASH], length[SERIAL_FLASH], kBlock, kWindow, kSerialAckMs))
    {
        wxLogMessage("programming error");
        return Failed(MODULE_VXP, ModuleResult::ProgramError);
    }
    wxLogMessage("program OK");
    SelectSegment(2);
    AnimateGauge(100, kSerialCheckGlideMs);
    if (!VerifyChecksum(crc32(part[SERIAL_FLASH], length[SERIAL_FLASH]), kChecksumMs))
    {
        wxLogMessage("checksum error");
        return Failed(MODULE_VXP, ModuleResult::ChecksumError);
    }
    wxLogMessage("checksum OK");

    if (!LoadDriver(part[PARALLEL_DRIVER], length[PARALLEL_DRIVER], "parallel"))
        return false;
    wxLogMessage("programming parallel flash");
    const uint8_t* parallel = part[PARALLEL_FLASH];
    const uint32_t parallelLength = length[PARALLEL_FLASH];
    SelectSegment(3);
    // The length word gives the whole image, but the blocks start after the head. For a
    // 10,000-byte image the step sends the word 10000, then bytes 256 to 9,999 (9,744 bytes), and
    // then bytes 0 to 255. This relies on the image being at least kHead bytes long.
    bool sent = WriteWord32(parallelLength) &&
                SendBlocks(parallel + kHead, parallelLength - kHead, kBlock, kWindow, kParallelAckMs);
    if (sent)
    {
        SelectSegment(4);
        // The head is exactly one 256-byte block, so it gets its own shorter acknowledgement
        // timeout and its own gauge segment.
        sent = SendBlocks(parallel, kHead, kBlock, kWindow, kHeadAckMs);
    }
    if (!sent)
    {
        wxLogMessage("programming error");
        return Failed(MODULE_VXP, ModuleResult::ProgramError);
    }
    wxLogMessage("program OK");
    SelectSegment(5);
    AnimateGauge(100, kParallelCheckGlideMs);
    // Over the image in its own order, head first.
    if (!VerifyChecksum(crc32(parallel, parallelLength), kChecksumMs))
    {
        wxLogMessage("checksum error");
        return Failed(MODULE_VXP, ModuleResult::ChecksumError);
    }
    wxLogMessage("checksum OK");
    wxLogMessage("KD560 VXP upgrade completed successfully");
    return Succeeded(MODULE_VXP, _("Video VXP Firmware Loaded Successfully"), -1);
}

bool CUpgradeVXP2Step::LoadDriver(const uint8_t* driver, uint32_t length, const char* which)
{
    CComPort& port = Port();
    if (!port.Expect(kOK, sizeof kOK, kReadyMs))
    {
        wxLogMessage("error initiating program mode");
        return Failed(MODULE_VXP, ModuleResult::Error);
    }
    wxLogMessage("sending %s device driver", which);
    // The steps short-circuit in order: length word, then driver bytes, then the OK; the first to
    // fail ends the load.
    if (!WriteWord32(length) || !Send(driver, length) || !port.Expect(kOK, sizeof kOK, kDriverMs))
    {
        wxLogMessage("error loading %s device driver", which);
        return Failed(MODULE_VXP, ModuleResult::Error);
    }
    return true;
}
