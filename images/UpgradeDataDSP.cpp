/*
 * Serves the DSP and DX740 audio images. A fixed table, indexed by DSP board, gives each board's
 * embedded master block and optional slave block, their word counts, gauge segment fractions,
 * verify time and version; SelectBoard chooses the row. Load lets a file take image 0 or 1, and
 * the image getters check the file flags before the row, so a loaded file always wins over the
 * table. With only the slave file loaded, that file is reported as the single image. The DX740
 * class holds one byte image, embedded for the DX730 board or read whole from a file.
 */
#include "images/ImageLoad.h"
#include "images/Readers.h"
#include "images/UpgradeData.h"

#include "link/BuildInfo.h"

#include <wx/intl.h>

#include <iterator>

namespace {

// Row index = DSP board index. Images are 32-bit words in host order.
struct DspRow
{
    // Block names are passed to EmbeddedData; masterWords and slaveWords count 32-bit words, not
    // bytes.
    const char* master;
    const char* slave; // null when the board has no slave DSP
    uint32_t masterWords;
    uint32_t slaveWords;
    // Each row's three fractions add up to 1, e.g. 0.604 + 0.355 + 0.041 for the board with a
    // slave; boards without a slave give verification 0.
    double fractions[3]; // gauge segments: one per image, then verification
    unsigned verifyMs;
    const char* version;
};

const DspRow kDspRows[] = {
    {"dsp_R420.bin", nullptr, 55865, 0, {0.421, 0.579, 0}, 28000, "v1.04"},
    {"dsp_R430.bin", nullptr, 55661, 0, {0.421, 0.579, 0}, 28000, "v1.04"},
    {"dsp_R410_R440_R450.bin", nullptr, 67397, 0, {0.426, 0.574, 0}, 33000, "v1.04"},
    {"dsp_R410_R440_R450_Multi.bin", nullptr, 67483, 0, {0.426, 0.574, 0}, 33000, "v1.05a"},
    {"dsp_DX710.bin", nullptr, 242209, 0, {0.8, 0.2, 0}, 22000, "v1.02c"},
    {"dsp_DX720_master.bin", "dsp_DX720_slave.bin", 193561, 98107, {0.604, 0.355, 0.041}, 4000, "v1.05b"},
};
constexpr int kDspRowCount = int(std::size(kDspRows));

// Once any file is loaded, these replace the row's fractions: both files give 0.5/0.4/0.1, and a
// single file gives 0.9 to its image and 0.1 to verification.
const double kFractionsBoth[3] = {0.5, 0.4, 0.1};
const double kFractionsOne[3] = {0.9, 0.1, 0};

constexpr unsigned kDefaultVerifyMs = 30000;

constexpr uint32_t kDx740Length = 2790408;
constexpr const char kDx740Block[] = "dx740_DX730.bin";
constexpr const char kDx740Name[] = "DX730";
constexpr const char kDx740Version[] = "v1.20";
// The engine sends an 8-byte header on its own before the rest.
constexpr size_t kDx740Header = 8;

} // namespace

qwj::Outcome CUpgradeDataDSP::Load(const wxString& fileName, int index)
{
    // Index 0 is the master and 1 the slave; a null name leaves the slot as it was and succeeds.
    if (index != 0 && index != 1)
        return qwj::Outcome::Failed(BadIndexText(index));
    if (IsNullName(fileName))
        return qwj::Outcome::Ok();
    std::vector<uint32_t> words;
    if (qwj::Outcome read = ReadDspWordList(fileName, words); !read)
        return read;
    // Only a successful read reaches this point, so a failed Load keeps any earlier file in the
    // slot.
    fileWords[index].swap(words);
    wordCount[index] = uint32_t(fileWords[index].size());
    fileLoaded[index] = true;
    return qwj::Outcome::Ok();
}

wxString CUpgradeDataDSP::GetVersion() const
{
    // The row's version even for files: the board decides what runs on it.
    return selectedRow >= 0 ? wxString(kDspRows[selectedRow].version) : wxString();
}

int CUpgradeDataDSP::GetImageCount() const
{
    // Files are counted first: master and slave files give 2 and either one alone gives 1,
    // whatever the row says. Only with no file does the row's slave entry choose between 2 and 1.
    if (fileLoaded[0])
        return fileLoaded[1] ? 2 : 1;
    if (fileLoaded[1])
        return 1;
    if (selectedRow < 0)
        return 0;
    return kDspRows[selectedRow].slave ? 2 : 1;
}

