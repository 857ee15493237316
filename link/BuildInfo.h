// Identity of a unit: model, build string, module versions, the hardware
// configuration word and the indices of the fitted options.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

// Rows of the option table.
enum OptionRow
{
    ROW_REVISION = 0,
    ROW_DSP_BOARD = 1,
    ROW_VIDEO_BOARD = 2,
    ROW_TUNER = 3,
    ROW_MODEL = 4,
    OPTION_ROWS = 5
};

// Entries of the "Model" row.
enum ModelIndex
{
    MODEL_R410 = 0,
    MODEL_R420 = 1,
    MODEL_R430 = 2,
    MODEL_R440 = 3,
    MODEL_R450 = 4
};

// Entries of the "DSP Board" row.
enum DspBoardIndex
{
    DSP_BOARD_R420 = 0,
    DSP_BOARD_R430 = 1,
    DSP_BOARD_R410_R440_R450 = 2,
    DSP_BOARD_R410_R440_R450_MULTI = 3,
    DSP_BOARD_DX710 = 4,
    DSP_BOARD_DX720 = 5,
    DSP_BOARD_DX730 = 6 // the DX740 audio module fitted in place of a DSP board
};

// Entries of the "Video Board" row.
enum VideoBoardIndex
{
    VIDEO_BOARD_QWJ1 = 0,
    VIDEO_BOARD_HX21 = 1,
    VIDEO_BOARD_KD510 = 2,
    VIDEO_BOARD_KD520 = 3,
    VIDEO_BOARD_KD530 = 4,
    VIDEO_BOARD_KD530I = 5,
    VIDEO_BOARD_KD550 = 6,
    VIDEO_BOARD_KD560 = 7,
    VIDEO_BOARD_KD570 = 8,
    VIDEO_BOARD_KD580 = 9
};

// The unit's modules: the index of the setup record's selected and results,
// and of GetModuleName.
enum ModuleIndex
{
    MODULE_MAIN = 0,
    MODULE_LCD = 1,
    MODULE_DSP = 2,
    MODULE_VIDEO = 3,
    MODULE_VXP = 4,
    MODULE_VELMO = 5,
    MODULE_UART = 6,
    MODULE_COUNT = 7
};

// What a choice control should hold for one option row: the entries in order,
// the option index behind each, and the entry to select.
struct ChoiceEntries
{
    wxArrayString names;
    std::vector<int> indices;
    int selection = -1; // position in names, -1 when empty
};

class CBuildInfo
{
public:
    CBuildInfo();
    virtual ~CBuildInfo();

    // Forgets everything read from a unit: texts empty, word 0, every row's
    // index -1.
    void Reset();
    // The model's index (ModelIndex) when the text names one, letter case
    // ignored; -1 otherwise.
    static int FindModel(const wxString& text);
    // Takes the model when the text names one (kept as given); false and
    // nothing changed otherwise.
    bool SetModel(const wxString& text);
    // Rows 0 to 3: the current model's mask (nothing without a model);
    // row 4: any model entry.
    bool IsOptionAllowed(int row, int index) const;
    // The row setters below refuse (false, nothing changed) an index the
    // current model does not allow, and keep the hardware word's field of
    // the row in step with the index they take.
    bool SetRevision(int index);
    bool SetDSPBoard(int index);
    // Chooses the DSP board from the word's DSP field (DX730 when set), else
    // from the model and the letter after the DSP version ("a", "b", "c").
    bool DetermineDSPBoard();
    bool SetVideoBoard(int index);
    // Sets board and tuner together and writes the build string they make
    // ("<MODEL>_<BOARD>_<TUNER>", upper case).
    bool SetBoardAndTuner(int videoBoard, int tuner);
    // Reads "<model>_<board>_<tuner>"; the HX904L boards share one name, so
    // the hardware word (set it first) tells which one is fitted. False when
    // a part is unknown or not allowed for the model.
    bool SetBuild(const wxString& text);
    // Exactly eight hex digits, nothing around them; anything else leaves
    // the word 0 and returns false. The revision row goes back to 0.
    bool SetHardwareConfig(const wxString& text);

    // Names come back in the table's own (English) form, because they also
    // go into log lines and build strings; translate them (wxGetTranslation)
    // where they are shown. Out of range gives the translated "unknown".
    static wxString GetOptionName(int row, int index);
    static int GetOptionCount(int row);
    static wxString GetOptionLabel(int row);      // "Revision", "DSP Board", ... (translated)
    static wxString GetBoardName(int videoBoard); // build-string board name
    static wxString GetDSPBoardName(int index);
    wxString GetSelectedOptionName(int row) const;
    wxString GetModuleName(int module) const;

    // The option index field of a row. A row outside 0 to 4 reads -1; the
    // writable form then hands out a scratch value so nothing else changes.
    int& OptionIndex(int row);
    int OptionIndex(int row) const;

    // What a choice control of the row should hold: the entries (translated
    // texts), the option index behind each, and which one to select: the
    // row's current option when it is offered, else the text the control
    // showed before when still offered, else the first entry. Rows 0 to 3
    // offer nothing until a model is set (every mask belongs to a model).
    ChoiceEntries GetChoiceEntries(int row, const wxString& previousSelection) const;

    wxString model;
    wxString build;
    wxString mainVersion;
    wxString lcdVersion;
    wxString dspVersion;
    wxString videoVersion;
    wxString videoMcuVersion;
    wxString videoVxpVersion;
    wxString velmoVersion;
    wxString uartVersion;
    uint32_t hardwareConfig = 0;
    int revisionIndex = -1;
    int dspBoardIndex = -1;
    int videoBoardIndex = -1;
    int tunerIndex = -1;
    int modelIndex = -1;
};

// Version texts: "v1.23", "v1.23 beta 4", "v1.23a", "v1.23a beta 4", "v3.6.2"
// (letter case ignored, ASCII letters only). A release has third = 2147483647 so it sorts after
// each of its betas; numbers saturate at 2147483647, and a beta number at one
// below, so no text can overflow or pass for the release. letter is ' ' when
// the text has none.
bool ParseVersion(const wxString& text, long& major, long& minor, long& third, wxChar& letter);
// -1 when a is older than b, 0 when equal, 1 when newer or not comparable.
int CompareVersions(const wxString& a, const wxString& b);
// True when the text starts with "v", a digit 1 to 9, "." and two digits
// (letter case ignored): the part every release and beta form shares.
bool HasVersionPrefix(const wxString& text);
