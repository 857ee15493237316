// Cuts a fuzz input into texts. The first byte picks how bytes become
// characters: even = one byte per character (Latin-1), odd = two bytes per
// character (little-endian UTF-16 units, so any BMP character can appear,
// including the U+FF00 + byte form in which the port hands over bytes above
// 127). Texts are separated by a NUL character.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

class FuzzText
{
public:
    FuzzText(const uint8_t* data, size_t size) : data(data), size(size), wide(size > 0 && (data[0] & 1))
    {
        if (size > 0)
            pos = 1;
    }

    // The next text; empty once the input is used up.
    wxString Next()
    {
        wxString text;
        const size_t step = wide ? 2 : 1;
        while (pos + step <= size)
        {
            const unsigned c = wide ? data[pos] | (unsigned(data[pos + 1]) << 8) : data[pos];
            pos += step;
            if (c == 0)
                break;
            text += wxUniChar(c);
        }
        return text;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool wide;
};
