/*
 * Programs the UART processor in one attempt: its loader is downloaded over the text protocol, the
 * 3-byte signature is read, then the 16-bit length and the whole image go out. The processor's
 * "OK" and its CRC-32 reply, compared with the CRC-32 of the image sent, decide success. Each
 * failure records its ModuleResult through Fail and returns false, so the base class's RunUpgrade
 * can offer a retry, a skip or termination.
 */
#include "engines/UartStep.h"

#include "core/UpgradeSetup.h"
#include "firmware/EmbeddedBlocks.h"
#include "link/ComPort.h"
#include "link/Crc32.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace {

const uint8_t kOK[2] = {'O', 'K'};
// Time-outs in milliseconds for the signature, the "OK" after the image and the checksum reply.
constexpr unsigned kSignatureMs = 5000;
constexpr unsigned kProgramMs = 5000;
constexpr unsigned kChecksumMs = 2000;

} // namespace

bool CUpgradeUARTStep::IsNeeded()
{
    return setup->plan.selected[MODULE_UART];
}

bool CUpgradeUARTStep::DoUpgrade()
{
    const auto* image = static_cast<const uint8_t*>(setup->images.uartImage.GetImageData(0));
    const size_t length = setup->images.uartImage.GetImageSize(0);
    wxLogMessage("start UART upgrade");
    if (!image)
    {
        wxLogMessage("no UART image in this build");
        return Fail(ModuleResult::Error);
    }
    // The loader announces itself with "Main.Upgrade=UART"; until it does, no signature is
    // awaited.
    if (!DownloadLoader(blocks::kUartLoader, "^Main\\.Upgrade=UART$"))
        return Fail(ModuleResult::Error);

    CComPort& port = Port();
    uint8_t signature[3];
    if (!port.Read(signature, sizeof signature, nullptr, kSignatureMs))
    {
        wxLogMessage("error initiating program mode");
        return Fail(ModuleResult::Error);
    }
    // Only logged: every processor of the family takes the same image.
    wxLogMessage("device signature: %02X %02X %02X", signature[0], signature[1], signature[2]);

    // The image classes hold at most 4 KiB: the low 16 bits are the length.
    if (!WriteWord16(static_cast<uint16_t>(length)) || !Send(image, length) ||
        !port.Expect(kOK, sizeof kOK, kProgramMs))
    {
        wxLogMessage("programing error");
        return Fail(ModuleResult::ProgramError);
    }
    wxLogMessage("program OK");
    // The reply is compared as a big-endian 32-bit number.
    if (!VerifyChecksum(crc32(image, length), kChecksumMs))
    {
        wxLogMessage("checksum error");
        return Fail(ModuleResult::ChecksumError);
    }
    wxLogMessage("checksum OK");
    wxLogMessage("UART upgrade completed successfully");
    SetResult(MODULE_UART, ModuleResult::ProgramOk);
    SetPanelLabel(_("UART Firmware Loaded Successfully"));
    SetGauge(100);
    LayoutPanel();
    return true;
}

bool CUpgradeUARTStep::Fail(ModuleResult result)
{
    SetResult(MODULE_UART, result);
    return false;
}
