/*
 * Serves the main controller image. Its table has 36 rows, one per build string of model, video
 * board and tuner; all share one length and version and differ only in the embedded block.
 * SelectBuild picks a row by exact string match, or Load supplies an S-record file laid over two
 * device ranges. GetImageData returns the file or the row's block; once SetConfigWord has stored a
 * word other than -1, it returns a patched copy instead. GetVersionsHtml builds the version table
 * and merges repeated models and boards into spanning cells.
 */
#include "images/ImageLoad.h"
#include "images/UpgradeData.h"

#include <iterator>

namespace {

// 2048 + 131072 = 133120: the two ranges fill the buffer exactly, the first at offsets 0-2047 and
// the second from offset 2048.
constexpr uint32_t kImageLength = 133120;
// Two device ranges laid end to end: 0xF800-0xFFFF, then 0xE0000-0xFFFFF.
constexpr MemoryRange kRanges[] = {{0xF800, 2048}, {0xE0000, 131072}};

struct McuRow
{
    const char* key; // build string: model, board, tuner
    const char* block;
    uint32_t length;
    const char* version;
};

// String literal concatenation builds the block name, so "R410_HX21_DAB" names the block
// "mcu_R410_HX21_DAB.bin".
#define MCU_ROW(key)                                                                                                   \
    {                                                                                                                  \
        key, "mcu_" key ".bin", kImageLength, "v2.14"                                                                  \
    }
const McuRow kRows[] = {
    MCU_ROW("R410_HX21_DAB"),   MCU_ROW("R410_HX21_XM"),   MCU_ROW("R410_HX904_DAB"),  MCU_ROW("R410_HX904_XM"),
    MCU_ROW("R410_HX904L_DAB"), MCU_ROW("R410_HX904L_XM"), MCU_ROW("R410_VXP_DAB"),    MCU_ROW("R410_VXP_XM"),
    MCU_ROW("R420_QWJ1_DAB"),   MCU_ROW("R420_QWJ1_XM"),   MCU_ROW("R430_HX21_DAB"),   MCU_ROW("R430_HX21_XM"),
    MCU_ROW("R430_HX904_DAB"),  MCU_ROW("R430_HX904_XM"),  MCU_ROW("R430_HX904L_DAB"), MCU_ROW("R430_HX904L_XM"),
    MCU_ROW("R430_QWJ1_DAB"),   MCU_ROW("R430_QWJ1_XM"),   MCU_ROW("R430_VXP_DAB"),    MCU_ROW("R430_VXP_XM"),
    MCU_ROW("R440_HX21_DAB"),   MCU_ROW("R440_HX21_XM"),   MCU_ROW("R440_HX904_DAB"),  MCU_ROW("R440_HX904_XM"),
    MCU_ROW("R440_HX904L_DAB"), MCU_ROW("R440_HX904L_XM"), MCU_ROW("R440_VXP_DAB"),    MCU_ROW("R440_VXP_XM"),
    MCU_ROW("R450_HX21_DAB"),   MCU_ROW("R450_HX21_XM"),   MCU_ROW("R450_HX904_DAB"),  MCU_ROW("R450_HX904_XM"),
    MCU_ROW("R450_HX904L_DAB"), MCU_ROW("R450_HX904L_XM"), MCU_ROW("R450_VXP_DAB"),    MCU_ROW("R450_VXP_XM"),
};
#undef MCU_ROW
constexpr int kRowCount = int(std::size(kRows));
// The rows come in model runs of 8 + 2 + 10 + 8 + 8.
static_assert(kRowCount == 36, "one main image per build string");

// Maps the board part of a build string to the model names shown in the table; an unlisted part is
// shown as it stands.
wxString BoardDisplayName(const wxString& board)
{
    if (board == "HX21")
        return "R410/R440/R450";
    if (board == "QWJ1")
        return "R420/R430";
    if (board == "HX904")
        return "KD510";
    if (board == "HX904L")
        return "KD520/KD530/KD530i/KD550/KD570/KD580";
    if (board == "VXP")
        return "KD560";
    return board;
}

// Length of the run of rows from row on whose part (0 model, 1 board) is the
// same; 0 when row continues a run that started earlier.
int RunLength(const wxString* parts, int row)
{
    // Over the models, row 0 (R410) returns 8, rows 1-7 return 0 and row 8 (R420) returns 2, so a
    // rowspan cell is written only where a run starts.
    if (row > 0 && parts[row - 1] == parts[row])
        return 0;
    int end = row + 1;
    while (end < kRowCount && parts[end] == parts[row])
        ++end;
    return end - row;
}

} // namespace

