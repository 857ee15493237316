// Hexadecimal digits as the unit, the image files and the settings write
// them: 0-9, A-F, a-f, nothing else (no sign, no blanks, no "0x").
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qwj {

// The digit's value, or -1 for any other character code.
inline int HexValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

// Exactly 2 * count digits into count bytes, first byte first. False (out
// untouched) for any other length or character.
inline bool ParseHexBytes(const std::string& text, uint8_t* out, size_t count)
{
    if (text.length() != 2 * count)
        return false;
    uint8_t parsed[64];
    if (count > sizeof parsed)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        const int high = HexValue(static_cast<unsigned char>(text[2 * i]));
        const int low = HexValue(static_cast<unsigned char>(text[2 * i + 1]));
        if (high < 0 || low < 0)
            return false;
        parsed[i] = static_cast<uint8_t>(high << 4 | low);
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = parsed[i];
    return true;
}

inline bool ParseHexBytes(const wxString& text, uint8_t* out, size_t count)
{
    return text.IsAscii() && ParseHexBytes(text.ToStdString(), out, count);
}

} // namespace qwj
