// Build strings, hardware words and model names as the unit reports them:
// "Video.Config", "Main.Build", "Main.Model?" and the DSP version.
#include "FuzzCheck.h"
#include "FuzzText.h"
#include "link/BuildInfo.h"

namespace {

// For every option row, the names and indices lists have the same length, and each offered index
// is allowed. The selection is -1 only when nothing is offered, and otherwise points into the
// names. Modules -1 through 7 must all have names.
void CheckChoices(const CBuildInfo& info, const wxString& previous)
{
    for (int row = 0; row < OPTION_ROWS; ++row)
    {
        const ChoiceEntries entries = info.GetChoiceEntries(row, previous);
        FUZZ_CHECK(entries.names.size() == entries.indices.size());
        FUZZ_CHECK(entries.names.empty() ? entries.selection == -1
                                         : entries.selection >= 0 && size_t(entries.selection) < entries.names.size());
        for (int index : entries.indices)
            FUZZ_CHECK(info.IsOptionAllowed(row, index));
        FUZZ_CHECK(!info.GetSelectedOptionName(row).empty());
    }
    for (int module = -1; module <= 7; ++module)
        FUZZ_CHECK(!info.GetModuleName(module).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzText input(data, size);
    const wxString config = input.Next();
    const wxString build = input.Next();
    const wxString model = input.Next();
    const wxString dspVersion = input.Next();

    CBuildInfo info;
    // The pattern shows that a refused config clears the word to 0 rather than leaving it as it
    // was.
    info.hardwareConfig = 0xA5A5A5A5;
    if (info.SetHardwareConfig(config))
    {
        // An accepted config is eight hex digits of the word in either case: "1a2b3c4d" reads as
        // 0x1A2B3C4D.
        FUZZ_CHECK(wxString::Format("%08X", info.hardwareConfig) == config.Upper());
        FUZZ_CHECK(info.revisionIndex == 0);
    }
    else
    {
        FUZZ_CHECK(info.hardwareConfig == 0);
    }

    // Kept so the check can tell that SetBuild changes only the top four bits.
    const uint32_t word = info.hardwareConfig;
    if (info.SetBuild(build))
    {
        const int board = info.videoBoardIndex;
        const int tuner = info.tunerIndex;
        FUZZ_CHECK(info.IsOptionAllowed(ROW_VIDEO_BOARD, board));
        FUZZ_CHECK(info.IsOptionAllowed(ROW_TUNER, tuner));
        // The build string is the model, the board name and the tuner name joined by underscores
        // and upper-cased.
        FUZZ_CHECK(info.build == (info.model + "_" + CBuildInfo::GetBoardName(board) + "_" +
                                  CBuildInfo::GetOptionName(ROW_TUNER, tuner))
                                     .Upper());
        // Only the video board code of the word may change.
        FUZZ_CHECK((info.hardwareConfig & 0x0FFFFFFF) == (word & 0x0FFFFFFF));
        // The stored build string reads back to the same options.
        CBuildInfo again;
        // The second reader starts from the same word, so a round trip must leave the word, the
        // string and both indices unchanged.
        again.hardwareConfig = info.hardwareConfig;
        FUZZ_CHECK(again.SetBuild(info.build));
        FUZZ_CHECK(again.build == info.build);
        FUZZ_CHECK(again.videoBoardIndex == board && again.tunerIndex == tuner);
        FUZZ_CHECK(again.hardwareConfig == info.hardwareConfig);
    }
    else
    {
        FUZZ_CHECK(info.build.empty() && info.videoBoardIndex == -1 && info.tunerIndex == -1);
    }

    // This snapshot lets a refused model be shown to change neither the model nor its index.
    const CBuildInfo before = info;
    if (info.SetModel(model))
    {
        FUZZ_CHECK(info.model == model);
        FUZZ_CHECK(CBuildInfo::GetOptionName(ROW_MODEL, info.modelIndex).IsSameAs(model, false));
    }
    else
    {
        FUZZ_CHECK(info.model == before.model && info.modelIndex == before.modelIndex);
    }

    info.dspVersion = dspVersion;
    const uint32_t wordBefore = info.hardwareConfig;
    if (info.DetermineDSPBoard())
    {
        FUZZ_CHECK(info.IsOptionAllowed(ROW_DSP_BOARD, info.dspBoardIndex));
        // Bits 20 to 23 hold 1 for DSP board index 6 and 0 for any other board. The rest of the
        // word stays as it was.
        FUZZ_CHECK(((info.hardwareConfig >> 20) & 0xF) == (info.dspBoardIndex == 6 ? 1u : 0u));
        FUZZ_CHECK((info.hardwareConfig & ~0x00F00000u) == (wordBefore & ~0x00F00000u));
    }
    else
    {
        FUZZ_CHECK(info.hardwareConfig == wordBefore && info.dspBoardIndex == before.dspBoardIndex);
    }

    // The choices are checked against the DSP version text as the previous value.
    CheckChoices(info, dspVersion);
    return 0;
}