uint32_t CUpgradeDataDSP::GetImageSize(int index) const
{
    if (index != 0 && index != 1)
        return 0;
    if (fileLoaded[0])
        return wordCount[index];
    if (fileLoaded[1])
        return wordCount[1]; // the slave file alone, whatever the index
    if (selectedRow < 0)
        return 0;
    return index == 0 ? kDspRows[selectedRow].masterWords : kDspRows[selectedRow].slaveWords;
}

const void* CUpgradeDataDSP::GetImageData(int index) const
{
    if (index != 0 && index != 1)
        return nullptr;
    if (fileLoaded[0])
        return fileLoaded[index] && !fileWords[index].empty() ? fileWords[index].data() : nullptr;
    if (fileLoaded[1])
        return fileWords[1].empty() ? nullptr : fileWords[1].data();
    if (selectedRow < 0)
        return nullptr;
    const char* block = index == 0 ? kDspRows[selectedRow].master : kDspRows[selectedRow].slave;
    return block ? EmbeddedData(block) : nullptr;
}

bool CUpgradeDataDSP::SelectBoard(int index)
{
    // -1, a board not known, selects no row; nothing below it is a row at all.
    if (index < -1 || index >= kDspRowCount)
        return false;
    selectedRow = index;
    return true;
}

uint8_t CUpgradeDataDSP::GetImageMask() const
{
    if (fileLoaded[0])
        return fileLoaded[1] ? 3 : 1;
    if (fileLoaded[1])
        return 2;
    // Without files the mask comes from the count: 2 images give (1<<2)-1 = 3, one gives 1, no row
    // gives 0. Bit 0 is the master and bit 1 the slave, as the file cases show.
    return uint8_t((1u << GetImageCount()) - 1);
}

const double* CUpgradeDataDSP::GetSegmentFractions() const
{
    if (fileLoaded[0])
        return fileLoaded[1] ? kFractionsBoth : kFractionsOne;
    if (fileLoaded[1])
        return kFractionsOne;
    return selectedRow >= 0 ? kDspRows[selectedRow].fractions : nullptr;
}

unsigned CUpgradeDataDSP::GetVerifyTime() const
{
    return selectedRow >= 0 ? kDspRows[selectedRow].verifyMs : kDefaultVerifyMs;
}

wxString CUpgradeDataDSP::GetVersionsHtml()
{
    wxString html;
    for (int row = 0; row < kDspRowCount; ++row)
        html += "<tr><td>" + CBuildInfo::GetDSPBoardName(row) + "</td><td>" + kDspRows[row].version + "</td></tr>";
    return html;
}

// The index is ignored because the DX740 has one image; the file is taken whole as raw bytes.
qwj::Outcome CUpgradeDataDX740::Load(const wxString& fileName, int)
{
    std::vector<uint8_t> data;
    if (qwj::Outcome read = ReadRawFile(fileName, data); !read)
        return read;
    if (data.size() < kDx740Header)
        return qwj::Outcome::Failed(
            wxString::Format(_("%s is %zu bytes long; a DX740 image needs at least its %zu-byte header"), fileName,
                             data.size(), kDx740Header));
    // Once loaded, the file replaces the embedded image even when no board is selected.
    loaded = true;
    fileBuffer.swap(data);
    return qwj::Outcome::Ok();
}

wxString CUpgradeDataDX740::GetVersion() const
{
    // Unknown for a loaded file, and also while SelectBoard has not accepted a board.
    return selectedRow < 0 || loaded ? wxString("Unknown") : wxString(kDx740Version);
}

int CUpgradeDataDX740::GetImageCount() const
{
    return 1;
}

uint32_t CUpgradeDataDX740::GetImageSize(int index) const
{
    if (index != 0)
        return 0;
    if (loaded)
        return uint32_t(fileBuffer.size());
    return selectedRow >= 0 ? kDx740Length : 0;
}

const void* CUpgradeDataDX740::GetImageData(int index) const
{
    if (index != 0)
        return nullptr;
    if (loaded)
        return fileBuffer.data();
    return selectedRow >= 0 ? EmbeddedData(kDx740Block) : nullptr;
}

bool CUpgradeDataDX740::SelectBoard(int index)
{
    // Only the DX730 board index is accepted; it maps to the single embedded image, kept as row 0.
    if (index != DSP_BOARD_DX730)
        return false;
    selectedRow = 0;
    return true;
}

wxString CUpgradeDataDX740::GetVersionsHtml()
{
    return wxString("<tr><td>") + kDx740Name + "</td><td>" + kDx740Version + "</td></tr>";
}
