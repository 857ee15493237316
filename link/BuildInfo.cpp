/*
 * Holds the option tables behind a unit's identity and the CBuildInfo methods that read them and
 * keep them in step. Each option row (revision, DSP board, video board, tuner, model) is a list of
 * names. The chosen model's masks decide which entries the setters accept and GetChoiceEntries
 * offers, so SetModel has to come first. The setters also write their field into the 32-bit
 * hardware word, and SetBuild and DetermineDSPBoard read fields back from it, so SetHardwareConfig
 * belongs before them. Names stay in their English table form; only labels, choice entries and
 * "unknown" come back translated.
 */
#include "link/BuildInfo.h"

#include "link/Hex.h"

#include <wx/intl.h>

#include <iterator>

namespace {

// The option table. Texts are marked for the catalogue but kept in English
// here, because they also end up in log lines and build strings.
const char* const kRevisions[] = {wxTRANSLATE("Rev 1/Rev 2"), wxTRANSLATE("Rev 3")};
const char* const kDspBoards[] = {
    wxTRANSLATE("R420"),  wxTRANSLATE("R430"),  wxTRANSLATE("R410/R440/R450"), wxTRANSLATE("R410/R440/R450 Multi"),
    wxTRANSLATE("DX710"), wxTRANSLATE("DX720"), wxTRANSLATE("DX730")};
const char* const kVideoBoards[] = {wxTRANSLATE("R420/R430"), wxTRANSLATE("R410/R440/R450"), wxTRANSLATE("KD510"),
                                    wxTRANSLATE("KD520"),     wxTRANSLATE("KD530"),          wxTRANSLATE("KD530i"),
                                    wxTRANSLATE("KD550"),     wxTRANSLATE("KD560"),          wxTRANSLATE("KD570"),
                                    wxTRANSLATE("KD580")};
const char* const kTuners[] = {wxTRANSLATE("None"), wxTRANSLATE("XM"), wxTRANSLATE("DAB")};
const char* const kModels[] = {wxTRANSLATE("R410"), wxTRANSLATE("R420"), wxTRANSLATE("R430"), wxTRANSLATE("R440"),
                               wxTRANSLATE("R450")};

// One option row: its label, its entry names and their number. kRows holds the rows in OptionRow
// order, since every lookup indexes it by row.
struct Row
{
    const char* label;
    const char* const* entries;
    int count;
};

// The length of a name table as int, usable at compile time so the static_asserts can tie each
// table to its enum.
template <size_t N>
constexpr int Count(const char* const (&)[N])
{
    return int(N);
}

const Row kRows[OPTION_ROWS] = {
    {wxTRANSLATE("Revision"), kRevisions, Count(kRevisions)},
    {wxTRANSLATE("DSP Board"), kDspBoards, Count(kDspBoards)},
    {wxTRANSLATE("Video Board"), kVideoBoards, Count(kVideoBoards)},
    {wxTRANSLATE("Digital Tuner"), kTuners, Count(kTuners)},
    {wxTRANSLATE("Model"), kModels, Count(kModels)},
};

// Board names as they appear in build strings, indexed like the video boards.
const char* const kBoardNames[] = {"QWJ1",   "HX21",   "HX904", "HX904L", "HX904L",
                                   "HX904L", "HX904L", "VXP",   "HX904L", "HX904L"};
static_assert(Count(kBoardNames) == Count(kVideoBoards), "one board name per video board");

// Allowed options of rows 0 to 3 per model (bit i allows index i).
const uint32_t kMasks[][4] = {
    {0x0, 0x7C, 0x3FE, 0x6}, // R410
    {0x0, 0x01, 0x001, 0x6}, // R420
    {0x0, 0x7A, 0x3FF, 0x6}, // R430
    {0x0, 0x7C, 0x3FE, 0x6}, // R440
    {0x0, 0x7C, 0x3FE, 0x6}, // R450
};
// The mask sets are indexed by ModelIndex, one mask per row 0 to 3. For example, the R420's DSP
// mask 0x01 allows only index 0 (the R420 board), and a tuner mask of 0x6 allows XM and DAB but
// not None.
static_assert(int(sizeof kMasks / sizeof kMasks[0]) == Count(kModels), "one mask set per model");
static_assert(Count(kModels) == MODEL_R450 + 1, "one model entry per ModelIndex");
static_assert(Count(kDspBoards) == DSP_BOARD_DX730 + 1, "one DSP board entry per DspBoardIndex");
static_assert(Count(kVideoBoards) == VIDEO_BOARD_KD580 + 1, "one video board entry per VideoBoardIndex");

const char* const kModules[] = {wxTRANSLATE("Main"),      wxTRANSLATE("LCD"),       wxTRANSLATE("DSP"),
                                wxTRANSLATE("Video MCU"), wxTRANSLATE("Video VXP"), wxTRANSLATE("Velmo/OSD"),
                                wxTRANSLATE("UART")};
static_assert(Count(kModules) == MODULE_COUNT, "one name per module");

// Hardware configuration word fields.
const uint32_t kRevisionMask = 0x000000FFu;
// The DSP field is bits 20 to 23; SetDSPBoard writes only 0 or 1 there.
const int kDspShift = 20;
const uint32_t kDspMask = 0x00F00000u;
// The video field is bits 28 to 31 and holds a board's position in kVideoCodeBoards.
const int kVideoShift = 28;
const uint32_t kVideoMask = 0xF0000000u;

// The "HX904L" boards by their code in bits 28 to 31 of the hardware word;
// any other board has code 0, and a code outside the table reads as KD550.
const int kVideoCodeBoards[] = {VIDEO_BOARD_KD550, VIDEO_BOARD_KD520,  VIDEO_BOARD_KD570,
                                VIDEO_BOARD_KD530, VIDEO_BOARD_KD530I, VIDEO_BOARD_KD580};

// For example, KD570 gives 2. A board not in the table, such as QWJ1, gives 0, which reads back as
// KD550.
uint32_t VideoCode(int board)
{
    for (uint32_t code = 0; code < std::size(kVideoCodeBoards); ++code)
        if (kVideoCodeBoards[code] == board)
            return code;
    return 0;
}

int BoardFromVideoCode(uint32_t code)
{
    // Codes 0 to 5 map back through the table and codes 6 to 15 fall back to KD550, so any
    // four-bit field yields a board.
    return code < std::size(kVideoCodeBoards) ? kVideoCodeBoards[code] : VIDEO_BOARD_KD550;
}

wxString Unknown()
{
    return wxGetTranslation(wxT("unknown"));
}

// With duplicate names (the HX904L entries) the first match wins, which SetBuild relies on.
int FindIgnoringCase(const char* const* names, int count, const wxString& text)
{
    for (int i = 0; i < count; ++i)
        if (text.IsSameAs(names[i], false))
            return i;
    return -1;
}

} // namespace

