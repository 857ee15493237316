// Reading big image files: a full 8 MiB HX904L flash written as S2 records
// and a KD570 MCU image written as Intel HEX, each loaded by its image class
// and converted to the same binary by srec_cat, in the same run. Prints both
// times and their ratio at the end.
//
// srec_cat is a separate process that also writes its output file; the
// loads here build the image in memory. Both produce the same bytes, which
// the benchmark checks before it times anything.

#include "ImageFiles.h"
#include "TempDir.h"

#include "images/UpgradeData.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFlash = 8388608;
constexpr uint32_t kKd570Buffer = 143360;

struct Files
{
    TempDir folder;
    std::string dir = folder.path.string();
    std::string srec = folder.File("hx904l.s28"), hex = folder.File("kd570.hex");
    std::vector<uint8_t> flash, kd570; // what the files hold, laid out as the loads lay them out

    Files()
    {
        std::mt19937 random(5);

        // The whole flash, 32 data bytes per S2 record, with header and end.
        flash.resize(kFlash);
        for (uint8_t& b : flash)
            b = uint8_t(random());
        std::ofstream s(srec, std::ios::binary);
        const std::string name = "hx904l.s28";
        s << SRecord('0', 0, std::vector<uint8_t>(name.begin(), name.end())) << "\r\n";
        for (uint32_t a = 0; a < kFlash; a += 32)
            s << S2Record(a, std::vector<uint8_t>(&flash[a], &flash[a] + 32)) << "\r\n";
        s << SRecord('8', 0, {}) << "\r\n";

        // The KD570 MCU: its flash, boot flash and configuration ranges, 16
        // bytes per record, each range behind its extended linear address.
        const struct
        {
            uint32_t start, length, offset;
        } ranges[] = {{0x1D001000, 126976, 0}, {0x1D000000, 4096, 126976}, {0x1FC00000, 12288, 131072}};
        kd570.resize(kKd570Buffer);
        for (uint8_t& b : kd570)
            b = uint8_t(random());
        std::ofstream h(hex, std::ios::binary);
        uint32_t base = 0xFFFFFFFF;
        for (const auto& r : ranges)
            for (uint32_t i = 0; i < r.length; i += 16)
            {
                const uint32_t address = r.start + i;
                if ((address >> 16) != base)
                {
                    base = address >> 16;
                    uint8_t upper[2];
                    qwj::PutBE16(upper, uint16_t(base));
                    h << HexRecord(4, 0, {upper[0], upper[1]}) << "\r\n";
                }
                const uint8_t* data = &kd570[r.offset + i];
                h << HexRecord(0, uint16_t(address), std::vector<uint8_t>(data, data + 16)) << "\r\n";
            }
        h << HexRecord(1, 0, {}) << "\r\n";
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

std::string SrecCatHx904l()
{
    const Files& f = TheFiles();
    return "srec_cat " + f.srec + " -Motorola -fill 0xFF 0 0x800000 -o " + f.dir + "/hx904l.bin -Binary";
}

// The same three ranges laid end to end, as the KD570 load does.
std::string SrecCatKd570()
{
    const Files& f = TheFiles();
    const std::string in = " " + f.hex + " -Intel";
    return "srec_cat -disable-sequence-warnings '('" + in + " -crop 0x1D001000 0x1D020000 -offset -0x1D001000" + in +
           " -crop 0x1D000000 0x1D001000 -offset -0x1CFE1000" + in +
           " -crop 0x1FC00000 0x1FC03000 -offset -0x1FBE0000 ')' -fill 0xFF 0 143360 -o " + f.dir +
           "/kd570.bin -Binary";
}

std::vector<uint8_t> ReadBack(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool RunTool(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// Loads the file once to check it gives the bytes written (image i of the
// class against expected from offset on), then times fresh loads.
template <typename Image>
void TimeLoad(benchmark::State& state, const std::string& file, const std::vector<uint8_t>& expected, size_t offset,
              size_t bytes)
{
    {
        Image check;
        if (!check.Load(file, 0) || check.GetImageSize(0) > expected.size() - offset ||
            !std::equal(expected.begin() + offset, expected.begin() + offset + check.GetImageSize(0),
                        static_cast<const uint8_t*>(check.GetImageData(0))))
            return state.SkipWithError("the file did not load as written");
    }
    for (auto _ : state)
    {
        Image image;
        benchmark::DoNotOptimize(image.Load(file, 0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Checks srec_cat writes the same bytes, then times whole runs of it.
void TimeTool(benchmark::State& state, const std::string& command, const std::string& output,
              const std::vector<uint8_t>& expected)
{
    if (!RunTool(command) || ReadBack(output) != expected)
        return state.SkipWithError("srec_cat failed or wrote other bytes");
    for (auto _ : state)
        RunTool(command);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(expected.size()));
}

void BM_LoadHx904lSRecords(benchmark::State& state)
{
    const Files& f = TheFiles();
    TimeLoad<CUpgradeDataHX904L>(state, f.srec, f.flash, 1048576, kFlash);
}

void BM_SrecCatHx904l(benchmark::State& state)
{
    TimeTool(state, SrecCatHx904l(), TheFiles().dir + "/hx904l.bin", TheFiles().flash);
}

void BM_LoadKd570IntelHex(benchmark::State& state)
{
    const Files& f = TheFiles();
    TimeLoad<CUpgradeDataKD570>(state, f.hex, f.kd570, 0, kKd570Buffer);
}

void BM_SrecCatKd570(benchmark::State& state)
{
    TimeTool(state, SrecCatKd570(), TheFiles().dir + "/kd570.bin", TheFiles().kd570);
}

BENCHMARK(BM_LoadHx904lSRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SrecCatHx904l)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LoadKd570IntelHex)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SrecCatKd570)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps the mean real time of every run, to print the comparison at the end.
class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred)
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> milliseconds;
};

void Compare(const Collector& c, const char* what, const std::string& ours, const std::string& tool)
{
    const auto a = c.milliseconds.find(ours), b = c.milliseconds.find(tool);
    if (a == c.milliseconds.end() || b == c.milliseconds.end())
        return;
    std::printf("%s: load %.1f ms, srec_cat %.1f ms, srec_cat / load = %.2f\n", what, a->second, b->second,
                b->second / a->second);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\n");
    Compare(collector, "HX904L, 8 MiB as S2 records", "BM_LoadHx904lSRecords", "BM_SrecCatHx904l");
    Compare(collector, "KD570 MCU as Intel HEX", "BM_LoadKd570IntelHex", "BM_SrecCatKd570");
    benchmark::Shutdown();
    return 0;
}
