// A text file held in memory as lines. A byte order mark selects UTF-8,
// UTF-16 or UTF-32; without one every byte is a character. CR LF, LF and CR
// end lines. The image formats are ASCII, so any non-ASCII character becomes
// the single byte 0x80, which no reader accepts as a digit.
#pragma once

#include "link/Outcome.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The longest file taken as a firmware image where the module fixes no
// length: over ten times the largest image the program carries (the DX740's
// 2.8 MB), with room for the HX904L's 8 MiB flash written as S-records
// (about 23 MiB with 16 bytes a record).
constexpr uint64_t kMaxImageFileBytes = uint64_t(32) << 20;

class CTextFile
{
public:
    // Reads the whole file, which must be a regular file of at most maxBytes
    // (checked before anything is read). A file that cannot be opened is
    // reported by wxWidgets at error level; the outcome carries the reason in
    // any case.
    qwj::Outcome Open(const wxString& fileName, uint64_t maxBytes = kMaxImageFileBytes);
    // The same from bytes already in memory (tests and fuzzing).
    qwj::Outcome SetContent(const void* data, size_t size);

    const wxString& GetName() const { return name; }
    size_t GetLineCount() const { return lines.size(); }
    std::string_view GetLine(size_t i) const { return {text.data() + lines[i].first, lines[i].second}; }

private:
    qwj::Outcome Decode(std::string&& bytes);

    wxString name;
    std::string text;
    // Offset and length in text; 32 bits each, as no file over 4 GiB is read,
    // so a file of nothing but line ends costs eight bytes a line.
    std::vector<std::pair<uint32_t, uint32_t>> lines;
};

// Reads a file whole as raw bytes, on the same terms as CTextFile::Open; a
// file without a byte is refused too.
qwj::Outcome ReadRawFile(const wxString& fileName, std::vector<uint8_t>& data, uint64_t maxBytes = kMaxImageFileBytes);