CBuildInfo::CBuildInfo()
{
    Reset();
}

CBuildInfo::~CBuildInfo() = default;

void CBuildInfo::Reset()
{
    // The row indices are reset through OptionIndex, so all five rows, the model included, return
    // to -1.
    for (wxString* text : {&model, &build, &mainVersion, &lcdVersion, &dspVersion, &videoVersion, &videoMcuVersion,
                           &videoVxpVersion, &velmoVersion, &uartVersion})
        text->clear();
    hardwareConfig = 0;
    for (int row = 0; row < OPTION_ROWS; ++row)
        OptionIndex(row) = -1;
}

int CBuildInfo::FindModel(const wxString& text)
{
    return FindIgnoringCase(kModels, Count(kModels), text);
}

bool CBuildInfo::SetModel(const wxString& text)
{
    const int index = FindModel(text);
    if (index < 0)
        return false;
    // Other rows keep their indices even when the new model's masks would not allow them.
    modelIndex = index;
    model = text;
    return true;
}

bool CBuildInfo::IsOptionAllowed(int row, int index) const
{
    if (row < 0 || row >= OPTION_ROWS || index < 0 || index >= kRows[row].count)
        return false;
    if (row == ROW_MODEL)
        return true; // the model row has no mask
    // Without a valid model, rows 0 to 3 allow nothing, so SetRevision, SetDSPBoard and
    // SetVideoBoard all fail until a model is set.
    if (modelIndex < 0 || modelIndex >= Count(kModels))
        return false;
    return (kMasks[modelIndex][row] >> index) & 1u;
}

