/*
 * Serves the KD570-family video images and the four KD560 VXP images. The KD570 class picks a row
 * by video board index; each row names up to three embedded blocks (MCU, SPI flash 1, SPI flash
 * 2), with a zero length for a missing one. After any Load call, the whole KD570 set comes from
 * files. The VXP2 class has no row to select: each of its four images stays embedded unless a file
 * replaced that one slot.
 */
#include "images/ImageLoad.h"
#include "images/Readers.h"
#include "images/UpgradeData.h"
#include "link/BuildInfo.h"

#include <wx/intl.h>

#include <iterator>

namespace {

// KD570 family: image 0 "MCU", 1 "SPI Flash 1", 2 "SPI Flash 2".
struct Kd570Row
{
    int videoBoard;
    const char* version;
    const char* block[3];
    // A null block goes with a zero length, and GetImageData returns null for it.
    uint32_t length[3]; // 0: the module has no such image
};
const Kd570Row kKd570Rows[] = {
    {VIDEO_BOARD_KD530, "v1.10", {"kd570_KD530_mcu.bin", "kd570_spi1.bin", nullptr}, {72000, 286720, 0}},
    {VIDEO_BOARD_KD530I, "v1.10", {"kd570_KD530_mcu.bin", "kd570_spi1.bin", nullptr}, {72000, 286720, 0}},
    {VIDEO_BOARD_KD570,
     "v1.10",
     {"kd570_KD570_mcu.bin", "kd570_spi1.bin", "kd570_KD570_spi2.bin"},
     {72832, 286720, 97591}},
    {VIDEO_BOARD_KD580, "v1.10", {"kd570_KD580_mcu.bin", "kd570_spi1.bin", nullptr}, {100616, 286720, 0}},
};
// The module's flash (126,976 bytes) first, then boot flash and configuration.
constexpr MemoryRange kKd570McuRanges[] = {{0x1D001000, 126976}, {0x1D000000, 4096}, {0x1FC00000, 12288}};
// The sum of the three ranges: 126976 + 4096 + 12288 = 143360.
constexpr uint32_t kKd570McuBuffer = 143360;
constexpr uint32_t kKd570McuFlash = 126976;

int FindKd570Row(int videoBoardIndex)
{
    for (int row = 0; row < int(std::size(kKd570Rows)); ++row)
        if (kKd570Rows[row].videoBoard == videoBoardIndex)
            return row;
    return -1;
}

// KD560 VXP: 0 serial driver, 1 serial flash, 2 parallel driver, 3 parallel flash.
const char* const kVxp2Blocks[4] = {"vxp2_serial_driver.bin", "vxp2_serial_flash.bin", "vxp2_parallel_driver.bin",
                                    "vxp2_parallel_flash.bin"};
constexpr uint32_t kVxp2Lengths[4] = {6144, 274440, 5472, 245024};
constexpr const char kVxp2Version[] = "v1.00";
// The engine sends the parallel flash's first 256 bytes last, as one block.
constexpr size_t kVxp2ParallelMinimum = 256;

} // namespace

qwj::Outcome CUpgradeDataKD570::Load(const wxString& fileName, int index)
{
    if (index < 0 || index > 2)
        return qwj::Outcome::Failed(BadIndexText(index));
    // Any file, even "null", replaces the whole embedded set.
    loaded = true;
    // Because loaded is already set, a null name leaves this slot at length 0 with null data. The
    // other slots report their file lengths, which are 0 if they were never loaded.
    if (IsNullName(fileName))
        return qwj::Outcome::Ok();
    std::vector<uint8_t> data;
    uint32_t length = 0;
    if (index == 0)
    {
        if (qwj::Outcome read = LoadRecordImage(RecordFormat::IntelHex, fileName, kKd570McuBuffer, kKd570McuRanges,
                                                std::size(kKd570McuRanges), data);
            !read)
            return read;
        // The image ends after the last programmed byte of the module's flash.
        for (length = kKd570McuFlash; length > 0 && data[length - 1] == 0xFF; --length)
        {}
    }
    else
    {
        if (qwj::Outcome read = ReadRawFile(fileName, data); !read)
            return read;
        length = uint32_t(data.size());
    }
    fileImage[index].swap(data);
    fileLength[index] = length;
    return qwj::Outcome::Ok();
}

