/*
 * Tests CBuildInfo, which holds a unit's model, build text and 32-bit hardware configuration word,
 * plus the option index chosen in each row. Most tests are tables: each case starts from a fresh
 * object, calls one setter or parser, then compares every field that call might write, so a setter
 * that touches a neighbour's bits or leaves half a result behind shows up. The model is set first
 * in nearly every case because the options a hardware row allows depend on the model index.
 */
#include "link/BuildInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Asserts that the model is accepted, so a refused model fails here rather than making later
// expectations fail for the wrong reason.
CBuildInfo WithModel(const char* model)
{
    CBuildInfo info;
    EXPECT_TRUE(info.SetModel(model));
    return info;
}

std::string Str(const wxString& text)
{
    return text.ToStdString();
}

} // namespace

// Model, build, version and config are all filled first so Reset has something in each field to
// clear; the loop covers every option row, the model's included, and each must report no selection
// (-1).
TEST(BuildInfo, ResetClearsEverything)
{
    CBuildInfo info = WithModel("R430");
    info.hardwareConfig = 0x12345678;
    info.mainVersion = "v1.20";
    ASSERT_TRUE(info.SetBuild("R430_HX904_XM"));
    info.Reset();
    EXPECT_EQ(info.model, "");
    EXPECT_EQ(info.build, "");
    EXPECT_EQ(info.mainVersion, "");
    EXPECT_EQ(info.hardwareConfig, 0u);
    for (int row = 0; row < OPTION_ROWS; ++row)
        EXPECT_EQ(info.OptionIndex(row), -1) << "row " << row;
}

// Models are indexed in the order R410, R420, R430, R440, R450, so r440 gives 3; a refused name,
// unknown or empty, keeps the earlier index and text.
TEST(BuildInfo, SetModelIgnoresCaseAndKeepsTextAsGiven)
{
    CBuildInfo info;
    EXPECT_TRUE(info.SetModel("r440"));
    EXPECT_EQ(info.modelIndex, 3);
    EXPECT_EQ(info.model, "r440");
    EXPECT_FALSE(info.SetModel("R460"));
    EXPECT_FALSE(info.SetModel(""));
    EXPECT_EQ(info.modelIndex, 3);
    EXPECT_EQ(info.model, "r440");
}

// Allowed indices per model and row, written out as lists so a slip in the
// bit masks shows up as a named index.
TEST(BuildInfo, OptionMasksPerModel)
{
    struct Case
    {
        const char* model;
        std::vector<int> allowed[4];
    };
    // Video boards 1 to 9; only R430 also allows index 0.
    const std::vector<int> wide = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {"R410", {{}, {2, 3, 4, 5, 6}, wide, {1, 2}}},
        {"R420", {{}, {0}, {0}, {1, 2}}},
        {"R430", {{}, {1, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2}}},
        {"R440", {{}, {2, 3, 4, 5, 6}, wide, {1, 2}}},
        {"R450", {{}, {2, 3, 4, 5, 6}, wide, {1, 2}}},
    };
    for (const Case& c : cases)
    {
        const CBuildInfo info = WithModel(c.model);
        for (int row = 0; row < 4; ++row)
        {
            std::vector<int> got;
            // Scanning from -1 to 40, past every option table, also shows that indices outside the
            // tables are refused.
            for (int index = -1; index <= 40; ++index)
                if (info.IsOptionAllowed(row, index))
                    got.push_back(index);
            EXPECT_EQ(got, c.allowed[row]) << c.model << " row " << row;
        }
    }
}

// A default object has no model, so every hardware row refuses every index it names; the model row
// still takes 4, the last of five models, but not 5, and row 7, past the table, refuses
// everything.
TEST(BuildInfo, NothingIsAllowedWithoutAModel)
{
    const CBuildInfo info;
    for (int row = 0; row < 4; ++row)
        for (int index = 0; index < CBuildInfo::GetOptionCount(row); ++index)
            EXPECT_FALSE(info.IsOptionAllowed(row, index)) << row << "/" << index;
    EXPECT_TRUE(info.IsOptionAllowed(ROW_MODEL, 4));
    EXPECT_FALSE(info.IsOptionAllowed(ROW_MODEL, 5));
    EXPECT_FALSE(info.IsOptionAllowed(7, 0));
}

