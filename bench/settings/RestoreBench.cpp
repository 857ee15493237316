// Restoring all user settings to a unit that confirms each one, with the
// unit taking and sending bytes no faster than 115,200 baud carries them.
// Each setting waits for its echo before the next goes out, so the two
// directions take turns: the line time is the bytes of both directions at
// 11,520 bytes/s, and the ratio says what the waiting adds to it.
#include "link/ComPort.h"
#include "settings/UnitSettings.h"
#include "unit/VirtualUnit.h"

#include <benchmark/benchmark.h>

#include <wx/log.h>

#include <chrono>

namespace {

constexpr double kLineBytesPerSecond = 11520.0; // 115,200 baud, 10 bits a byte

void RestoreAtLineRate(benchmark::State& state)
{
    wxLogNull quiet;
    vu::UnitOptions options;
    options.pacing = true;
    vu::CVirtualUnit unit(options);
    const qwj::Outcome started = unit.Start();
    CComPort port;
    if (!started || !port.Open(unit.SlavePath(), 115200))
    {
        state.SkipWithError(started ? "cannot open the unit's line" : started.Reason().utf8_str().data());
        return;
    }
    CUnitSettings settings;

    double seconds = 0;
    unsigned long bytes = 0;
    unsigned long applied = 0;
    for (auto _ : state)
    {
        const vu::UnitCounters before = unit.Counters();
        const auto start = std::chrono::steady_clock::now();
        settings.Restore(port, nullptr, false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const vu::UnitCounters after = unit.Counters();
        bytes += (after.bytesReceived - before.bytesReceived) + (after.bytesSent - before.bytesSent);
        applied += after.settingsApplied - before.settingsApplied;
    }
    const double runs = static_cast<double>(state.iterations());
    const double lineSeconds = bytes / kLineBytesPerSecond;
    state.counters["restore_s"] = seconds / runs;
    state.counters["line_s"] = lineSeconds / runs;
    state.counters["ratio"] = seconds / lineSeconds;
    state.counters["bytes"] = bytes / runs;
    state.counters["settings"] = applied / runs;
}

BENCHMARK(RestoreAtLineRate)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
