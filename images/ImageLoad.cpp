#include "images/ImageLoad.h"

#include "images/EmbeddedBlocks.h"
#include "images/Readers.h"

#include <wx/intl.h>

bool CUpgradeData::Refuse(const wxString& reason)
{
    loadError = reason;
    return false;
}

const uint8_t* EmbeddedData(const char* blockName)
{
    const EmbeddedBlock* block = FindEmbeddedBlock(blockName);
    return block ? block->data : nullptr;
}

bool LoadRecordImage(RecordFormat format, const wxString& fileName, size_t size, const MemoryRange* ranges,
                     size_t rangeCount, std::vector<uint8_t>& target, wxString* error)
{
    std::vector<uint8_t> buffer(size, 0xFF);
    const bool ok = format == RecordFormat::IntelHex
                        ? ReadIntelHex(fileName, buffer.data(), ranges, rangeCount, error)
                        : ReadSRecords(fileName, buffer.data(), ranges, rangeCount, error);
    if (ok)
        target.swap(buffer);
    return ok;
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
