// The search for the unit with 1 and with 8 candidate ports (seven silent
// pseudo-terminals, the virtual unit on the last), at the protocol's real
// pauses, up to the power-on wait: probing, then the three identity queries
// sent before "Main.Power=On". All candidates are probed together, so eight
// should take no longer than one; the last line gives the ratio.
//
// And the search with another device on the first port that streams bytes
// without line ends (what auto-detection meets on real machines): it must
// end as the silent one does, and the memory it takes must stay under a
// ceiling while the bytes keep coming.
#include "TempDir.h"

#include "core/UpgradeSetup.h"
#include "core/UpgradeStep.h"
#include "unit/Pty.h"
#include "core/PortList.h"
#include "core/UnitDetection.h"
#include "unit/VirtualUnit.h"

#include <benchmark/benchmark.h>

#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

class BareStep : public CUpgradeStep
{
public:
    wxWindow* CreatePanel(wxWindow*) override { return nullptr; }
};

// Everything up to the power-on wait; false when the unit was not found.
bool DetectUpToPowerOn(const std::vector<std::string>& candidates)
{
    CUpgradeSetup setup;
    setup.portSource = [&candidates](wxArrayString& list) {
        for (const std::string& c : candidates)
            list.Add(c);
    };
    BareStep step;
    step.setup = &setup;
    CUnitDetection detection(step);
    if (!detection.ProbePorts())
        return false;
    for (const char* key : {"Video.Config", "Main.Build", "Main.Serial"})
        if (step.Query(key).empty())
            return false;
    return true;
}

// Candidates named so that they sort in the order given: the search
// examines them in name order, and the unit must come last.
class Candidates
{
public:
    bool Add(const std::string& device)
    {
        const std::string link = folder.File("candidate-" + std::to_string(names.size() + 1));
        if (symlink(device.c_str(), link.c_str()) != 0)
            return false;
        names.push_back(link);
        return true;
    }

    TempDir folder;
    std::vector<std::string> names;
};

void BM_Detect(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<CPty>> silent;
    Candidates candidates;
    for (int i = 0; i + 1 < count; ++i)
    {
        silent.push_back(std::make_unique<CPty>());
        if (!candidates.Add(silent.back()->GetSlavePath()))
        {
            state.SkipWithError("no candidate link");
            return;
        }
    }
    vu::UnitOptions options;
    options.model = "R430";
    options.build = "R430_HX904_XM";
    vu::CVirtualUnit unit(options);
    const std::string error(unit.Start().Reason().utf8_str());
    if (!error.empty() || !candidates.Add(unit.SlavePath()))
    {
        state.SkipWithError(error.empty() ? "no candidate link" : error.c_str());
        return;
    }
    for (auto _ : state)
        if (!DetectUpToPowerOn(candidates.names))
        {
            state.SkipWithError("the unit was not found");
            break;
        }
    state.counters["ports"] = count;
}

// Resident memory of this process in KiB, from /proc.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
    {
        if (key == "VmRSS:")
        {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// What the noisy port may cost at most: a few lines' worth of buffers, far
// below what a line growing for the whole search would take.
constexpr long kNoisyCeilingKiB = 4096;
long noisyGrowthKiB = -1;

void BM_DetectBesideANoisyPort(benchmark::State& state)
{
    CPty noisy;
    std::atomic<bool> stop{false};
    std::thread talker([&] {
        const std::string noise(4096, '\x55');
        while (!stop)
            noisy.Write(noise.data(), noise.size(), 100);
    });
    Candidates candidates;
    vu::UnitOptions options;
    options.model = "R430";
    options.build = "R430_HX904_XM";
    vu::CVirtualUnit unit(options);
    const std::string error(unit.Start().Reason().utf8_str());
    if (!error.empty() || !candidates.Add(noisy.GetSlavePath()) || !candidates.Add(unit.SlavePath()))
        state.SkipWithError(error.empty() ? "no candidate link" : error.c_str());

    // The peak resident size while the search runs, sampled.
    const long before = ResidentKiB();
    std::atomic<long> peak{before};
    std::atomic<bool> searching{true};
    std::thread sampler([&] {
        while (searching)
        {
            peak = std::max(peak.load(), ResidentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (auto _ : state)
        if (!state.error_occurred() && !DetectUpToPowerOn(candidates.names))
        {
            state.SkipWithError("the unit was not found");
            break;
        }
    searching = false;
    sampler.join();
    stop = true;
    talker.join();
    noisyGrowthKiB = peak - before;
    state.counters["growth_kib"] = double(noisyGrowthKiB);
}

BENCHMARK(BM_DetectBesideANoisyPort)
    ->Name("detect/beside-a-noisy-port")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_Detect)
    ->Name("detect/until-power-on")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Prints as usual and keeps the time per run for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1000.0;
    }

    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    wxLogNull quiet; // the detection's log lines are not the point here
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto one = reporter.seconds.find("detect/until-power-on/1/iterations:3/real_time");
    const auto eight = reporter.seconds.find("detect/until-power-on/8/iterations:3/real_time");
    if (one == reporter.seconds.end() || eight == reporter.seconds.end())
    {
        std::fprintf(stderr, "both runs are needed for the ratio\n");
        return 1;
    }
    std::printf("detection up to the power-on wait: 1 port %.3f s, 8 ports %.3f s, 8/1 = %.3f\n", one->second,
                eight->second, eight->second / one->second);
    if (noisyGrowthKiB < 0)
    {
        std::fprintf(stderr, "the run beside a noisy port is needed for its memory\n");
        return 1;
    }
    std::printf("beside a noisy port: resident memory grew by %ld KiB at most (ceiling %ld KiB): %s\n", noisyGrowthKiB,
                kNoisyCeilingKiB, noisyGrowthKiB <= kNoisyCeilingKiB ? "within" : "OVER");
    return noisyGrowthKiB <= kNoisyCeilingKiB ? 0 : 1;
}
