/*
 * Upgrades the HX904L video board differentially. The CRC-32 of each 64 KiB sector of the
 * 112-sector image is computed first, then the loader is sent and the board reports its own
 * checksum for each sector. A 112-byte map, with 1 for each sector that differs, goes back and
 * must draw "OK". Only the differing sectors are then passed to SendBlocks, in 128-byte blocks
 * with an 8192-byte window. Afterwards the board reports all 112 checksums again, and each must
 * match.
 */
#include "engines/Hx904LStep.h"

#include "core/UpgradeSetup.h"
#include "firmware/EmbeddedBlocks.h"
#include "link/Crc32.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <array>
#include <vector>

namespace {

constexpr char kAnnouncement[] = "^Main\\.Upgrade=HX904L$";
constexpr size_t kSectors = 112;
constexpr size_t kSector = 65536;
constexpr size_t kBlock = 128;
constexpr size_t kWindow = 8192; // 64 blocks
constexpr unsigned kChecksumMs = 5000;
constexpr unsigned kMapOkMs = 1000;
constexpr unsigned kAckMs = 10000;
const uint8_t kOK[2] = {'O', 'K'};

} // namespace

bool CUpgradeHX904LStep::IsNeeded()
{
    const int board = setup->plan.targetBuild.videoBoardIndex;
    return (board == VIDEO_BOARD_KD520 || board == VIDEO_BOARD_KD550) && setup->plan.selected[MODULE_VIDEO];
}

bool CUpgradeHX904LStep::DoUpgrade()
{
    const auto* image = static_cast<const uint8_t*>(setup->images.hx904lImage.GetImageData(0));
    const size_t length = setup->images.hx904lImage.GetImageSize(0);
    wxLogMessage("start KD550 upgrade");
    // The image must be exactly 112 × 65536 = 7,340,032 bytes; a missing image or any other size
    // stops before the loader is sent.
    if (!image || length != kSectors * kSector)
    {
        wxLogMessage("no video board image in this build");
        return Failed(MODULE_VIDEO, ModuleResult::Error);
    }
    // Worked out before the board is spoken to, so that nothing keeps it
    // waiting; the same values check the board at the end.
    std::array<uint32_t, kSectors> wanted;
    for (size_t i = 0; i < kSectors; ++i)
        wanted[i] = crc32(image + i * kSector, kSector);

    if (!DownloadLoader(blocks::kHx904lLoader, kAnnouncement))
        return Failed(MODULE_VIDEO, ModuleResult::Error);
    CComPort& port = Port();
    // A zero byte after the loader's announcement precedes the board's report, which is read as
    // one 32-bit checksum per sector, allowing 5 s for each.
    if (!SendByte(0x00))
    {
        wxLogMessage("error reading current checksums");
        return Failed(MODULE_VIDEO, ModuleResult::Error);
    }

    uint8_t map[kSectors];
    size_t count = 0;
    for (size_t i = 0; i < kSectors; ++i)
    {
        uint32_t current;
        if (!ReadChecksum(current, kChecksumMs))
        {
            wxLogMessage("error reading current checksums");
            return Failed(MODULE_VIDEO, ModuleResult::Error);
        }
        // Example: if only sectors 0 and 5 differ, the map holds 1 at those two places, count is
        // 2, and 131,072 bytes are sent.
        map[i] = current == wanted[i] ? 0 : 1;
        count += map[i];
    }
    wxLogMessage("%u sector(s) to program", static_cast<unsigned>(count));

    if (!Send(map, sizeof map) || !port.Expect(kOK, sizeof kOK, kMapOkMs))
    {
        wxLogMessage("error initiating program mode");
        return Failed(MODULE_VIDEO, ModuleResult::Error);
    }

    {
        // Only as large as the sectors that go out, and gone with the attempt.
        std::vector<uint8_t> transfer;
        transfer.reserve(count * kSector);
        for (size_t i = 0; i < kSectors; ++i)
            if (map[i])
                transfer.insert(transfer.end(), image + i * kSector, image + (i + 1) * kSector);
        if (!SendBlocks(transfer.data(), transfer.size(), kBlock, kWindow, kAckMs))
        {
            wxLogMessage("programming error");
            return Failed(MODULE_VIDEO, ModuleResult::ProgramError);
        }
    }
    wxLogMessage("program OK");

    // Every sector, programmed or not.
    for (size_t i = 0; i < kSectors; ++i)
    {
        uint32_t stored;
        // Sectors that were not sent are also checked, and one mismatch fails the attempt as
        // ChecksumError.
        if (!ReadChecksum(stored, kChecksumMs) || stored != wanted[i])
        {
            wxLogMessage("checksum error");
            return Failed(MODULE_VIDEO, ModuleResult::ChecksumError);
        }
    }
    wxLogMessage("checksums OK");
    wxLogMessage("KD550 upgrade completed successfully");
    return Succeeded(MODULE_VIDEO, _("Video Firmware Loaded Successfully"));
}
