/*
 * Builds test buffers: a byte ramp that wraps modulo 256, a lower-cased copy of a string, and a
 * blank image as long as all the ranges together, filled with 0xFF.
 */
#include "Fixtures.h"

#include <cctype>

std::vector<uint8_t> Ramp(size_t count, uint8_t first)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(first + i);
    return bytes;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<uint8_t> Blank(const std::vector<MemoryRange>& ranges)
{
    size_t size = 0;
    for (const MemoryRange& range : ranges)
        size += range.length;
    return std::vector<uint8_t>(size, 0xFF);
}
