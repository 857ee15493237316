/*
 * Programs the DX740 audio module, used for DSP boards from DX730 up when the DSP module is
 * selected. It sends the module's loader, then the image's 8-byte header, and waits for "OK". The
 * rest goes in 256-byte blocks with acknowledgements. A last "OK" follows once the module has
 * checked the whole image. Each failure records its result against MODULE_DSP.
 */
#include "engines/Dx740Step.h"

#include "core/UpgradeSetup.h"
#include "firmware/EmbeddedBlocks.h"
#include "link/ComPort.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace {

const uint8_t kOK[2] = {'O', 'K'};
constexpr size_t kHeader = 8;
constexpr size_t kBlock = 256;
// 8192 / 256 = 32 blocks.
constexpr size_t kWindow = 8192; // 32 blocks unacknowledged at most
constexpr unsigned kAckMs = 3000;
// The module checks the whole image before it answers.
constexpr unsigned kVerdictMs = 10000;

} // namespace

bool CUpgradeDX740Step::IsNeeded()
{
    return setup->plan.targetBuild.dspBoardIndex >= DSP_BOARD_DX730 && setup->plan.selected[MODULE_DSP];
}

bool CUpgradeDX740Step::DoUpgrade()
{
    // Only image 0 is used.
    const auto* image = static_cast<const uint8_t*>(setup->images.dx740Image.GetImageData(0));
    const size_t length = setup->images.dx740Image.GetImageSize(0);
    wxLogMessage("start DX740 upgrade");
    // Files shorter than the header are refused when loaded; this is a
    // module with no image chosen at all.
    if (!image || length < kHeader)
    {
        wxLogMessage("no DX740 image for this module");
        return Fail(ModuleResult::Error);
    }
    if (!DownloadLoader(blocks::kDx740Loader, "^Main\\.Upgrade=DX740$"))
        return Fail(ModuleResult::Error);

    CComPort& port = Port();
    if (!Send(image, kHeader) || !port.Expect(kOK, sizeof kOK, kAckMs))
    {
        wxLogMessage("error initiating program mode");
        return Fail(ModuleResult::Error);
    }
    // A 1032-byte file, for example, leaves 1024 bytes: four 256-byte blocks.
    if (!SendBlocks(image + kHeader, length - kHeader, kBlock, kWindow, kAckMs))
    {
        wxLogMessage("programming error");
        return Fail(ModuleResult::ProgramError);
    }
    wxLogMessage("program OK");
    if (!port.Expect(kOK, sizeof kOK, kVerdictMs))
    {
        wxLogMessage("checksum error");
        return Fail(ModuleResult::ChecksumError);
    }
    wxLogMessage("checksum OK");
    wxLogMessage("DX740 upgrade completed successfully");
    SetResult(MODULE_DSP, ModuleResult::ProgramOk);
    SetPanelLabel(_("DSP Firmware Loaded Successfully"));
    SetGauge(100);
    LayoutPanel();
    return true;
}

// Unlike success, this leaves the panel's label and gauge as they were.
bool CUpgradeDX740Step::Fail(ModuleResult result)
{
    SetResult(MODULE_DSP, result);
    return false;
}
