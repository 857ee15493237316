// The video engines over a virtual unit paced at 115,200 baud. For each,
// the block phases against the line's time for their bytes (the ratio is
// line time / measured time; the goal is at least 0.97) and the whole
// attempt. The HX904L board with k sectors out of date (0, 1 and 8): the
// attempt against k x 65,536 bytes plus the two rounds of 112 checksums
// (2 x 448 bytes) at line rate.
#include "BenchKit.h"
#include "TempDir.h"

#include "core/StepView.h"
#include "engines/Hx904LStep.h"
#include "engines/Hx904Step.h"
#include "engines/Kd570Step.h"
#include "engines/Vxp1Step.h"
#include "engines/Vxp2Step.h"

#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace enginebench;

constexpr size_t kSector = 65536;
constexpr double kChecksumBytes = 2 * 448;

// Times the block phases: each begins with the first gauge step of a
// transfer and ends with the "program OK" line that follows it. Everything
// else the engine says is passed over.
class PhaseClock : public CStepView, public wxLog
{
public:
    PhaseClock() : previous(wxLog::SetActiveTarget(this)) {}
    ~PhaseClock() override { wxLog::SetActiveTarget(previous); }

    void SetProgress(int percent, int durationMs) override
    {
        if (!inPhase && percent == 0 && durationMs == 0)
        {
            inPhase = true;
            phaseStart = Clock::now();
        }
    }
    void SetStatus(const wxString&) override {}
    void SetDetail(const wxString&) override {}
    void SetSegments(const std::vector<double>&) override {}
    void SelectSegment(int) override {}
    void Relayout() override {}
    void StepFinished() override {}
    int Ask(const wxString&, const wxString&, long) override { return wxCANCEL; }

    double streaming = 0; // seconds in block phases

protected:
    void DoLogRecord(wxLogLevel, const wxString& text, const wxLogRecordInfo&) override
    {
        if (inPhase && text.EndsWith("program OK"))
        {
            streaming += SecondsSince(phaseStart);
            inPhase = false;
        }
    }

private:
    wxLog* previous;
    bool inPhase = false;
    Clock::time_point phaseStart;
};

// A state folder in which the unit's HX904L flash holds the image with
// `changed` sectors altered; removed with the object.
class BoardState
{
public:
    BoardState(const CUpgradeSetup& setup, size_t changed)
    {
        std::filesystem::create_directories(dir / "flash");
        std::ofstream(dir / "unit.txt") << "model=R430\n";
        const auto* image = static_cast<const char*>(setup.images.hx904lImage.GetImageData(0));
        std::vector<char> flash(image, image + setup.images.hx904lImage.GetImageSize(0));
        for (size_t i = 0; i < changed; ++i)
            flash[i * 14 * kSector] ^= 0x5A; // spread over the board
        std::ofstream(dir / "flash" / "hx904l.bin", std::ios::binary).write(flash.data(), flash.size());
    }
    std::string Path() const { return dir.string(); }

private:
    TempDir folder;
    std::filesystem::path dir = folder.path;
};

struct Attempt
{
    double total = 0;     // seconds, one whole attempt
    double streaming = 0; // of which block phases
};

// One attempt of Step against a paced unit with these options; false (with
// the benchmark skipped) when it did not end in "Program OK".
template <class Step>
bool RunAttempt(benchmark::State& state, vu::UnitOptions options, int module,
                const std::function<void(CUpgradeSetup&)>& prepare, Attempt& attempt)
{
    CUpgradeSetup setup;
    if (prepare)
        prepare(setup);
    std::unique_ptr<vu::CVirtualUnit> unit;
    const std::string error = Connect(options, unit, setup);
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return false;
    }
    Step step;
    PhaseClock clock;
    step.setup = &setup;
    step.view = &clock;
    const auto start = Clock::now();
    const bool ok = step.DoUpgrade();
    attempt.total += SecondsSince(start);
    attempt.streaming += clock.streaming;
    if (!ok || !Programmed(setup.results[module]))
    {
        state.SkipWithError("the module was not programmed");
        return false;
    }
    return true;
}

