/*
 * Upgrades the KD570 family of video modules in three components: the microcontroller, then two
 * serial flashes. The gauge is split into one segment per component by byte share before the
 * loader is sent. After the module's "BOOT" marker, each component is announced by its 32-bit
 * length and must draw "OK" within the erase timeout. A component with no image is announced as
 * length 0 and skipped; the others are streamed in their own block size and checked by CRC-32. The
 * first failure ends the step and leaves later components as they are.
 */
#include "engines/Kd570Step.h"

#include "core/UpgradeSetup.h"
#include "firmware/EmbeddedBlocks.h"
#include "link/Crc32.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace {

constexpr char kAnnouncement[] = "^Main\\.Upgrade=KD570$";
constexpr char kBootMarker[] = "BOOT";
constexpr unsigned kBootMs = 5000; // the first four bytes, then each further one
constexpr int kComponents = 3;
const char* const kNames[kComponents] = {"MCU", "SPI Flash 1", "SPI Flash 2"};
constexpr size_t kBlocks[kComponents] = {512, 256, 256};
constexpr size_t kWindow = 2048;
constexpr unsigned kEraseMs = 3000;
constexpr unsigned kAckMs = 3000;
constexpr unsigned kChecksumMs = 10000;
const uint8_t kOK[2] = {'O', 'K'};

} // namespace

bool CUpgradeKD570Step::IsNeeded()
{
    switch (setup->plan.targetBuild.videoBoardIndex)
    {
    case VIDEO_BOARD_KD530:
    case VIDEO_BOARD_KD530I:
    case VIDEO_BOARD_KD570:
    case VIDEO_BOARD_KD580:
        return setup->plan.selected[MODULE_VIDEO];
    default:
        return false;
    }
}

bool CUpgradeKD570Step::DoUpgrade()
{
    wxLogMessage("start KD530/KD530i/KD570/KD580 upgrade");
    const CUpgradeDataKD570& images = setup->images.kd570Image;
    const uint8_t* data[kComponents];
    uint32_t length[kComponents];
    double total = 0;
    for (int i = 0; i < kComponents; ++i)
    {
        data[i] = static_cast<const uint8_t*>(images.GetImageData(i));
        // A missing image counts as zero length, so that component is skipped on the module rather
        // than failing the step.
        length[i] = data[i] ? images.GetImageSize(i) : 0;
        total += length[i];
    }
    // The gauge in one segment per component, as wide as its share of the
    // bytes; with nothing at all to send, three equal ones.
    double fractions[kComponents];
    for (int i = 0; i < kComponents; ++i)
        fractions[i] = total > 0 ? length[i] / total : 1.0 / kComponents;
    SetSegments(fractions, kComponents);

    if (!DownloadLoader(blocks::kKd570Loader, kAnnouncement))
        return Failed(MODULE_VIDEO, ModuleResult::Error);
    CComPort& port = Port();
    // Whatever is left of the loader's line may come before the marker.
    if (!port.ScanFor(kBootMarker, 4, kBootMs))
    {
        wxLogMessage("error starting upgrade");
        return Failed(MODULE_VIDEO, ModuleResult::Error);
    }

    for (int i = 0; i < kComponents; ++i)
    {
        const char* name = kNames[i];
        SelectSegment(i);
        // The length is written even when it is zero, and in either case the "OK" that follows
        // must arrive within 3 s.
        if (!WriteWord32(length[i]) || !port.Expect(kOK, sizeof kOK, kEraseMs))
        {
            if (length[i] > 0)
                wxLogMessage("%s: error erasing flash", name);
            else
                wxLogMessage("%s: error skipping section", name);
            return Failed(MODULE_VIDEO, ModuleResult::ProgramError);
        }
        if (length[i] == 0)
        {
            wxLogMessage("%s: skipping", name);
            continue;
        }
        wxLogMessage("%s: start program", name);
        // The MCU goes in 512-byte blocks and each flash in 256-byte ones, all with a 2048-byte
        // window and 3 s per acknowledgement.
        if (!SendBlocks(data[i], length[i], kBlocks[i], kWindow, kAckMs))
        {
            wxLogMessage("%s: programming error", name);
            return Failed(MODULE_VIDEO, ModuleResult::ProgramError);
        }
        wxLogMessage("%s: program OK", name);
        if (!VerifyChecksum(crc32(data[i], length[i]), kChecksumMs))
        {
            wxLogMessage("%s: checksum error", name);
            return Failed(MODULE_VIDEO, ModuleResult::ChecksumError);
        }
        wxLogMessage("%s: checksum OK", name);
    }

    wxLogMessage("KD530/KD570 upgrade completed successfully");
    // 100 % of the last segment: the whole gauge.
    return Succeeded(MODULE_VIDEO, _("Video Firmware Loaded Successfully"));
}