TEST(BuildInfo, SettersWriteTheirBitsOnly)
{
    CBuildInfo info = WithModel("R430");
    info.hardwareConfig = 0x0F0F0F0F;

    // Board 6 puts DSP code 1 into bits 20 to 23, so 0x0F0F0F0F becomes 0x0F1F0F0F; board 5 clears
    // it back and leaves the surrounding 0x0F nibbles alone.
    EXPECT_TRUE(info.SetDSPBoard(6)); // DX730
    EXPECT_EQ(info.hardwareConfig, 0x0F1F0F0Fu);
    EXPECT_TRUE(info.SetDSPBoard(5));
    EXPECT_EQ(info.hardwareConfig, 0x0F0F0F0Fu);
    EXPECT_EQ(info.dspBoardIndex, 5);

    // Video board codes by index; the other bits stay.
    const uint32_t codes[] = {0, 0, 0, 1, 3, 4, 0, 0, 2, 5};
    for (int board = 0; board < 10; ++board)
    {
        ASSERT_TRUE(info.SetVideoBoard(board)) << board;
        // Video codes sit in the top four bits: board 4 has code 3, giving 0x3F0F0F0F, and the low
        // 28 bits keep 0x0F0F0F0F for every board.
        EXPECT_EQ(info.hardwareConfig, (codes[board] << 28) | 0x0F0F0F0Fu) << board;
    }

    // Refused values change nothing.
    const CBuildInfo before = info;
    EXPECT_FALSE(info.SetDSPBoard(0));
    EXPECT_FALSE(info.SetDSPBoard(7));
    EXPECT_FALSE(info.SetVideoBoard(10));
    EXPECT_FALSE(info.SetVideoBoard(-1));
    EXPECT_FALSE(info.SetRevision(0));         // no model allows a revision
    EXPECT_FALSE(info.SetBoardAndTuner(2, 0)); // tuner "None" is never allowed
    EXPECT_EQ(info.hardwareConfig, before.hardwareConfig);
    EXPECT_EQ(info.dspBoardIndex, before.dspBoardIndex);
    EXPECT_EQ(info.videoBoardIndex, before.videoBoardIndex);
    // None of these setters fills the revision, tuner or build text, so those keep their defaults
    // through the whole sequence.
    EXPECT_EQ(info.revisionIndex, -1);
    EXPECT_EQ(info.tunerIndex, -1);
    EXPECT_EQ(info.build, "");
}

// Each case begins with a chosen config word and checks every field SetBuild may write, so
// whatever a refusal leaves behind is part of the expected result.
TEST(BuildInfo, SetBuildCases)
{
    struct Case
    {
        const char* text;
        uint32_t configBefore;
        bool ok;
        int model, board, tuner;
        const char* build;
        uint32_t configAfter;
    };
    // Tuner XM is index 1 and DAB 2; None is refused, so R420_QWJ1_None fails. In the HX904L rows
    // the top nibble picks the board: 1 gives 3, 2 gives 8, 3 gives 4, 4 gives 5, 5 gives 9 and 0
    // gives 6, while an unlisted 7 falls to board 6 and the word is cleared to 0.
    const Case cases[] = {
        // Lower case is accepted and stored upper-case; the word's video code follows the board.
        {"r430_hx904_xm", 0x30000005, true, 2, 2, 1, "R430_HX904_XM", 0x00000005},
        // The model is set before the board is refused.
        {"R420_HX904_XM", 0, false, 1, -1, -1, "", 0},
        {"R430", 0, false, 2, -1, -1, "", 0},
        {"", 0, false, -1, -1, -1, "", 0},
        {"R999_HX904_XM", 0, false, -1, -1, -1, "", 0},
        {"R430_HX904", 0, false, 2, -1, -1, "", 0},
        {"R430_HX904_FM", 0, false, 2, -1, -1, "", 0},
        {"R420_QWJ1_None", 0, false, 1, -1, -1, "", 0},
        {"R410_QWJ1_XM", 0, false, 0, -1, -1, "", 0},
        {"R420_QWJ1_DAB", 0, true, 1, 0, 2, "R420_QWJ1_DAB", 0},
        {"R440_VXP_xm", 0, true, 3, 7, 1, "R440_VXP_XM", 0},
        // Board up to the first "_" of the rest, tuner after its last.
        {"R430_HX904_junk_DAB", 0, true, 2, 2, 2, "R430_HX904_DAB", 0},
        // "HX904L" names several boards; the word's video code picks one.
        {"R430_HX904L_DAB", 0x20000000, true, 2, 8, 2, "R430_HX904L_DAB", 0x20000000},
        {"R430_HX904L_XM", 0x10000000, true, 2, 3, 1, "R430_HX904L_XM", 0x10000000},
        {"R430_HX904L_XM", 0x30000000, true, 2, 4, 1, "R430_HX904L_XM", 0x30000000},
        {"R430_HX904L_XM", 0x40000000, true, 2, 5, 1, "R430_HX904L_XM", 0x40000000},
        {"R430_HX904L_XM", 0x50000000, true, 2, 9, 1, "R430_HX904L_XM", 0x50000000},
        {"R430_HX904L_XM", 0x00000000, true, 2, 6, 1, "R430_HX904L_XM", 0x00000000},
        {"R430_HX904L_XM", 0x70000000, true, 2, 6, 1, "R430_HX904L_XM", 0x00000000},
        {"R420_HX904L_XM", 0x20000000, false, 1, -1, -1, "", 0x20000000},
    };
    for (const Case& c : cases)
    {
        CBuildInfo info;
        info.hardwareConfig = c.configBefore;
        EXPECT_EQ(info.SetBuild(c.text), c.ok) << c.text;
        EXPECT_EQ(info.modelIndex, c.model) << c.text;
        EXPECT_EQ(info.videoBoardIndex, c.board) << c.text;
        EXPECT_EQ(info.tunerIndex, c.tuner) << c.text;
        EXPECT_EQ(Str(info.build), c.build) << c.text;
        EXPECT_EQ(info.hardwareConfig, c.configAfter) << c.text;
    }
}

