#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 of IEEE 802.3 (reflected 0xEDB88320, init and final xor 0xFFFFFFFF).
// crc32("123456789") == 0xCBF43926.
uint32_t crc32(const void* data, size_t length);
// Continues a running CRC: crc32Update(crc32Update(0, a), b) == crc32(a+b).
uint32_t crc32Update(uint32_t crc, const void* data, size_t length);
