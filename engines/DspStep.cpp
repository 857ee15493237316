#include "engines/DspStep.h"

#include "core/UpgradeSetup.h"
#include "firmware/EmbeddedBlocks.h"
#include "link/ByteOrder.h"
#include "link/ComPort.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>

namespace {

const char kDspAnnouncement[] = "^Main\\.Upgrade=DSP$";
const uint8_t kOK[2] = {'O', 'K'};
constexpr unsigned kReadyMs = 3000;
constexpr uint32_t kChunkWords = 256;
// The board sends this for a sum of 0, so that silence never reads as a match.
constexpr uint32_t kZeroSum = 0xABCD1234;
// The largest DSP board has two images.
constexpr int kMaxImages = 2;
// The first byte after the loader tells it what follows: image mask 1 to 3,
// or the DX710's boot loader.
constexpr uint8_t kDx710BootMask = 0x81;
constexpr uint32_t kDx710BootWords = 8198;
constexpr unsigned kBootWriteTicks = 101;
constexpr unsigned kBootWriteTickMs = 100;
const double kDx710BootSegments[] = {0.333, 0.667};

} // namespace

bool CDspWordEngine::DownloadWords(const uint32_t* words, uint32_t count, uint32_t& sum)
{
    CComPort& port = Port();
    sum = 0;
    if (!port.Expect(kOK, sizeof kOK, kReadyMs) || !WriteWord32(count))
        return false;
    uint8_t chunk[kChunkWords * 4];
    for (uint32_t offset = 0; offset < count; offset += kChunkWords)
    {
        SetGauge(static_cast<int>(static_cast<uint64_t>(offset) * 100 / count));
        const uint32_t n = std::min(kChunkWords, count - offset);
        for (uint32_t i = 0; i < n; ++i)
        {
            sum += words[offset + i];
            qwj::PutBE32(chunk + 4 * i, words[offset + i]);
        }
        if (!Send(chunk, 4 * n))
            return false;
    }
    if (sum == 0)
        sum = kZeroSum;
    return true;
}

bool CUpgradeDSPStep::IsNeeded()
{
    // Board 6 (the DX730) is the DX740 audio module's, with a step of its own.
    return setup->plan.targetBuild.dspBoardIndex < DSP_BOARD_DX730 && setup->plan.selected[MODULE_DSP];
}

bool CUpgradeDSPStep::DoUpgrade()
{
    const CUpgradeDataDSP& image = setup->images.dspImage;
    wxLogMessage("start DSP upgrade");
    // No board row and no file: a mask of 0 would make the board take
    // nothing, and the step would report firmware it never sent.
    const int count = image.GetImageCount();
    const double* fractions = image.GetSegmentFractions();
    if (count < 1 || count > kMaxImages || !fractions)
    {
        wxLogMessage("no DSP image for this board");
        return Fail(ModuleResult::Error);
    }
    if (!DownloadLoader(blocks::kDspLoader, kDspAnnouncement))
        return Fail(ModuleResult::Error);

    wxLogMessage("%u image(s) to download", unsigned(count));
    SetSegments(fractions, unsigned(count) + 1);
    // The mask, then each image's word count and words.
    uint64_t transfer = 1;
    for (int i = 0; i < count; ++i)
        transfer += 4 + 4 * uint64_t(image.GetImageSize(i));
    SetTransfer(transfer);
    if (!SendByte(image.GetImageMask()))
    {
        wxLogMessage("download error image 1");
        return Fail(ModuleResult::ProgramError);
    }

    uint32_t sums[kMaxImages] = {};
    for (int i = 0; i < count; ++i)
    {
        SelectSegment(i);
        const auto* words = static_cast<const uint32_t*>(image.GetImageData(i));
        const uint32_t size = image.GetImageSize(i);
        if ((!words && size > 0) || !DownloadWords(words, size, sums[i]))
        {
            wxLogMessage("download error image %u", unsigned(i + 1));
            return Fail(ModuleResult::ProgramError);
        }
        wxLogMessage("download OK image %u", unsigned(i + 1));
    }

    // The board checks what it stored, for about its verification time.
    const unsigned verifyMs = image.GetVerifyTime();
    SelectSegment(count);
    // A wait of its own: nothing moves on the line meanwhile.
    AnimateGauge(100, static_cast<int>(verifyMs));
    SetPanelDetail(_("The DSP board is checking the firmware it received."));
    for (int i = 0; i < count; ++i)
    {
        if (!VerifyChecksum(sums[i], 2 * verifyMs))
        {
            wxLogMessage("checksum error image %u", unsigned(i + 1));
            return Fail(ModuleResult::ChecksumError);
        }
        wxLogMessage("checksum OK image %u", unsigned(i + 1));
    }

    wxLogMessage("DSP upgrade completed successfully");
    SetResult(MODULE_DSP, ModuleResult::ProgramOk);
    SetPanelLabel(_("DSP Firmware Loaded Successfully"));
    SetPanelDetail(wxString());
    SetGauge(-1);
    LayoutPanel();
    return true;
}

bool CUpgradeDSPStep::Fail(ModuleResult result)
{
    SetResult(MODULE_DSP, result);
    SetPanelDetail(wxString()); // the board is no longer checking
    return false;
}

bool CUpgradeDSPBootStep::IsNeeded()
{
    return setup->options.dx710Boot;
}

bool CUpgradeDSPBootStep::DoUpgrade()
{
    wxLogMessage("start DX710 boot loader upgrade");
    // The page is the wizard's only once the worker runs, so the segments
    // are set here rather than with the page.
    SetSegments(kDx710BootSegments, 2);
    SelectSegment(0);
    if (!DownloadLoader(blocks::kDspLoader, kDspAnnouncement))
    {
        SetResult(MODULE_DSP, ModuleResult::Error);
        return false;
    }
    if (!SendByte(kDx710BootMask))
    {
        wxLogMessage("download error");
        return false;
    }

    const EmbeddedBlock* boot = Block(blocks::kDx710Boot);
    uint32_t sum = 0;
    // Blocks are 4-byte aligned and word blocks are in host order.
    if (!boot || boot->size != kDx710BootWords * 4 ||
        !DownloadWords(reinterpret_cast<const uint32_t*>(boot->data), kDx710BootWords, sum))
    {
        wxLogMessage("download error");
        return false;
    }
    wxLogMessage("download OK");
    SelectSegment(1);

    // The board writes its boot loader; it reports nothing.
    for (unsigned tick = 0; tick < kBootWriteTicks; ++tick)
    {
        Delay(kBootWriteTickMs);
        SetGauge(static_cast<int>(tick));
    }

    wxLogMessage("DX710 boot loader upgrade completed successfully");
    SetPanelLabel(_("DX710 Boot Loader Loaded Successfully"));
    SetGauge(-1);
    LayoutPanel();
    return true;
}
