#include "core/Selection.h"

#include "core/UpgradeStep.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace {

// Bits 8 to 19 and 24 to 27 belong to the video option page.
constexpr uint32_t kKeepOutsideOptions = 0xF0F000FFu;
constexpr uint32_t kKD550AV = 1u << 8;
constexpr uint32_t kJP640 = 1u << 16;
constexpr uint32_t kKD550X = 1u << 24;

} // namespace

void ApplyHardwareSelection(CUpgradeSetup& setup, const wxString& model, int dspBoard, int videoBoard, int tuner)
{
    CBuildInfo& target = setup.plan.targetBuild;
    if (setup.found.unitMode != UNIT_NORMAL)
    {
        target.SetModel(model);
        wxLogMessage("user selection: Model=%s", target.model);
    }
    else
    {
        // A model forced with "-model" replaced the detected one in unitBuild.
        target.SetModel(setup.found.unitBuild.model);
    }
    target.SetBoardAndTuner(videoBoard, tuner);
    target.SetDSPBoard(dspBoard);
    wxLogMessage("user selection: DSP=%s, Video=%s, Tuner=%s", target.GetSelectedOptionName(ROW_DSP_BOARD),
                 target.GetSelectedOptionName(ROW_VIDEO_BOARD), target.GetSelectedOptionName(ROW_TUNER));

    // Set exactly when the build now differs: a user who went back and chose
    // the unit's own hardware again has nothing to reprogram.
    setup.plan.configChanged = setup.found.unitMode == UNIT_NORMAL && target.build != setup.found.unitBuild.build;
    if (setup.plan.configChanged)
        wxLogMessage("required main build does not match detected build");
}

int StepBeforeSelection(const CUpgradeSetup& setup)
{
    // A unit in recovery has no hardware page; the not-found page before it
    // would tell the user that the unit found was not.
    return setup.found.unitMode == UNIT_RECOVERY ? STEP_COM_PORT : STEP_PREVIOUS;
}

bool HasVideoOptions(int videoBoard)
{
    return videoBoard == VIDEO_BOARD_KD530 || videoBoard == VIDEO_BOARD_KD550 || videoBoard == VIDEO_BOARD_KD570;
}

bool HasMezzanineOptions(int videoBoard)
{
    return videoBoard == VIDEO_BOARD_KD550;
}

void ClearVideoOptions(CBuildInfo& build)
{
    build.hardwareConfig &= kKeepOutsideOptions;
}

int VideoOptionItem(uint32_t word, int shift)
{
    const uint32_t value = (word >> shift) & 0xFF;
    return value <= 1 ? static_cast<int>(value) : 0;
}

void StoreVideoOptions(CUpgradeSetup& setup, const VideoOptions& options)
{
    CBuildInfo& target = setup.plan.targetBuild;
    ClearVideoOptions(target);
    wxString list;
    if (options.analogKD550AV)
    {
        list += "KD550AV,";
        target.hardwareConfig |= kKD550AV;
    }
    if (HasMezzanineOptions(target.videoBoardIndex))
    {
        if (options.mezzanineKD550X)
        {
            list += "KD550X,";
            target.hardwareConfig |= kKD550X;
        }
        if (options.mezzanineJP640)
        {
            list += "JP640,";
            target.hardwareConfig |= kJP640;
        }
    }
    if (list.empty())
        list = "none";
    else
        list.RemoveLast();
    wxLogMessage("user selection: Video Config = %s", list);
}

bool IsUpgradeSuggested(const wxString& latest, const wxString& detected)
{
    return CompareVersions(latest, detected) == 1;
}

ComponentRows GetComponentRows(const CUpgradeSetup& setup)
{
    const CBuildInfo& unit = setup.found.unitBuild;
    const CBuildInfo& target = setup.plan.targetBuild;
    const int board = target.videoBoardIndex;
    ComponentRows rows;
    auto fill = [&](int module, const wxString& name, const wxString& detected, const wxString& latest) {
        ComponentRow& row = rows[module];
        row.shown = true;
        row.name = name;
        row.detected = detected;
        row.latest = latest;
        row.ticked = IsUpgradeSuggested(latest, detected);
    };

    fill(MODULE_MAIN, _("Main"), unit.mainVersion, target.mainVersion);
    fill(MODULE_DSP, _("DSP"), unit.dspVersion, target.dspVersion);
    if (board == VIDEO_BOARD_KD560)
    {
        fill(MODULE_VIDEO, _("Video MCU"), unit.videoMcuVersion, target.videoMcuVersion);
        fill(MODULE_VXP, _("Video VXP"), unit.videoVxpVersion, target.videoVxpVersion);
    }
    else if (board >= VIDEO_BOARD_KD510 && board <= VIDEO_BOARD_KD580)
        fill(MODULE_VIDEO, _("Video"), unit.videoVersion, target.videoVersion);
    if (board == VIDEO_BOARD_KD530 || board == VIDEO_BOARD_KD530I || board == VIDEO_BOARD_KD570 ||
        board == VIDEO_BOARD_KD580)
    {
        fill(MODULE_VELMO, _("Velmo/OSD"), unit.velmoVersion, target.velmoVersion);
        // The star points at the footnote: the module fetches its own
        // software.
        rows[MODULE_VELMO].latest += "*";
    }
    return rows;
}

ComponentDecision ConsiderComponents(CUpgradeSetup& setup)
{
    const bool fits = setup.UpdateTargetVersions();
    if (setup.options.fromFiles)
        return ComponentDecision::Skip;
    // The engine would program whatever row an earlier pass selected, or
    // nothing at all: the user must choose hardware this program has firmware
    // for.
    if (!fits && !setup.images.mcuImage.SelectBuild(setup.plan.targetBuild.build))
    {
        wxLogMessage("no main firmware for build %s", setup.plan.targetBuild.build);
        return ComponentDecision::NoMainImage;
    }
    if (setup.plan.targetBuild.hardwareConfig != setup.found.unitBuild.hardwareConfig)
    {
        wxLogMessage("hardware config changed %08X -> %08X", setup.found.unitBuild.hardwareConfig,
                     setup.plan.targetBuild.hardwareConfig);
        setup.plan.configChanged = true;
    }
    if (setup.found.unitMode != UNIT_NORMAL || setup.plan.configChanged)
        return ComponentDecision::Skip;
    return ComponentDecision::Show;
}
