// Readers of image files named on the command line. The HEX and S-record
// readers write into a buffer the caller has sized to the sum of the range
// lengths and filled with 0xFF; every record must fall wholly inside one
// range, so nothing is ever written outside the buffer. One bad line fails
// the whole file, and so does a file that places no byte at all (no data
// record, no word) and a HEX or S-record file without its end record, which
// was cut short: HEX needs its end-of-file record; S-records need a
// termination (S7, S8, S9) or a count (S5, S6) of the data records (S1, S2,
// S3) before it, and a count that disagrees refuses the file too. Lines
// after an end record are read and tested all the same. Nothing is logged; the outcome
// carries the reason.
#pragma once

#include "images/TextFile.h"
#include "images/UpgradeData.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Pairs of upper-case hexadecimal digits to bytes, the first digit of a pair
// giving the high four bits. Returns the number of bytes, or 0 for an empty
// or odd-length text, a text longer than the capacity or any other character.
size_t DecodeHexPairs(const wxString& text, uint8_t* out, size_t capacity);

qwj::Outcome ReadIntelHex(const wxString& fileName, uint8_t* image, const MemoryRange* ranges, size_t rangeCount);
qwj::Outcome ReadSRecords(const wxString& fileName, uint8_t* image, const MemoryRange* ranges, size_t rangeCount);
// The DSP word list: a header line, then one number per data line before the
// first comma (a negative one as its 32-bit two's complement). Lines without
// a comma and "//" comments are passed over.
qwj::Outcome ReadDspWordList(const wxString& fileName, std::vector<uint32_t>& words);

// The same readers over a text already in memory.
qwj::Outcome ParseIntelHex(const CTextFile& text, uint8_t* image, const MemoryRange* ranges, size_t rangeCount);
qwj::Outcome ParseSRecords(const CTextFile& text, uint8_t* image, const MemoryRange* ranges, size_t rangeCount);
qwj::Outcome ParseDspWordList(const CTextFile& text, std::vector<uint32_t>& words);
