/*
 * Binds each of four upgrade classes to one fixed layout and lets a file named by the user replace
 * its embedded image. Load takes only index 0. When the layout has ranges, it reads Intel HEX or
 * S-records into a buffer sized to those ranges; otherwise it reads a raw binary of exactly the
 * embedded length. Once fileBuffer holds a file, the accessors serve it instead of the embedded
 * block.
 */
#include "images/ImageLoad.h"
#include "images/TextFile.h"
#include "images/UpgradeData.h"

#include <wx/intl.h>

#include <iterator>

namespace {

const CSingleImageData::Layout kHx904 = {"hx904.bin", "v1.02", 524288, nullptr, 0, false, 524288, 0};

// The file covers the whole flash; the image is device addresses 0x100000-0x7FFFFF.
constexpr MemoryRange kHx904lRanges[] = {{0, 8388608}};
// A single range starting at address 0 puts device address N at buffer offset N. The image
// therefore starts 1048576 bytes (0x100000) in, and its 7340032 bytes run to the end of the 8 MiB
// buffer.
const CSingleImageData::Layout kHx904l = {"hx904l.bin", "v1.13", 7340032, kHx904lRanges, std::size(kHx904lRanges),
                                          false,        7340032, 1048576};

// The image is device addresses 0xE8000-0xFDFFF of the 96 KiB read.
constexpr MemoryRange kVxp1Ranges[] = {{0xE8000, 98304}};
// Buffer offset 0 is device address 0xE8000, so the 90112-byte (0x16000) image ends at 0xFDFFF.
// The last 8192 bytes of the buffer are not part of it.
const CSingleImageData::Layout kVxp1 = {"vxp1.bin", "v1.06", 90112, kVxp1Ranges, std::size(kVxp1Ranges),
                                        false,      90112,   0};

// A file fills the processor's whole 4 KiB; the embedded image is shorter.
constexpr MemoryRange kUartRanges[] = {{0, 4096}};
const CSingleImageData::Layout kUart = {"uart.bin", "v1.05", 3792, kUartRanges, std::size(kUartRanges), true, 4096, 0};

size_t BufferSize(const CSingleImageData::Layout& layout)
{
    size_t size = 0;
    for (size_t k = 0; k < layout.rangeCount; ++k)
        size += layout.ranges[k].length;
    return size;
}

} // namespace

qwj::Outcome CSingleImageData::Load(const wxString& fileName, int index)
{
    if (index != 0)
        return qwj::Outcome::Failed(BadIndexText(index));
    if (layout->ranges)
        return LoadRecordImage(layout->intelHex ? RecordFormat::IntelHex : RecordFormat::SRecords, fileName,
                               BufferSize(*layout), layout->ranges, layout->rangeCount, fileBuffer);
    // Nothing longer than the image is even read.
    std::vector<uint8_t> data;
    // The exact length serves as the limit. A longer file is refused before it is read, and
    // ReadRawFile refuses an empty one, so only a short file reaches the test below.
    if (qwj::Outcome read = ReadRawFile(fileName, data, layout->embeddedLength); !read)
        return read;
    if (data.size() != layout->embeddedLength)
        return qwj::Outcome::Failed(wxString::Format(_("%s is %zu bytes long; this image must be exactly %u bytes"),
                                                     fileName, data.size(), unsigned(layout->embeddedLength)));
    fileBuffer.swap(data);
    return qwj::Outcome::Ok();
}

wxString CSingleImageData::GetVersion() const
{
    return fileBuffer.empty() ? layout->version : "Unknown";
}

int CSingleImageData::GetImageCount() const
{
    return 1;
}

uint32_t CSingleImageData::GetImageSize(int index) const
{
    if (index != 0)
        return 0;
    return fileBuffer.empty() ? layout->embeddedLength : layout->fileLength;
}

const void* CSingleImageData::GetImageData(int index) const
{
    if (index != 0)
        return nullptr;
    // The pointer is into fileBuffer, so it holds only until the next successful Load replaces
    // that buffer.
    return fileBuffer.empty() ? EmbeddedData(layout->block) : fileBuffer.data() + layout->fileOffset;
}

CUpgradeDataHX904::CUpgradeDataHX904() : CSingleImageData(kHx904) {}
CUpgradeDataHX904L::CUpgradeDataHX904L() : CSingleImageData(kHx904l) {}
CUpgradeDataVXP1::CUpgradeDataVXP1() : CSingleImageData(kVxp1) {}
CUpgradeDataUART::CUpgradeDataUART() : CSingleImageData(kUart) {}

wxString CUpgradeDataHX904::GetVersionsHtml()
{
    return VersionCell(kHx904.version);
}

wxString CUpgradeDataHX904L::GetVersionsHtml()
{
    return VersionCell(kHx904l.version);
}

wxString CUpgradeDataVXP1::GetVersionsHtml()
{
    return VersionCell(kVxp1.version);
}

wxString CUpgradeDataUART::GetVersionsHtml()
{
    return wxString("<table border=\"1\"><tr><td><b>UART Version</b></td></tr><tr><td>") + kUart.version +
           "</td></tr></table>";
}
