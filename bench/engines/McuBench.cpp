// The main controller's image over a virtual unit paced at 115,200 baud: the
// streaming phase against the line's time for 133,120 bytes (the ratio is
// line time / measured time; the goal is at least 0.97), and the whole
// upgrade, settings included, split into the protocol's fixed pauses, the
// image on the wire and the rest (settings read and written back, the
// loader's download).
#include "BenchKit.h"

#include "engines/McuStep.h"
#include "core/StepView.h"

#include <wx/log.h>

namespace {

using namespace enginebench;

// Times the image on the wire: from the first gauge step to the success
// label that follows the checksum.
class StreamClock : public CStepView
{
public:
    void SetStatus(const wxString& text) override
    {
        if (text == "Main Firmware Loaded Successfully")
            streamEnd = Clock::now();
    }
    void SetDetail(const wxString&) override {}
    void SetProgress(int, int) override
    {
        if (!started)
        {
            started = true;
            streamStart = Clock::now();
        }
    }
    void SetSegments(const std::vector<double>&) override {}
    void SelectSegment(int) override {}
    void Relayout() override {}
    void StepFinished() override {}
    int Ask(const wxString&, const wxString&, long) override { return wxCANCEL; }

    bool started = false;
    Clock::time_point streamStart, streamEnd;
};

void Run(benchmark::State& state, bool withSettings)
{
    wxLogNull quiet;
    double streaming = 0, total = 0, pauses = 0;
    for (auto _ : state)
    {
        CUpgradeSetup setup;
        setup.options.fast = !withSettings;
        setup.settingsBackupFolder = "/tmp/qwj2-bench-settings";
        std::unique_ptr<vu::CVirtualUnit> unit;
        vu::UnitOptions options;
        options.model = "R430";
        options.build = "R430_HX21_XM";
        options.versions["Main.Version"] = "v2.10";
        const std::string error = Connect(options, unit, setup);
        if (!error.empty())
        {
            state.SkipWithError(error.c_str());
            return;
        }
        setup.found.unitBuild.SetBuild("R430_HX21_XM");
        setup.found.unitBuild.mainVersion = "v2.10";
        setup.plan.targetBuild = setup.found.unitBuild;
        setup.UpdateTargetVersions();
        setup.plan.selected[MODULE_MAIN] = true;

        CUpgradeMCUStep step;
        StreamClock view;
        step.setup = &setup;
        step.view = &view;
        const auto start = Clock::now();
        const auto pausedBefore = setup.time.PausedMs();
        step.Entry();
        total += SecondsSince(start);
        pauses += (setup.time.PausedMs() - pausedBefore) / 1000.0;
        streaming += std::chrono::duration<double>(view.streamEnd - view.streamStart).count();
        if (!Programmed(setup.results[MODULE_MAIN]))
        {
            state.SkipWithError("the main controller was not programmed");
            return;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    const double line = 133120 / kLineBytesPerSecond;
    state.counters["stream_s"] = streaming / runs;
    state.counters["line_s"] = line;
    state.counters["ratio"] = line / (streaming / runs);
    state.counters["total_s"] = total / runs;
    state.counters["pauses_s"] = pauses / runs;
    state.counters["other_s"] = (total - pauses - streaming) / runs;
}

void MainImageAtLineRate(benchmark::State& state)
{
    Run(state, false);
}

void MainUpgradeWithSettings(benchmark::State& state)
{
    Run(state, true);
}

BENCHMARK(MainImageAtLineRate)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(MainUpgradeWithSettings)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