vu::UnitOptions Unit(const char* build, const char* videoConfig = "00000000")
{
    vu::UnitOptions o;
    o.model = "R430";
    o.build = build;
    o.videoConfig = videoConfig;
    return o;
}

// Streamed bytes against the line, and the attempt as a whole.
void Report(benchmark::State& state, const Attempt& attempt, double streamedBytes)
{
    const double runs = static_cast<double>(state.iterations());
    const double line = streamedBytes / kLineBytesPerSecond;
    state.counters["stream_s"] = attempt.streaming / runs;
    state.counters["line_s"] = line;
    state.counters["ratio"] = line / (attempt.streaming / runs);
    state.counters["total_s"] = attempt.total / runs;
}

void Hx904LSectors(benchmark::State& state)
{
    const size_t changed = static_cast<size_t>(state.range(0));
    Attempt attempt;
    for (auto _ : state)
    {
        CUpgradeSetup image;
        BoardState board(image, changed);
        vu::UnitOptions options = Unit("R430_HX904L_XM");
        options.stateDir = board.Path();
        if (!RunAttempt<CUpgradeHX904LStep>(state, options, MODULE_VIDEO, nullptr, attempt))
            return;
    }
    const double runs = static_cast<double>(state.iterations());
    const double sectors = static_cast<double>(changed * kSector);
    const double line = (sectors + kChecksumBytes) / kLineBytesPerSecond;
    state.counters["sectors"] = static_cast<double>(changed);
    state.counters["total_s"] = attempt.total / runs;
    state.counters["line_s"] = line;
    state.counters["ratio"] = line / (attempt.total / runs);
    if (changed > 0)
    {
        state.counters["stream_s"] = attempt.streaming / runs;
        state.counters["stream_ratio"] = sectors / kLineBytesPerSecond / (attempt.streaming / runs);
    }
}

// One attempt whose block phases carry the bytes prepare counts (after
// choosing the image in the record).
template <class Step>
void AtLineRate(benchmark::State& state, const vu::UnitOptions& options, int module,
                const std::function<double(CUpgradeSetup&)>& prepare)
{
    Attempt attempt;
    double bytes = 0;
    for (auto _ : state)
        if (!RunAttempt<Step>(
                state, options, module, [&](CUpgradeSetup& setup) { bytes = prepare(setup); }, attempt))
            return;
    Report(state, attempt, bytes);
}

void Hx904(benchmark::State& state)
{
    AtLineRate<CUpgradeHX904Step>(state, Unit("R430_HX904_XM"), MODULE_VIDEO,
                                  [](CUpgradeSetup& setup) { return double(setup.images.hx904Image.GetImageSize(0)); });
}

void Kd570(benchmark::State& state)
{
    AtLineRate<CUpgradeKD570Step>(state, Unit("R430_HX904L_XM", "20000000"), MODULE_VIDEO, [](CUpgradeSetup& setup) {
        setup.images.kd570Image.SelectModule(VIDEO_BOARD_KD570);
        double bytes = 0;
        for (int i = 0; i < 3; ++i)
            bytes += setup.images.kd570Image.GetImageSize(i);
        return bytes;
    });
}

void Kd560Controller(benchmark::State& state)
{
    AtLineRate<CUpgradeVXP1Step>(state, Unit("R430_VXP_XM"), MODULE_VIDEO,
                                 [](CUpgradeSetup& setup) { return double(setup.images.vxp1Image.GetImageSize(0)); });
}

// The two flash images; the drivers go out whole, outside the block phases.
void Kd560Vxp(benchmark::State& state)
{
    AtLineRate<CUpgradeVXP2Step>(state, Unit("R430_VXP_XM"), MODULE_VXP, [](CUpgradeSetup& setup) {
        return double(setup.images.vxp2Image.GetImageSize(1)) + setup.images.vxp2Image.GetImageSize(3);
    });
}

BENCHMARK(Hx904)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Hx904LSectors)->Arg(0)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Kd570)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Kd560Controller)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Kd560Vxp)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
