// A text file held in memory as lines. A byte order mark selects UTF-8,
// UTF-16 or UTF-32; without one every byte is a character. CR LF, LF and CR
// end lines. The image formats are ASCII, so any non-ASCII character becomes
// the single byte 0x80, which no reader accepts as a digit.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CTextFile
{
public:
    // Reads the whole file. A file that cannot be opened is reported by
    // wxWidgets at error level; error receives the reason in any case.
    bool Open(const wxString& fileName, wxString* error = nullptr);
    // The same from bytes already in memory (tests and fuzzing).
    bool SetContent(const void* data, size_t size, wxString* error = nullptr);

    const wxString& GetName() const { return name; }
    size_t GetLineCount() const { return lines.size(); }
    std::string_view GetLine(size_t i) const { return {text.data() + lines[i].first, lines[i].second}; }

private:
    bool Decode(std::string&& bytes, wxString* error);

    wxString name;
    std::string text;
    std::vector<std::pair<size_t, size_t>> lines; // offset and length in text
};

// Reads a file whole as raw bytes.
bool ReadRawFile(const wxString& fileName, std::vector<uint8_t>& data, wxString* error = nullptr);
