#include "link/Crc32.h"

#include <zlib.h>

// zlib's table-driven CRC-32 is the same IEEE 802.3 CRC, many times faster
// than a plain byte-wise table loop. bench/link checks that this wrapper
// gives zlib's value and times the two side by side.
uint32_t crc32Update(uint32_t crc, const void* data, size_t length)
{
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

uint32_t crc32(const void* data, size_t length)
{
    return crc32Update(0, data, length);
}
