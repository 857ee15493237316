// Small image files written by the tests into a private temporary folder.
#pragma once

#include "ImageFiles.h"
#include "TempDir.h"

#include "images/UpgradeData.h"

#include <cstdint>
#include <string>
#include <vector>

// Bytes first, first + 1, ... (mod 256).
std::vector<uint8_t> Ramp(size_t count, uint8_t first = 0);
std::string Lower(std::string text);

// A buffer of the ranges' total length filled with 0xFF.
std::vector<uint8_t> Blank(const std::vector<MemoryRange>& ranges);
