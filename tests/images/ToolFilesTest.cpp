// Image files as people make them: srec_cat and objcopy turn a binary into
// S-records or Intel HEX here, in the test run, and every module that takes
// such files reads them back byte for byte. The same files cut at a line end,
// or with a data line lost, are refused with their reason.
#include "TempDir.h"

#include "images/UpgradeData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tools are part of the set-up: a missing one fails the test.
bool RunTool(const std::string& command)
{
    const int status = std::system((command + " 2>&1").c_str());
    return status == 0;
}

std::vector<uint8_t> Payload(size_t length, uint32_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes)
    {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 24);
    }
    // The KD570's image ends at its last byte that is not 0xFF.
    bytes.back() = 0x5A;
    return bytes;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

bool IsDataRecord(const std::string& line)
{
    return line.size() > 2 && line[0] == 'S' && (line[1] == '1' || line[1] == '2' || line[1] == '3');
}

struct Module
{
    const char* name;
    std::function<std::unique_ptr<CUpgradeData>()> make;
    bool intelHex;
    uint32_t address;  // where the binary goes on the device
    size_t length;     // of the binary
    size_t imageStart; // where the binary starts in the image the module sends
    size_t imageSize;
};

const Module kModules[] = {
    // The upper of the main controller's two ranges; the lower stays blank.
    {"-mcu", [] { return std::make_unique<CUpgradeDataMCU>(); }, false, 0xE0000, 131072, 2048, 133120},
    // 3 MiB is 98,304 records of 32 bytes: srec_cat counts them in an S6.
    {"-hx904l", [] { return std::make_unique<CUpgradeDataHX904L>(); }, false, 0x100000, 3 << 20, 0, 7340032},
    {"-kd560-mcu", [] { return std::make_unique<CUpgradeDataVXP1>(); }, false, 0xE8000, 90112, 0, 90112},
    {"-uart", [] { return std::make_unique<CUpgradeDataUART>(); }, true, 0, 4096, 0, 4096},
    {"-kd570", [] { return std::make_unique<CUpgradeDataKD570>(); }, true, 0x1D001000, 126976, 0, 126976},
};

struct Tool
{
    const char* name;
    // The command that turns in into out for a binary at address.
    std::function<std::string(const Module&, const std::string& in, const std::string& out)> command;
    bool counts; // ends S-records with a count of the data records
};

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

const Tool kTools[] = {
    {"srec_cat",
     [](const Module& m, const std::string& in, const std::string& out) {
         return "srec_cat " + in + " -binary -offset " + Hex(m.address) + " -o " + out +
                (m.intelHex ? " -Intel" : " -Motorola -Address_Length=3");
     },
     true},
    {"srec_cat with a start address",
     [](const Module& m, const std::string& in, const std::string& out) {
         return "srec_cat " + in + " -binary -offset " + Hex(m.address) + " -o " + out +
                (m.intelHex ? " -Intel" : " -Motorola -Address_Length=3") +
                " -execution-start-address=" + Hex(m.address);
     },
     true},
    {"objcopy",
     [](const Module& m, const std::string& in, const std::string& out) {
         return "objcopy -I binary -O " + std::string(m.intelHex ? "ihex" : "srec") + " --change-addresses " +
                Hex(m.address) + " " + in + " " + out;
     },
     false},
};

} // namespace

TEST(ToolFiles, ReadByteForByteOrRefusedWhenCutOrShort)
{
    TempDir dir;
    uint32_t seed = 1;
    for (const Module& m : kModules)
        for (const Tool& tool : kTools)
        {
            SCOPED_TRACE(std::string(m.name) + ", " + tool.name);
            const std::vector<uint8_t> payload = Payload(m.length, seed++);
            const std::string bin = dir.Write("image.bin", std::string(payload.begin(), payload.end()));
            const std::string name = m.intelHex ? "image.hex" : "image.s28";
            const std::string file = dir.File(name);
            const std::string command = tool.command(m, bin, file);
            ASSERT_TRUE(RunTool(command)) << command;

            std::vector<uint8_t> want(m.imageSize, 0xFF);
            std::copy(payload.begin(), payload.end(), want.begin() + long(m.imageStart));
            const std::unique_ptr<CUpgradeData> data = m.make();
            const qwj::Outcome read = data->Load(file, 0);
            ASSERT_TRUE(read) << read.Reason();
            ASSERT_EQ(m.imageSize, data->GetImageSize(0));
            const auto* image = static_cast<const uint8_t*>(data->GetImageData(0));
            ASSERT_TRUE(image);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), image)) << "the image read differs from the binary";

            struct Bad
            {
                const char* what;
                std::vector<std::string> lines;
                std::string reason;
            };
            const std::vector<std::string> lines = SplitLines(dir.Read(name));
            ASSERT_GT(lines.size(), 4u);
            const size_t middle = lines.size() / 2;
            std::vector<Bad> bad = {
                {"cut at a line end",
                 {lines.begin(), lines.begin() + long(middle)},
                 file + (m.intelHex ? " has no end-of-file record"
                                    : " has no termination record (S7, S8 or S9) and no count record")},
            };
            // A data line lost: only a count tells.
            if (!m.intelHex && tool.counts)
            {
                size_t records = 0;
                for (const std::string& line : lines)
                    records += IsDataRecord(line) ? 1 : 0;
                ASSERT_TRUE(IsDataRecord(lines[middle]));
                Bad lost{"a data line lost", lines,
                         file + " counts " + std::to_string(records) + " data records, the file holds " +
                             std::to_string(records - 1) + ": the file is incomplete"};
                lost.lines.erase(lost.lines.begin() + long(middle));
                bad.push_back(lost);
            }
            for (const Bad& b : bad)
            {
                SCOPED_TRACE(b.what);
                dir.Write(name, JoinLines(b.lines));
                const qwj::Outcome refused = m.make()->Load(file, 0);
                EXPECT_FALSE(refused);
                EXPECT_NE(std::string::npos, refused.Reason().utf8_string().find(b.reason)) << refused.Reason();
            }
        }
}