bool CBuildInfo::SetRevision(int index)
{
    if (!IsOptionAllowed(ROW_REVISION, index))
        return false;
    revisionIndex = index;
    // The revision index becomes the word's low byte; the other fields keep their bits.
    hardwareConfig = (hardwareConfig & ~kRevisionMask) | uint32_t(index);
    return true;
}

bool CBuildInfo::SetDSPBoard(int index)
{
    if (!IsOptionAllowed(ROW_DSP_BOARD, index))
        return false;
    dspBoardIndex = index;
    // Only DX730 writes 1 and every other board writes 0, so the field tells DX730 apart from the
    // rest but not the others from each other.
    const uint32_t code = index >= DSP_BOARD_DX730 ? 1 : 0;
    hardwareConfig = (hardwareConfig & ~kDspMask) | (code << kDspShift);
    return true;
}

bool CBuildInfo::DetermineDSPBoard()
{
    // For example, a word of 0x00100000 gives field 1, and so DX730, without looking at the
    // version.
    if (((hardwareConfig & kDspMask) >> kDspShift) == 1)
        return SetDSPBoard(DSP_BOARD_DX730);

    const bool versioned = HasVersionPrefix(dspVersion);
    int choice;
    if (modelIndex == MODEL_R420)
        choice = DSP_BOARD_R420;
    else if (modelIndex == MODEL_R430)
        choice = DSP_BOARD_R430;
    else
        choice = versioned ? DSP_BOARD_R410_R440_R450 : DSP_BOARD_R410_R440_R450_MULTI;

    // The letter after the version names the board; only lower case counts.
    if (versioned && dspVersion.length() > 5)
    {
        // For "v1.04a" the character at position 5 is 'a', which gives the Multi board; "v1.04"
        // has no letter and keeps the model's choice. SetDSPBoard still checks the result against
        // the model's mask, so a letter the model does not allow makes the call return false.
        const wxUniChar letter = dspVersion[5];
        if (letter == 'a')
            choice = DSP_BOARD_R410_R440_R450_MULTI;
        else if (letter == 'b')
            choice = DSP_BOARD_DX720;
        else if (letter == 'c')
            choice = DSP_BOARD_DX710;
    }
    return SetDSPBoard(choice);
}

bool CBuildInfo::SetVideoBoard(int index)
{
    if (!IsOptionAllowed(ROW_VIDEO_BOARD, index))
        return false;
    videoBoardIndex = index;
    hardwareConfig = (hardwareConfig & ~kVideoMask) | (VideoCode(index) << kVideoShift);
    return true;
}

bool CBuildInfo::SetBoardAndTuner(int videoBoard, int tuner)
{
    if (!IsOptionAllowed(ROW_VIDEO_BOARD, videoBoard) || !IsOptionAllowed(ROW_TUNER, tuner))
        return false;
    // The build string starts from the model text as stored. So "r430" with KD570 and DAB gives
    // "R430_HX904L_DAB". SetVideoBoard cannot fail below, since both indices were just checked
    // with the same model.
    build = (model + wxT("_") + kBoardNames[videoBoard] + wxT("_") + kTuners[tuner]).Upper();
    tunerIndex = tuner;
    return SetVideoBoard(videoBoard);
}

bool CBuildInfo::SetBuild(const wxString& text)
{
    // model "_" board "_" tuner; the board ends at the first "_" of the rest,
    // the tuner starts after its last.
    const int first = text.Find('_');
    const wxString modelPart = first == wxNOT_FOUND ? text : text.Left(first);
    const wxString rest = first == wxNOT_FOUND ? wxString() : text.Mid(first + 1);
    // For example, "R430_HX904L_DAB" gives model "R430", board "HX904L" and tuner "DAB". Without
    // any "_", rest is empty and both lookups give -1.
    const wxString boardPart = rest.BeforeFirst('_');
    const wxString tunerPart = rest.AfterLast('_');

    int board = FindIgnoringCase(kBoardNames, Count(kBoardNames), boardPart);
    const int tuner = FindIgnoringCase(kTuners, Count(kTuners), tunerPart);

    // The model is taken before the board and tuner are checked, so a known model with an unknown
    // board still changes the model and then returns false.
    if (!SetModel(modelPart))
        return false;
    // Every HX904L-based board shares one name (found as the first of them,
    // the KD520); the word's video code tells which one is fitted.
    if (board == VIDEO_BOARD_KD520)
        board = BoardFromVideoCode((hardwareConfig & kVideoMask) >> kVideoShift);
    if (board < 0 || tuner < 0)
        return false;
    return SetBoardAndTuner(board, tuner);
}