// The stored build is upper-cased, but the model field keeps the letters exactly as the text gave
// them.
TEST(BuildInfo, BuildKeepsTheModelTextAsGiven)
{
    CBuildInfo info;
    ASSERT_TRUE(info.SetBuild("r430_hx904_xm"));
    EXPECT_EQ(info.model, "r430");
}

TEST(BuildInfo, SetHardwareConfigTakesExactlyEightHexDigits)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t word;
    };
    const Case cases[] = {
        {"00A00100", true, 0x00A00100},
        {"ffffffff", true, 0xFFFFFFFF},
        {"DeadBeef", true, 0xDEADBEEF},
        {"0000001", false, 0},
        {"000000001", false, 0},
        {"", false, 0},
        {"0000001G", false, 0},
        // Forms a plain strtoul would take.
        {"+0000001", false, 0},
        {"-0000001", false, 0},
        {" 0000001", false, 0},
        {"0x000001", false, 0},
        {"0000001 ", false, 0},
    };
    for (const Case& c : cases)
    {
        CBuildInfo info;
        // Starting from 0x11111111 shows that even a refused text sets the word to 0, as the
        // expected words say, and the revision index to -1; an accepted one gives revision index
        // 0.
        info.hardwareConfig = 0x11111111;
        EXPECT_EQ(info.SetHardwareConfig(c.text), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(info.hardwareConfig, c.word) << '"' << c.text << '"';
        EXPECT_EQ(info.revisionIndex, c.ok ? 0 : -1) << '"' << c.text << '"';
    }
}

// On R410 the letter after the version picks the board: b gives 5, a 3, c 4, none 2, and an empty
// version gives 3. With DSP code 1, v1.23b gives board 6 and the word is kept. R450's 1.23b, which
// lacks the leading v, gives 3. R440's code 2 is cleared to 0. R420 only takes board 0, so a b
// version or code 1 is refused.
TEST(BuildInfo, DetermineDSPBoardCases)
{
    struct Case
    {
        const char* model;
        uint32_t config;
        const char* dspVersion;
        bool ok;
        int board;
        uint32_t configAfter;
    };
    const Case cases[] = {
        {"R410", 0, "v1.23b", true, 5, 0},
        {"R410", 0, "V1.23B", true, 2, 0}, // the letter is case-sensitive
        {"R410", 0, "v1.23a", true, 3, 0},
        {"R410", 0, "v1.23c", true, 4, 0},
        {"R410", 0, "v1.23", true, 2, 0},
        {"R410", 0, "v1.23 beta 2", true, 2, 0},
        {"R410", 0, "", true, 3, 0},
        {"R450", 0, "1.23b", true, 3, 0},
        {"R410", 0x00100000, "v1.23b", true, 6, 0x00100000},
        // A DSP code other than 1 is cleared by the chosen board.
        {"R440", 0x00200000, "", true, 3, 0},
        {"R420", 0, "v1.23", true, 0, 0},
        {"R420", 0, "v1.23b", false, -1, 0}, // DX720 is not fitted to an R420
        {"R420", 0x00100000, "", false, -1, 0x00100000},
        {"R430", 0, "v2.01", true, 1, 0},
        {"R430", 0, "v2.01a", true, 3, 0},
    };
    for (const Case& c : cases)
    {
        CBuildInfo info = WithModel(c.model);
        info.hardwareConfig = c.config;
        info.dspVersion = c.dspVersion;
        EXPECT_EQ(info.DetermineDSPBoard(), c.ok) << c.model << " " << c.dspVersion;
        EXPECT_EQ(info.dspBoardIndex, c.board) << c.model << " " << c.dspVersion;
        EXPECT_EQ(info.hardwareConfig, c.configAfter) << c.model << " " << c.dspVersion;
    }
}

