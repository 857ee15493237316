// Build-time tool: writes one embedded firmware block into the build folder.
// With a real file it checks the length and copies it (word blocks are given
// most significant byte first and stored in host order); without one it
// writes the deterministic stand-in described in firmware/README.md.
//
//   qwj_blockgen <name> <version> <count> <byte|word> <output> [<real file>]

#include "link/ByteOrder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint64_t Fnv1a64(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text)
    {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

struct SplitMix64
{
    uint64_t state;
    uint64_t Next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
};

std::vector<uint8_t> StandInBytes(const std::string& header, const std::string& name, size_t length)
{
    std::vector<uint8_t> data(header.begin(), header.end());
    data.resize(std::min(data.size(), length));
    SplitMix64 random{Fnv1a64(name)};
    while (data.size() < length)
    {
        uint64_t value = random.Next();
        for (int i = 0; i < 8 && data.size() < length; ++i, value >>= 8)
            data.push_back(static_cast<uint8_t>(value));
    }
    return data;
}

// Header packed four characters to a word, first character most significant,
// padded with zero bytes; the words are stored in host order.
std::vector<uint32_t> StandInWords(const std::string& header, const std::string& name, size_t count)
{
    std::vector<uint32_t> words;
    for (size_t i = 0; i < header.size() && words.size() < count; i += 4)
    {
        uint8_t bytes[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < 4 && i + k < header.size(); ++k)
            bytes[k] = static_cast<uint8_t>(header[i + k]);
        words.push_back(qwj::GetBE32(bytes));
    }
    SplitMix64 random{Fnv1a64(name)};
    while (words.size() < count)
        words.push_back(static_cast<uint32_t>(random.Next() >> 32));
    return words;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWhole(const std::string& path, const void* data, size_t length)
{
    // Written under a temporary name first, so a failed run leaves no block
    // that a later build would take for finished.
    const std::string temp = path + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = std::fwrite(data, 1, length, out) == length;
    if (std::fclose(out) != 0 || !ok)
    {
        std::remove(temp.c_str());
        return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7)
    {
        std::fprintf(stderr, "usage: %s <name> <version> <count> <byte|word> <output> [<real file>]\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const std::string version = argv[2];
    const size_t count = std::strtoul(argv[3], nullptr, 10);
    const bool words = std::strcmp(argv[4], "word") == 0;
    const std::string output = argv[5];
    const size_t length = count * (words ? 4 : 1);

    std::vector<uint8_t> data;
    if (argc == 7)
    {
        const std::string real = argv[6];
        if (!ReadWhole(real, data))
        {
            std::fprintf(stderr, "error: firmware block %s: cannot read %s: %s\n", name.c_str(), real.c_str(),
                         std::strerror(errno));
            return 1;
        }
        if (data.size() != length)
        {
            std::fprintf(stderr, "error: firmware block %s: %s is %zu bytes long, but the block must be %zu bytes%s\n",
                         name.c_str(), real.c_str(), data.size(), length,
                         words ? " (32-bit words, most significant byte first)" : "");
            return 1;
        }
        if (words)
        {
            std::vector<uint32_t> host(count);
            for (size_t i = 0; i < count; ++i)
                host[i] = qwj::GetBE32(&data[4 * i]);
            std::memcpy(data.data(), host.data(), length);
        }
    }
    else
    {
        const std::string header = "QWJ2-STANDIN " + name + " " + version + "\n";
        if (words)
        {
            const std::vector<uint32_t> host = StandInWords(header, name, count);
            data.resize(length);
            std::memcpy(data.data(), host.data(), length);
        }
        else
            data = StandInBytes(header, name, length);
    }

    if (!WriteWhole(output, data.data(), data.size()))
    {
        std::fprintf(stderr, "error: firmware block %s: cannot write %s: %s\n", name.c_str(), output.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
