/*
 * Builds the one step table that both front ends walk. Page helpers fill only the identity and
 * page kind of a row. Engine helpers also add the maker, module, heading, retry name, chip and
 * board. The table is a function-local static, built on the first call and shared from then on.
 */
#include "core/flow/StepTable.h"

#include "engines/DspStep.h"
#include "engines/Dx740Step.h"
#include "engines/Hx904LStep.h"
#include "engines/Hx904Step.h"
#include "engines/Kd570Step.h"
#include "engines/McuStep.h"
#include "engines/UartStep.h"
#include "engines/VelmoStep.h"
#include "engines/Vxp1Step.h"
#include "engines/Vxp2Step.h"
#include "link/BuildInfo.h"

#include <wx/intl.h>

namespace {

// Passed as a row's StepMaker: each call gives a new default-constructed step of that class.
template <class Step>
std::unique_ptr<CUpgradeStep> Make()
{
    return std::make_unique<Step>();
}

// The make field stays at its default, so StepRunner::Make logs and returns null for page rows,
// and ModulePlan skips them as not engines.
CStepRow Page(int id, const char* name, PageKind page)
{
    CStepRow row;
    row.id = id;
    row.name = name;
    row.role = StepRole::Page;
    row.page = page;
    return row;
}

// The page defaults to Progress; only the Velmo row passes Network. A null heading (Velmo) or
// retry name (MCU) is allowed.
CStepRow Engine(int id, const char* name, StepMaker make, int module, const char* heading, const char* retryName,
                const char* chip, const char* board, PageKind page = PageKind::Progress)
{
    CStepRow row;
    row.id = id;
    row.name = name;
    row.role = StepRole::Engine;
    row.page = page;
    row.make = std::move(make);
    row.module = module;
    row.heading = heading;
    row.retryName = retryName;
    row.chip = chip;
    row.board = board;
    return row;
}

} // namespace

// Runners index rows by position and Toward compares indices, so the rows must stay in the order
// of their STEP_ ids. Several engines share a module: MODULE_DSP covers the DX710 boot, DSP and
// DX740 rows, and MODULE_VIDEO covers the HX904, HX904L, KD570 and VXP1 rows. IsNeeded on each
// step decides which one runs.
const std::vector<CStepRow>& StepTable()
{
    // The board is what the person picks (and the command-line option of
    // that name); the engine's class is named by the chip it programs.
    static const std::vector<CStepRow> table = {
        Page(STEP_WELCOME, "CWelcomeStep", PageKind::Welcome),
        Page(STEP_COM_PORT, "CComPortStep", PageKind::ComPort),
        Page(STEP_DETECT, "CDetectStep", PageKind::Detect),
        Page(STEP_NOT_FOUND, "CNotFoundStep", PageKind::NotFound),
        Page(STEP_HARDWARE, "CSelectHardwareStep", PageKind::Hardware),
        Page(STEP_VIDEO_OPTIONS, "CSelectHX904LConfigStep", PageKind::VideoOptions),
        Page(STEP_COMPONENTS, "CSelectUpgradeStep", PageKind::Components),
        Engine(STEP_MCU, "CUpgradeMCUStep", Make<CUpgradeMCUStep>, MODULE_MAIN, wxTRANSLATE("Loading Main Firmware..."),
               nullptr, "MCU", "Main"),
        Engine(STEP_DSP_BOOT, "CUpgradeDSPBootStep", Make<CUpgradeDSPBootStep>, MODULE_DSP,
               wxTRANSLATE("Loading DX710 Boot Loader..."), wxTRANSLATE("DX710 Boot Loader"), "DX710", "DX710"),
        Engine(STEP_DSP, "CUpgradeDSPStep", Make<CUpgradeDSPStep>, MODULE_DSP, wxTRANSLATE("Loading DSP Firmware..."),
               wxTRANSLATE("DSP"), "DSP", "DSP"),
        Engine(STEP_DX740, "CUpgradeDX740Step", Make<CUpgradeDX740Step>, MODULE_DSP,
               wxTRANSLATE("Loading DSP Firmware..."), wxTRANSLATE("DSP"), "DX740", "DX740"),
        Engine(STEP_HX904, "CUpgradeHX904Step", Make<CUpgradeHX904Step>, MODULE_VIDEO,
               wxTRANSLATE("Loading Video Firmware..."), wxTRANSLATE("Video"), "HX904", "KD510"),
        Engine(STEP_HX904L, "CUpgradeHX904LStep", Make<CUpgradeHX904LStep>, MODULE_VIDEO,
               wxTRANSLATE("Loading Video Firmware..."), wxTRANSLATE("Video"), "HX904L", "KD550"),
        Engine(STEP_KD570, "CUpgradeKD570Step", Make<CUpgradeKD570Step>, MODULE_VIDEO,
               wxTRANSLATE("Loading Video Firmware..."), wxTRANSLATE("Video"), "KD570", "KD570"),
        Engine(STEP_VELMO, "CUpgradeVelmoStep", Make<CUpgradeVelmoStep>, MODULE_VELMO, nullptr,
               wxTRANSLATE("Velmo/OSD"), "Velmo", "Velmo/OSD", PageKind::Network),
        Engine(STEP_VXP1, "CUpgradeVXP1Step", Make<CUpgradeVXP1Step>, MODULE_VIDEO,
               wxTRANSLATE("Loading Video MCU Firmware..."), wxTRANSLATE("Video MCU"), "VXP1", "KD560 MCU"),
        Engine(STEP_VXP2, "CUpgradeVXP2Step", Make<CUpgradeVXP2Step>, MODULE_VXP,
               wxTRANSLATE("Loading Video VXP Firmware..."), wxTRANSLATE("Video VXP"), "VXP2", "KD560 VXP"),
        Engine(STEP_UART, "CUpgradeUARTStep", Make<CUpgradeUARTStep>, MODULE_UART,
               wxTRANSLATE("Loading UART Firmware..."), wxTRANSLATE("UART"), "UART", "UART"),
        Page(STEP_FINISHED, "CFinishedStep", PageKind::Finished),
        Page(STEP_RESUME, "CResumeStep", PageKind::Resume),
    };
    // A reference to the static, valid for the rest of the program.
    return table;
}