qwj::Outcome CUpgradeDataMCU::Load(const wxString& fileName, int index)
{
    if (index != 0)
        return qwj::Outcome::Failed(BadIndexText(index));
    // The file is read as S-records into kImageLength bytes, placed by kRanges.
    return LoadRecordImage(RecordFormat::SRecords, fileName, kImageLength, kRanges, std::size(kRanges), fileBuffer);
}

wxString CUpgradeDataMCU::GetVersion() const
{
    // A non-empty buffer means a file was loaded, and the table holds no version for it.
    if (!fileBuffer.empty())
        return "Unknown";
    return selectedRow >= 0 ? wxString(kRows[selectedRow].version) : wxString();
}

int CUpgradeDataMCU::GetImageCount() const
{
    return 1;
}

uint32_t CUpgradeDataMCU::GetImageSize(int index) const
{
    if (index != 0)
        return 0;
    if (!fileBuffer.empty())
        return uint32_t(fileBuffer.size());
    return selectedRow >= 0 ? kRows[selectedRow].length : 0;
}

const void* CUpgradeDataMCU::GetImageData(int index) const
{
    if (index != 0)
        return nullptr;
    const uint8_t* source = !fileBuffer.empty() ? fileBuffer.data()
                            : selectedRow >= 0  ? EmbeddedData(kRows[selectedRow].block)
                                                : nullptr;
    const uint32_t length = GetImageSize(0);
    // The source is returned as it is when there is none, when no config word has been set (-1),
    // or when the image is shorter than the 40 bytes the patch reaches back.
    if (!source || configWord == -1 || length < 40)
        return source;
    // A fresh copy from the unpatched source every time; the source itself
    // (the embedded block or the loaded file) is never written.
    patched.assign(source, source + length);
    const uint32_t word = uint32_t(configWord);
    // The word is written big-endian at length - 40. With the 133120-byte embedded image and the
    // word 0x12345678, bytes 133080-133083 become 0x12, 0x34, 0x56 and 0x78.
    for (int k = 0; k < 4; ++k)
        patched[length - 40 + k] = uint8_t(word >> (24 - 8 * k));
    return patched.data();
}

// The match is exact and case-sensitive; an unknown build leaves the earlier row selected.
bool CUpgradeDataMCU::SelectBuild(const wxString& build)
{
    for (int row = 0; row < kRowCount; ++row)
        if (build == kRows[row].key)
        {
            selectedRow = row;
            return true;
        }
    return false;
}

wxArrayString CUpgradeDataMCU::GetBuilds()
{
    wxArrayString builds;
    for (const McuRow& row : kRows)
        builds.Add(row.key);
    return builds;
}

bool CUpgradeDataMCU::SetConfigWord(int32_t word)
{
    configWord = word;
    return true;
}

wxString CUpgradeDataMCU::GetVersionsHtml()
{
    wxString models[kRowCount], boards[kRowCount], tuners[kRowCount];
    for (int row = 0; row < kRowCount; ++row)
    {
        const wxString key = kRows[row].key;
        // Splits the key at its underscores: "R410_HX904L_DAB" gives model R410, board HX904L and
        // tuner DAB.
        models[row] = key.BeforeFirst('_');
        boards[row] = key.AfterFirst('_').BeforeFirst('_');
        tuners[row] = key.AfterFirst('_').AfterFirst('_');
    }
    wxString html = "<table border=\"1\"><tr><td colspan=\"4\"><b>MCU Versions</b></td></tr><tr><td><b>Model</b>"
                    "</td><td><b>Video</b></td><td><b>Digital Tuner</b></td><td><b>Version</b></td></tr>";
    for (int row = 0; row < kRowCount; ++row)
    {
        html += "<tr>";
        if (const int span = RunLength(models, row))
            html += wxString::Format("<td rowspan=\"%d\">%s</td>", span, models[row]);
        if (const int span = RunLength(boards, row))
            html += wxString::Format("<td rowspan=\"%d\">%s</td>", span, BoardDisplayName(boards[row]));
        html += "<td>" + tuners[row] + "</td><td>" + kRows[row].version + "</td></tr>";
    }
    return html + "</table>";
}