// Module names come from a list by index, with "unknown" outside it; the video module becomes
// "Video MCU" once R430 has video board 7 (KD560). A row with nothing chosen names "unknown", and
// row 9 gives index -1.
TEST(BuildInfo, Names)
{
    CBuildInfo info;
    EXPECT_EQ(info.GetModuleName(0), "Main");
    EXPECT_EQ(info.GetModuleName(3), "Video");
    EXPECT_EQ(info.GetModuleName(6), "UART");
    EXPECT_EQ(info.GetModuleName(7), "unknown");
    EXPECT_EQ(info.GetModuleName(-1), "unknown");
    ASSERT_TRUE(info.SetModel("R430"));
    ASSERT_TRUE(info.SetVideoBoard(7));
    EXPECT_EQ(info.GetModuleName(3), "Video MCU");

    EXPECT_EQ(CBuildInfo::GetOptionName(ROW_DSP_BOARD, 3), "R410/R440/R450 Multi");
    EXPECT_EQ(CBuildInfo::GetOptionName(ROW_VIDEO_BOARD, 9), "KD580");
    EXPECT_EQ(CBuildInfo::GetOptionName(ROW_VIDEO_BOARD, 10), "unknown");
    EXPECT_EQ(CBuildInfo::GetOptionName(ROW_TUNER, -1), "unknown");
    EXPECT_EQ(CBuildInfo::GetOptionName(5, 0), "unknown");
    EXPECT_EQ(CBuildInfo::GetDSPBoardName(6), "DX730");
    EXPECT_EQ(CBuildInfo::GetOptionLabel(ROW_TUNER), "Digital Tuner");
    EXPECT_EQ(info.GetSelectedOptionName(ROW_VIDEO_BOARD), "KD560");
    EXPECT_EQ(info.GetSelectedOptionName(ROW_MODEL), "R430");
    EXPECT_EQ(info.GetSelectedOptionName(ROW_TUNER), "unknown");
    EXPECT_EQ(info.OptionIndex(9), -1);
}

// selection is a position in the offered list, not an option index; indices maps each position
// back to its option.
TEST(BuildInfo, ChoiceEntriesAndSelection)
{
    CBuildInfo info;
    // Without a model the hardware rows offer nothing; the model row offers all.
    for (int row = 0; row < 4; ++row)
    {
        const ChoiceEntries none = info.GetChoiceEntries(row, "DX710");
        EXPECT_TRUE(none.names.IsEmpty()) << row;
        EXPECT_EQ(none.selection, -1) << row;
    }
    ChoiceEntries models = info.GetChoiceEntries(ROW_MODEL, "");
    EXPECT_EQ(models.names.size(), 5u);
    // With no model set, the model row matches the text given: empty text falls to position 0 and
    // R440 to position 3.
    EXPECT_EQ(models.selection, 0);
    EXPECT_EQ(info.GetChoiceEntries(ROW_MODEL, "R440").selection, 3);

    ASSERT_TRUE(info.SetModel("R430"));
    models = info.GetChoiceEntries(ROW_MODEL, "R410");
    EXPECT_EQ(models.selection, 2); // the current model wins over the old text

    // R430 DSP boards: 1, 3, 4, 5, 6, each entry carrying its option index.
    ChoiceEntries dsp = info.GetChoiceEntries(ROW_DSP_BOARD, "DX730");
    EXPECT_EQ(dsp.indices, (std::vector<int>{1, 3, 4, 5, 6}));
    EXPECT_EQ(dsp.names[2], "DX710");
    EXPECT_EQ(dsp.selection, 4);                                          // no current board: the old text stays
    EXPECT_EQ(info.GetChoiceEntries(ROW_DSP_BOARD, "R420").selection, 0); // not offered
    ASSERT_TRUE(info.SetDSPBoard(4));
    // Board 4 is third in R430's list (1, 3, 4), so position 2 now wins over the old text DX730,
    // which sat at position 4 while no board was chosen.
    EXPECT_EQ(info.GetChoiceEntries(ROW_DSP_BOARD, "DX730").selection, 2);

    // A model change: the current board (R420/R430) is no longer offered, so
    // the old selection is kept when the new model still offers it.
    ASSERT_TRUE(info.SetVideoBoard(0));
    ASSERT_TRUE(info.SetModel("R410"));
    const ChoiceEntries video = info.GetChoiceEntries(ROW_VIDEO_BOARD, "KD510");
    EXPECT_EQ(video.indices.front(), 1);
    // R410's video list starts at index 1 and still contains the old text KD510, so that text is
    // selected; text the list does not offer falls to position 0.
    EXPECT_EQ(video.names[video.selection], "KD510");
    EXPECT_EQ(info.GetChoiceEntries(ROW_VIDEO_BOARD, "R420/R430").selection, 0);

    // No revision is ever offered.
    EXPECT_TRUE(info.GetChoiceEntries(ROW_REVISION, "Rev 3").names.IsEmpty());
}
