// What the hardware, video option and component pages do with the user's
// answers. Display-free: the pages read their controls and call these.
#pragma once

#include "core/UpgradeSetup.h"

#include <wx/string.h>

#include <array>
#include <cstdint>

// Hardware page, Next. model is the model choice's entry (used only for a
// unit found in its boot loader); the indices are option indices of the DSP
// board, video board and digital tuner rows.
void ApplyHardwareSelection(CUpgradeSetup& setup, const wxString& model, int dspBoard, int videoBoard, int tuner);

// Where Previous goes from the video option and component pages.
int StepBeforeSelection(const CUpgradeSetup& setup);

// The video option page applies to these video boards (KD530, KD550, KD570).
bool HasVideoOptions(int videoBoard);
// Of those, the one that also takes the two mezzanine boards (KD550).
bool HasMezzanineOptions(int videoBoard);
// Clears the option bits the page owns (8 to 19 and 24 to 27).
void ClearVideoOptions(CBuildInfo& build);
// Bits shift to shift + 7 of the word as a choice's item: 0 or 1, anything
// else shows as item 0.
int VideoOptionItem(uint32_t word, int shift);

struct VideoOptions
{
    bool analogKD550AV = false;
    bool mezzanineKD550X = false; // KD550 only
    bool mezzanineJP640 = false;  // KD550 only
};
// Video option page, Next: the bits into targetBuild, and the log line.
void StoreVideoOptions(CUpgradeSetup& setup, const VideoOptions& options);

// One row of the component page.
struct ComponentRow
{
    bool shown = false;
    wxString name;     // shown in the row (already translated)
    wxString detected; // the unit's version
    wxString latest;   // the version this program carries, as shown
    bool ticked = false;
};
using ComponentRows = std::array<ComponentRow, MODULE_COUNT>;
// The rows for the current unit and target, by module index.
ComponentRows GetComponentRows(const CUpgradeSetup& setup);
// Ticked by default: the program's version is newer, or the two cannot be
// compared.
bool IsUpgradeSuggested(const wxString& latest, const wxString& detected);

// What the component step decides before its page is shown.
enum class ComponentDecision
{
    Show,       // the page is needed
    Skip,       // boot loader, recovery, a changed word or files: on to the engines
    NoMainImage // no main controller image for the target: stay on the selection pages
};
ComponentDecision ConsiderComponents(CUpgradeSetup& setup);
