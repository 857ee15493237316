/*
 * Gives the image classes three things: the bytes of a named embedded block, a record-file load
 * that fills a fresh 0xFF buffer and only then swaps it into the target, and small pieces of
 * message and versions-page text.
 */
#include "images/ImageLoad.h"

#include "firmware/EmbeddedBlocks.h"
#include "images/Readers.h"

#include <wx/intl.h>

const uint8_t* EmbeddedData(const char* blockName)
{
    const EmbeddedBlock* block = FindEmbeddedBlock(blockName);
    return block ? block->data : nullptr;
}

qwj::Outcome LoadRecordImage(RecordFormat format, const wxString& fileName, size_t size, const MemoryRange* ranges,
                             size_t rangeCount, std::vector<uint8_t>& target)
{
    std::vector<uint8_t> buffer(size, 0xFF);
    qwj::Outcome read = format == RecordFormat::IntelHex ? ReadIntelHex(fileName, buffer.data(), ranges, rangeCount)
                                                         : ReadSRecords(fileName, buffer.data(), ranges, rangeCount);
    // The swap hands the buffer's storage to target without a copy, and the old contents are freed
    // on return.
    if (read)
        target.swap(buffer);
    return read;
}

bool IsNullName(const wxString& fileName)
{
    return fileName.Lower() == "null";
}

wxString BadIndexText(int index)
{
    return wxString::Format(_("image %d does not exist for this module"), index);
}

wxString VersionCell(const char* version)
{
    return wxString("<td>") + version + "</td>";
}
