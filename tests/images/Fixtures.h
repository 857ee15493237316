// Small image files written by the tests into a private temporary folder.
#pragma once

#include "images/UpgradeData.h"

#include <wx/filename.h>
#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class TempDir
{
public:
    TempDir();
    ~TempDir();
    // Writes the bytes as they are and returns the file's path.
    wxString Write(const std::string& name, const std::string& bytes) const;
    wxString Path(const std::string& name) const;

private:
    std::string dir;
};

// One Intel HEX record line (":" count, address, type, data, checksum), upper case.
std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data);
// One S2 record line with a 24-bit address.
std::string S2Record(uint32_t address, const std::vector<uint8_t>& data);
// Bytes first, first + 1, ... (mod 256).
std::vector<uint8_t> Ramp(size_t count, uint8_t first = 0);
// Lines joined with the line end, with a final line end.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n");
std::string Lower(std::string text);

// A buffer of the ranges' total length filled with 0xFF.
std::vector<uint8_t> Blank(const std::vector<MemoryRange>& ranges);