wxString CUpgradeDataKD570::GetVersion() const
{
    // Unknown for files, and also while no module row is selected.
    return selectedRow >= 0 && !loaded ? wxString(kKd570Rows[selectedRow].version) : wxString("Unknown");
}

int CUpgradeDataKD570::GetImageCount() const
{
    return 3;
}

uint32_t CUpgradeDataKD570::GetImageSize(int index) const
{
    if (index < 0 || index > 2)
        return 0;
    if (loaded)
        return fileLength[index];
    return selectedRow >= 0 ? kKd570Rows[selectedRow].length[index] : 0;
}

const void* CUpgradeDataKD570::GetImageData(int index) const
{
    if (index < 0 || index > 2)
        return nullptr;
    // Only the length decides here; the vector keeps the whole buffer, so for image 0 the reported
    // size can be smaller than the vector.
    if (loaded)
        return fileLength[index] > 0 ? fileImage[index].data() : nullptr;
    if (selectedRow < 0 || !kKd570Rows[selectedRow].block[index])
        return nullptr;
    return EmbeddedData(kKd570Rows[selectedRow].block[index]);
}

bool CUpgradeDataKD570::SelectModule(int videoBoardIndex)
{
    const int row = FindKd570Row(videoBoardIndex);
    if (row < 0)
        return false;
    selectedRow = row;
    return true;
}

wxString CUpgradeDataKD570::GetVersionsHtml(int videoBoardIndex)
{
    const int row = FindKd570Row(videoBoardIndex);
    // A board without a row gets an empty cell, which keeps the table's columns aligned.
    return row < 0 ? wxString("<td></td>") : VersionCell(kKd570Rows[row].version);
}

qwj::Outcome CUpgradeDataVXP2::Load(const wxString& fileName, int index)
{
    if (index < 0 || index > 3)
        return qwj::Outcome::Failed(BadIndexText(index));
    std::vector<uint8_t> data;
    if (qwj::Outcome read = ReadRawFile(fileName, data); !read)
        return read;
    // Checked so the engine can hold back the first 256 bytes of the parallel flash and send them
    // last.
    if (index == 3 && data.size() < kVxp2ParallelMinimum)
        return qwj::Outcome::Failed(
            wxString::Format(_("%s is %zu bytes long; a parallel flash image needs at least %zu bytes"), fileName,
                             data.size(), kVxp2ParallelMinimum));
    fileImage[index].swap(data);
    fromFile[index] = true;
    return qwj::Outcome::Ok();
}

wxString CUpgradeDataVXP2::GetVersion() const
{
    // Any one file makes the version Unknown, even if the other three images are still embedded.
    for (bool file : fromFile)
        if (file)
            return "Unknown";
    return kVxp2Version;
}

int CUpgradeDataVXP2::GetImageCount() const
{
    return 4;
}

uint32_t CUpgradeDataVXP2::GetImageSize(int index) const
{
    if (index < 0 || index > 3)
        return 0;
    // Mixed sets are allowed: each index reports its file's size or its embedded length on its
    // own.
    return fromFile[index] ? uint32_t(fileImage[index].size()) : kVxp2Lengths[index];
}

const void* CUpgradeDataVXP2::GetImageData(int index) const
{
    if (index < 0 || index > 3)
        return nullptr;
    if (fromFile[index])
        return fileImage[index].empty() ? nullptr : fileImage[index].data();
    return EmbeddedData(kVxp2Blocks[index]);
}

wxString CUpgradeDataVXP2::GetVersionsHtml()
{
    return VersionCell(kVxp2Version);
}
