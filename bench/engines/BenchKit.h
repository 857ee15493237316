// What the engine benchmarks share: an engine step on a record whose port
// talks to a paced virtual unit, timed in real time, with the line's
// capacity to compare against.
#pragma once

#include "core/UpgradeSetup.h"
#include "link/ComPort.h"
#include "unit/VirtualUnit.h"

#include <benchmark/benchmark.h>

#include <wx/log.h>

#include <chrono>
#include <memory>
#include <string>

namespace enginebench {

constexpr double kLineBytesPerSecond = 11520.0; // 115,200 baud, 10 bits a byte

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A paced unit with these options and a record whose port is open to it at
// the speed the unit speaks. Empty on success, else why not.
inline std::string Connect(vu::UnitOptions options, std::unique_ptr<vu::CVirtualUnit>& unit, CUpgradeSetup& setup)
{
    options.pacing = true;
    unit = std::make_unique<vu::CVirtualUnit>(options);
    if (const qwj::Outcome started = unit->Start(); !started)
        return std::string(started.Reason().utf8_str());
    setup.port = std::make_unique<CComPort>();
    setup.port->SetTimeBase(&setup.time);
    const bool boot = unit->Identity().mode == vu::UnitMode::BootLoader;
    if (const qwj::Outcome opened = setup.port->Open(unit->SlavePath(), boot ? 9600 : 115200); !opened)
        return "cannot open the unit's line: " + opened.Reason().ToStdString();
    setup.found.portName = unit->SlavePath();
    return std::string();
}

} // namespace enginebench
