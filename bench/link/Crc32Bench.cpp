// crc32 throughput over an image-sized buffer (7 MiB, about the largest
// module image), next to zlib's crc32 in the same run; the last line gives
// the ratio of the two.
#include "link/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const size_t kBufferSize = 7u << 20;

const std::vector<uint8_t>& Buffer()
{
    static const std::vector<uint8_t> buffer = [] {
        std::vector<uint8_t> bytes(kBufferSize);
        std::mt19937 random(12345);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        return bytes;
    }();
    return buffer;
}

uint32_t Ours(const std::vector<uint8_t>& data)
{
    return crc32(data.data(), data.size());
}

uint32_t Zlib(const std::vector<uint8_t>& data)
{
    // zlib takes at most a uInt per call; 7 MiB fits.
    return uint32_t(::crc32(::crc32(0L, Z_NULL, 0), data.data(), uInt(data.size())));
}

template <uint32_t (*Crc)(const std::vector<uint8_t>&)>
void BM_Crc32(benchmark::State& state)
{
    const std::vector<uint8_t>& data = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

BENCHMARK_TEMPLATE(BM_Crc32, Ours)->Name("crc32/ours/7MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Crc32, Zlib)->Name("crc32/zlib/7MiB")->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each run's throughput for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, as the library's own reporter does.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && rate != run.counters.end())
                throughput[run.benchmark_name()] = rate->second.value;
        }
    }

    std::map<std::string, double> throughput;
};

} // namespace

int main(int argc, char** argv)
{
    // Both must agree before their speeds mean anything.
    if (Ours(Buffer()) != Zlib(Buffer()))
    {
        std::fprintf(stderr, "crc32 differs from zlib's: %08X against %08X\n", unsigned(Ours(Buffer())),
                     unsigned(Zlib(Buffer())));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ours = reporter.throughput.find("crc32/ours/7MiB");
    const auto zlib = reporter.throughput.find("crc32/zlib/7MiB");
    if (ours != reporter.throughput.end() && zlib != reporter.throughput.end())
    {
        const double mib = 1024.0 * 1024.0;
        std::printf("crc32 over 7 MiB: ours %.1f MiB/s, zlib %.1f MiB/s, ours/zlib = %.3f\n", ours->second / mib,
                    zlib->second / mib, ours->second / zlib->second);
    }
    return 0;
}
