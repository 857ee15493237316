// The build-time tool behind the embedded blocks: real files are checked and
// taken, stand-ins are the same on every run.
#include "Fixtures.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The result of one run of the tool: the exit status as pclose returns it, or -1 if popen itself
// failed, and everything the tool printed.
struct ToolRun
{
    int status;
    std::string output;
};

ToolRun BlockGen(const std::string& arguments)
{
    ToolRun run{-1, ""};
    // The standard error stream is redirected into the pipe, so error messages land in output
    // together with normal text.
    FILE* pipe = popen((std::string(QWJ_BLOCKGEN) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    run.status = pclose(pipe);
    return run;
}

std::string Contents(const wxString& path)
{
    std::ifstream in(path.ToStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The real file holds 2320 bytes but 2321 are declared. The tool must exit non-zero, name the file
// and both lengths in its message, and leave no output file.
TEST(BlockGen, RealFileOfTheWrongLengthFails)
{
    TempDir dir;
    const std::string real = dir.Write("loader_dsp.bin", std::string(2320, 'x'));
    const std::string out = dir.File("out.bin");
    const ToolRun run = BlockGen("loader_dsp.bin - 2321 byte " + out + " " + real);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(real), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("2320"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("2321"), std::string::npos) << run.output;
    EXPECT_FALSE(wxFileExists(out));
}

// A word file is read as big-endian 32-bit words and written in host order. So the bytes 12 34 56
// 78 read back through memcpy as 0x12345678 on any host.
TEST(BlockGen, RealWordFileIsStoredInHostOrder)
{
    TempDir dir;
    const std::string real = dir.Write("w.bin", std::string("\x12\x34\x56\x78\x00\x00\x00\x01", 8));
    const wxString out = dir.File("out.bin");
    ASSERT_EQ(BlockGen("w.bin v1 2 word " + out.ToStdString() + " " + real).status, 0);
    const std::string bytes = Contents(out);
    ASSERT_EQ(bytes.size(), 8u);
    uint32_t words[2];
    std::memcpy(words, bytes.data(), 8);
    EXPECT_EQ(words[0], 0x12345678u);
    EXPECT_EQ(words[1], 1u);
}

TEST(BlockGen, StandInsAreDeterministicAndNamed)
{
    TempDir dir;
    const wxString a = dir.File("a.bin"), b = dir.File("b.bin"), c = dir.File("c.bin");
    ASSERT_EQ(BlockGen("uart.bin v1.05 3792 byte " + a.ToStdString()).status, 0);
    ASSERT_EQ(BlockGen("uart.bin v1.05 3792 byte " + b.ToStdString()).status, 0);
    ASSERT_EQ(BlockGen("uart2.bin v1.05 3792 byte " + c.ToStdString()).status, 0);
    const std::string first = Contents(a);
    ASSERT_EQ(first.size(), 3792u);
    EXPECT_EQ(first.rfind("QWJ2-STANDIN uart.bin v1.05\n", 0), 0u);
    EXPECT_EQ(first, Contents(b));
    EXPECT_NE(first.substr(40), Contents(c).substr(40)) << "the seed follows the name";
}
