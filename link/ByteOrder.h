// Multi-byte numbers on the unit's byte protocols are big-endian (most
// significant byte first): the host, the virtual unit and the tests all pack
// and unpack them here.
#pragma once

#include <cstdint>

namespace qwj {

inline void PutBE16(uint8_t* out, uint16_t v)
{
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
}

inline void PutBE24(uint8_t* out, uint32_t v)
{
    out[0] = static_cast<uint8_t>(v >> 16);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v);
}

inline void PutBE32(uint8_t* out, uint32_t v)
{
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
}

inline uint16_t GetBE16(const uint8_t* in)
{
    return static_cast<uint16_t>(in[0] << 8 | in[1]);
}

inline uint32_t GetBE24(const uint8_t* in)
{
    return uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
}

inline uint32_t GetBE32(const uint8_t* in)
{
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
}

} // namespace qwj
