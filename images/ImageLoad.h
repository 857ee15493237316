// Helpers the image classes share: embedded blocks and file loads.
#pragma once

#include "images/UpgradeData.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The block's bytes; null when the build lacks it (the tests make sure it never does).
const uint8_t* EmbeddedData(const char* blockName);

enum class RecordFormat
{
    IntelHex,
    SRecords
};

// Reads a record file into a fresh buffer of size bytes filled with 0xFF,
// through the ranges. The buffer replaces target only when every line was
// accepted, so a refused file never leaves half an image behind.
qwj::Outcome LoadRecordImage(RecordFormat format, const wxString& fileName, size_t size, const MemoryRange* ranges,
                             size_t rangeCount, std::vector<uint8_t>& target);

// "null" in any letter case stands for "no image" on the command line.
bool IsNullName(const wxString& fileName);

wxString BadIndexText(int index);

// A versions-page table cell: "<td>", the version, "</td>".
wxString VersionCell(const char* version);
