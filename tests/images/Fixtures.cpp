#include "Fixtures.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

TempDir::TempDir()
{
    char pattern[] = "/tmp/qwj-images-XXXXXX";
    const char* made = mkdtemp(pattern);
    dir = made ? made : "/tmp";
}

TempDir::~TempDir()
{
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
}

wxString TempDir::Path(const std::string& name) const
{
    return wxString(dir + "/" + name);
}

wxString TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return Path(name);
}

namespace
{
std::string Hex(const std::vector<uint8_t>& bytes)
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
} // namespace

std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(uint8_t(-sum));
    return ":" + Hex(bytes);
}

std::string S2Record(uint32_t address, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {uint8_t(data.size() + 4), uint8_t(address >> 16), uint8_t(address >> 8),
                                  uint8_t(address)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    bytes.push_back(uint8_t(~sum));
    return "S2" + Hex(bytes);
}

std::vector<uint8_t> Ramp(size_t count, uint8_t first)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(first + i);
    return bytes;
}

std::string Lines(const std::vector<std::string>& lines, const std::string& end)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<uint8_t> Blank(const std::vector<MemoryRange>& ranges)
{
    size_t size = 0;
    for (const MemoryRange& range : ranges)
        size += range.length;
    return std::vector<uint8_t>(size, 0xFF);
}
