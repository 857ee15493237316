// The text of image files as the readers take them: Intel HEX and S-record
// lines with their checksums, for tests and benchmarks that write their own.
#pragma once

#include "link/ByteOrder.h"

#include <cstdint>
#include <string>
#include <vector>

// Two upper-case digits per byte.
inline std::string HexText(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// One Intel HEX record line (":" count, address, type, data, checksum), upper
// case, without a line end.
inline std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {uint8_t(data.size()), 0, 0, type};
    qwj::PutBE16(&bytes[1], address);
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(uint8_t(-sum));
    return ":" + HexText(bytes);
}

// One S-record line of that type ('0' to '9'), its address as wide as the
// type has it (S2 and S8: three bytes, S3 and S7: four, the others two),
// without a line end.
inline std::string SRecord(char type, uint32_t address, const std::vector<uint8_t>& data)
{
    const size_t width = type == '2' || type == '8' ? 3 : type == '3' || type == '7' ? 4 : 2;
    std::vector<uint8_t> bytes(1 + width);
    bytes[0] = uint8_t(width + data.size() + 1);
    if (width == 2)
        qwj::PutBE16(&bytes[1], uint16_t(address));
    else if (width == 3)
        qwj::PutBE24(&bytes[1], address);
    else
        qwj::PutBE32(&bytes[1], address);
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(uint8_t(~sum));
    return std::string("S") + type + HexText(bytes);
}

// One S2 record line with a 24-bit address.
inline std::string S2Record(uint32_t address, const std::vector<uint8_t>& data)
{
    return SRecord('2', address, data);
}

// The records that end a whole file: the Intel HEX end-of-file record and
// an S8 termination (the one that goes with S2 records). The readers refuse
// a file without one as cut short.
inline std::string HexEnd()
{
    return HexRecord(1, 0, {});
}

inline std::string SRecordEnd()
{
    return SRecord('8', 0, {});
}

// Lines joined with the line end, with a final line end.
inline std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n")
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}