bool CBuildInfo::SetHardwareConfig(const wxString& text)
{
    // Zeroed first, so every failure below leaves the word 0.
    hardwareConfig = 0;
    // Exactly eight hex digits: a plain strtoul would also take blanks, a
    // sign or "0x" in front.
    if (text.length() != 8)
        return false;
    uint32_t value = 0;
    for (wxUniChar c : text)
    {
        const int digit = qwj::HexValue(c.GetValue());
        if (digit < 0)
            return false;
        // Most significant digit first: "00100000" gives 0x00100000.
        value = (value << 4) | uint32_t(digit);
    }
    hardwareConfig = value;
    // The revision index becomes 0 whatever the low byte holds, without the mask check SetRevision
    // makes.
    revisionIndex = 0;
    return true;
}

wxString CBuildInfo::GetOptionName(int row, int index)
{
    if (row < 0 || row >= OPTION_ROWS || index < 0 || index >= kRows[row].count)
        return Unknown();
    // Returned untranslated; only the "unknown" fallback is translated.
    return kRows[row].entries[index];
}

int CBuildInfo::GetOptionCount(int row)
{
    return row < 0 || row >= OPTION_ROWS ? 0 : kRows[row].count;
}

wxString CBuildInfo::GetOptionLabel(int row)
{
    if (row < 0 || row >= OPTION_ROWS)
        return Unknown();
    return wxGetTranslation(kRows[row].label);
}

wxString CBuildInfo::GetBoardName(int videoBoard)
{
    if (videoBoard < 0 || videoBoard >= Count(kBoardNames))
        return Unknown();
    return kBoardNames[videoBoard];
}

wxString CBuildInfo::GetDSPBoardName(int index)
{
    return GetOptionName(ROW_DSP_BOARD, index);
}

wxString CBuildInfo::GetSelectedOptionName(int row) const
{
    return GetOptionName(row, OptionIndex(row));
}

wxString CBuildInfo::GetModuleName(int module) const
{
    if (module < 0 || module >= Count(kModules))
        return Unknown();
    // Every board but the KD560, including no board at all, names this module "Video". The text is
    // marked for the catalogue but returned in English.
    if (module == MODULE_VIDEO && videoBoardIndex != VIDEO_BOARD_KD560)
        return wxTRANSLATE("Video");
    return kModules[module];
}

int& CBuildInfo::OptionIndex(int row)
{
    switch (row)
    {
    case ROW_REVISION:
        return revisionIndex;
    case ROW_DSP_BOARD:
        return dspBoardIndex;
    case ROW_VIDEO_BOARD:
        return videoBoardIndex;
    case ROW_TUNER:
        return tunerIndex;
    case ROW_MODEL:
        return modelIndex;
    }
    // A row outside the switch gets a per-thread value reset to -1 on each call. The const form
    // therefore reads -1, and writes through the other form change no field.
    static thread_local int scratch;
    scratch = -1;
    return scratch;
}

int CBuildInfo::OptionIndex(int row) const
{
    return const_cast<CBuildInfo*>(this)->OptionIndex(row);
}

ChoiceEntries CBuildInfo::GetChoiceEntries(int row, const wxString& previousSelection) const
{
    ChoiceEntries result;
    const int current = OptionIndex(row);
    // The current option's name outranks previousSelection, since it overwrites wanted once met.
    // The match is against translated names, so previousSelection must be the text a control
    // shows.
    wxString wanted = previousSelection;
    for (int index = 0; index < GetOptionCount(row); ++index)
    {
        if (!IsOptionAllowed(row, index))
            continue;
        const wxString name = wxGetTranslation(GetOptionName(row, index));
        result.names.Add(name);
        result.indices.push_back(index);
        if (index == current)
            wanted = name;
    }
    if (!result.names.IsEmpty())
    {
        const int found = result.names.Index(wanted);
        // When neither the current option nor the earlier text is offered, the first entry is
        // selected; with no entries, selection stays -1.
        result.selection = found == wxNOT_FOUND ? 0 : found;
    }
    return result;
}
