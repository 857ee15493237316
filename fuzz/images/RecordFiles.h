// Shared by the Intel HEX and S-record targets: the address range sets the
// program uses, picked by the first input byte, and a literal second reading
// of a record file that the real reader must agree with.
#pragma once

#include "FuzzCheck.h"
#include "images/Readers.h"
#include "images/TextFile.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace fuzz_records {

struct RangeSet
{
    std::vector<MemoryRange> ranges;
    size_t Size() const
    {
        size_t size = 0;
        for (const MemoryRange& r : ranges)
            size += r.length;
        return size;
    }
};

inline const RangeSet& PickRanges(uint8_t selector)
{
    static const RangeSet sets[] = {
        {{{0, 4096}}},                                                     // UART
        {{{0x1D001000, 126976}, {0x1D000000, 4096}, {0x1FC00000, 12288}}}, // KD570 MCU
        {{{0xF800, 2048}, {0xE0000, 131072}}},                             // main controller
        {{{0, 16}, {0xFFFFFF00, 0x200}}},                                  // a range across 4 GiB
    };
    return sets[selector % 4];
}

// Copies a record through the first range that holds it, refusing anything
// that passes 4 GiB.
inline bool ReferencePlace(std::vector<uint8_t>& image, const RangeSet& set, uint64_t address, const uint8_t* data,
                           uint64_t n)
{
    if (address + n > (uint64_t(1) << 32))
        return false;
    uint64_t offset = 0;
    for (const MemoryRange& r : set.ranges)
    {
        if (r.start <= address && address + n <= uint64_t(r.start) + r.length)
        {
            for (uint64_t i = 0; i < n; ++i)
                image.at(offset + address - r.start + i) = data[i];
            return true;
        }
        offset += r.length;
    }
    return false;
}

// A line as wxString, one character per byte, upper-cased as the format says.
inline wxString UpperLine(std::string_view line)
{
    wxString text;
    for (char c : line)
        text += wxUniChar(unsigned(static_cast<unsigned char>(c)));
    return text.Upper();
}

// The real reader and the reference over the same text must agree on the
// result and on every byte of the image.
template <typename Real, typename Reference>
void Compare(const uint8_t* data, size_t size, Real real, Reference reference)
{
    if (size == 0)
        return;
    const RangeSet& set = PickRanges(data[0]);
    CTextFile text;
    if (!text.SetContent(data + 1, size - 1))
        return;
    for (size_t i = 0; i < text.GetLineCount(); ++i)
        FUZZ_CHECK(text.GetLine(i).find_first_of("\r\n") == std::string_view::npos);

    // Exactly the ranges' size, so a write outside it is a sanitizer report.
    std::vector<uint8_t> image(set.Size(), 0xFF);
    std::vector<uint8_t> expected(set.Size(), 0xFF);
    const qwj::Outcome parsed = real(text, image.data(), set.ranges.data(), set.ranges.size());
    const bool ok = bool(parsed);
    FUZZ_CHECK(ok == reference(text, expected, set));
    FUZZ_CHECK(ok == parsed.Reason().empty());
    FUZZ_CHECK(image == expected);
}

} // namespace fuzz_records
