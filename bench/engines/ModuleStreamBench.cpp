// The streaming phase of the DSP, DX740 and UART engines against the virtual
// unit paced at 115,200 baud, at real speed: the bytes of the image against
// the line's 11,520 B/s, printed as the counter "ratio" (1 = the line never
// idles). Each engine's one attempt runs once.
//
// Where each phase starts and ends, on the host's side:
//   DSP (row 0, 55,865 words): from the first chunk to the first checksum,
//     with the board's verification set to 0 ms so that the checksum follows
//     the last word at once;
//   DX740 (a 200 KiB file image, 800 blocks, so the run stays short): from
//     the first block to the last block's acknowledgement;
//   UART (the embedded 3,792 bytes, sent in one write): from the device
//     signature to the processor's "OK", less the 500 ms the virtual
//     processor spends programming before it answers.
#include "BenchKit.h"

#include "core/StepView.h"
#include "engines/DspStep.h"
#include "engines/Dx740Step.h"
#include "engines/UartStep.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using enginebench::Clock;

// When the worker first moved the gauge: the first block or chunk goes out
// right after.
class StartView : public CStepView
{
public:
    void SetStatus(const wxString&) override {}
    void SetDetail(const wxString&) override {}
    void SetProgress(int, int) override
    {
        if (!firstProgress)
            firstProgress = Clock::now();
    }
    void SetSegments(const std::vector<double>&) override {}
    void SelectSegment(int) override {}
    void Relayout() override {}
    void StepFinished() override {}
    int Ask(const wxString&, const wxString&, long) override { return 0; }

    std::optional<Clock::time_point> firstProgress;
};

// When each log line was written (the engine runs on this thread, so lines
// arrive as they are logged).
class TimedLog : public wxLog
{
public:
    TimedLog() : previous(wxLog::SetActiveTarget(this)) {}
    ~TimedLog() override { wxLog::SetActiveTarget(previous); }

    std::optional<Clock::time_point> When(const std::string& prefix) const
    {
        for (const auto& line : lines)
            if (line.second.compare(0, prefix.size(), prefix) == 0)
                return line.first;
        return std::nullopt;
    }

protected:
    void DoLogRecord(wxLogLevel, const wxString& text, const wxLogRecordInfo&) override
    {
        lines.emplace_back(Clock::now(), text.ToStdString());
    }

private:
    wxLog* previous;
    std::vector<std::pair<Clock::time_point, std::string>> lines;
};

struct Phase
{
    const char* start;      // log line; null: the first gauge move
    const char* end;        // log line
    double unitWaitSeconds; // the unit's own pause inside the phase
};

// One attempt of the step against a paced unit; the phase's ratio.
template <class Step>
void RunStream(benchmark::State& state, vu::UnitOptions options, const Phase& phase, size_t bytes,
               const std::function<void(CUpgradeSetup&)>& prepare)
{
    for (auto _ : state)
    {
        std::unique_ptr<vu::CVirtualUnit> unit;
        CUpgradeSetup setup;
        const std::string error = enginebench::Connect(options, unit, setup);
        if (!error.empty())
        {
            state.SkipWithError(error.c_str());
            return;
        }
        prepare(setup);
        StartView view;
        TimedLog log;
        Step step;
        step.setup = &setup;
        step.view = &view;
        if (!step.DoUpgrade())
        {
            state.SkipWithError("the upgrade failed");
            return;
        }
        const auto start = phase.start ? log.When(phase.start) : view.firstProgress;
        const auto end = log.When(phase.end);
        if (!start || !end)
        {
            state.SkipWithError("the phase was not seen");
            return;
        }
        const double seconds = std::chrono::duration<double>(*end - *start).count() - phase.unitWaitSeconds;
        const double ideal = double(bytes) / enginebench::kLineBytesPerSecond;
        state.SetIterationTime(seconds);
        state.counters["bytes"] = double(bytes);
        state.counters["seconds"] = seconds;
        state.counters["ratio"] = ideal / seconds;
    }
}

void BM_DspRow0(benchmark::State& state)
{
    vu::UnitOptions options;
    options.faults.items["dsp-verify-ms"] = 0;
    RunStream<CUpgradeDSPStep>(state, options, {nullptr, "checksum OK image 1", 0}, 55865 * 4, [](CUpgradeSetup& s) {
        s.plan.targetBuild.dspBoardIndex = 0;
        s.images.dspImage.SelectBoard(0);
        s.plan.selected[MODULE_DSP] = true;
    });
}

void BM_Dx740File(benchmark::State& state)
{
    constexpr size_t kBlocks = 800;
    const wxString file = wxFileName::CreateTempFileName("qwj2-bench-dx740");
    {
        std::vector<char> image(8 + kBlocks * 256);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = char(i * 31 + 7);
        FILE* out = std::fopen(file.utf8_str(), "wb");
        if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size())
        {
            state.SkipWithError("cannot write the image file");
            if (out)
                std::fclose(out);
            return;
        }
        std::fclose(out);
    }
    RunStream<CUpgradeDX740Step>(state, {}, {nullptr, "program OK", 0}, kBlocks * 256, [&](CUpgradeSetup& s) {
        if (!s.images.dx740Image.Load(file, 0))
            state.SkipWithError("cannot load the image file");
        s.plan.targetBuild.dspBoardIndex = 6;
        s.plan.selected[MODULE_DSP] = true;
    });
    wxRemoveFile(file);
}

void BM_UartEmbedded(benchmark::State& state)
{
    RunStream<CUpgradeUARTStep>(state, {}, {"device signature", "program OK", 0.5}, 2 + 3792,
                                [](CUpgradeSetup& s) { s.plan.selected[MODULE_UART] = true; });
}

BENCHMARK(BM_DspRow0)->Name("stream/dsp-row0")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Dx740File)->Name("stream/dx740-200KiB")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_UartEmbedded)->Name("stream/uart")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
