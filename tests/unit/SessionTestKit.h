// The virtual unit in-process with a host on its pseudo-terminal. The host
// is the module's own engine (tests/kit/EngineKit.h) wherever one speaks the
// exchange; UnitRig, a host written with CComPort that puts the unit into
// loader mode and sends a loader block, is for what no engine does (a host
// that runs ahead of its window, one that stops half-way to look).
#pragma once

#include "UnitChecks.h"
#include "EngineKit.h"
#include "TempDir.h"

#include "link/ByteOrder.h"
#include "link/ComPort.h"
#include "link/Crc32.h"
#include "unit/VirtualUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vutest {

// The unit's waits run four times faster; its silence keeps its real floor
// (a host thread held up by a busy machine must not look like a host that
// has gone quiet). The host waits kReplyMs for any reply the unit gives at
// all.
constexpr double kRigTimeScale = 0.25;
constexpr unsigned kReplyMs = 2500;

// A 32-bit value the unit sends, most significant byte first.
inline bool ReadU32(CComPort& port, uint32_t& value, unsigned ms)
{
    uint8_t b[4];
    if (!port.Read(b, 4, nullptr, ms))
        return false;
    value = qwj::GetBE32(b);
    return true;
}

// The unit at the far end of port answers a query within ms.
inline bool AnswersQueries(CComPort& port, unsigned ms)
{
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         std::chrono::steady_clock::now() < end;)
        if (!QueryUnit(port, "Main.Model", 300).empty())
            return true;
    return false;
}

class UnitRig
{
public:
    ~UnitRig()
    {
        port.Close();
        if (unit)
        {
            EXPECT_TRUE(Stopped(*unit));
        }
    }

    void Fault(const std::string& name, long value = -1) { faults.items[name] = value; }

    // Starts the unit, opens the port, and after "Main.Upgrade=Boot" and its
    // "Main.Upgrade=OK" sends a loader block of that length.
    bool Start(size_t loaderLength)
    {
        vu::UnitOptions o;
        o.timeScale = kRigTimeScale;
        o.stateDir = own.path.string();
        o.faults = faults;
        o.pacing = pacing;
        unit = std::make_unique<vu::CVirtualUnit>(o);
        if (!unit->Start() || !port.Open(unit->SlavePath(), 115200))
            return false;
        port.SendCommand("Main.Upgrade=Boot");
        if (!port.WaitFor("^Main\\.Upgrade=OK$", true, 3000))
            return false;
        // The host's 100 ms pause, on the unit's time scale: the unit gives
        // up on a loader after its silence.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(100 * kRigTimeScale)));
        std::vector<uint8_t> loader(loaderLength, 0x5A);
        return port.Write(loader.data(), loader.size());
    }

    // The unit has left the loader and answers queries again.
    bool Finished(unsigned ms = 3000) { return OutOfItsLoaders(*unit) && AnswersQueries(port, ms); }

    bool Announced(const std::string& text)
    {
        std::string re = "^";
        for (char c : text)
            re += c == '.' ? std::string("\\.") : std::string(1, c);
        return port.WaitFor(re + "$", true, kReplyMs);
    }

    bool ExpectOK(unsigned ms = kReplyMs) { return port.Expect("OK", 2, ms); }
    bool ReadU32(uint32_t& value, unsigned ms = kReplyMs) { return vutest::ReadU32(port, value, ms); }
    void WriteU32(uint32_t v)
    {
        uint8_t b[4];
        qwj::PutBE32(b, v);
        port.Write(b, 4);
    }
    void Write(const std::vector<uint8_t>& bytes) { port.Write(bytes.data(), bytes.size()); }

    // A sliding window of blocks, each acknowledged by "OK" within ackMs.
    bool SendBlocks(const uint8_t* data, size_t length, size_t block, size_t window, unsigned ackMs = kReplyMs)
    {
        size_t limit = window / block, outstanding = 0;
        for (size_t offset = 0; offset < length; offset += block)
        {
            if (outstanding >= limit)
            {
                if (!ExpectOK(ackMs))
                    return false;
                --outstanding;
            }
            port.Write(data + offset, std::min(block, length - offset));
            ++outstanding;
        }
        for (; outstanding > 0; --outstanding)
            if (!ExpectOK(ackMs))
                return false;
        return true;
    }

    vu::UnitCounters Counters() const { return unit->Counters(); }

    TempDir own;
    CComPort port;
    bool pacing = false; // the unit moves bytes at the line speed

private:
    vu::UnitFaults faults;
    std::unique_ptr<vu::CVirtualUnit> unit;
};

// Reproducible bytes for an image, optionally behind a stand-in header.
inline std::vector<uint8_t> Bytes(size_t n, uint32_t seed, const std::string& header = "")
{
    std::vector<uint8_t> out(header.begin(), header.end());
    uint32_t x = seed * 2654435761u + 1;
    while (out.size() < n)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out.push_back(static_cast<uint8_t>(x));
    }
    out.resize(n);
    return out;
}

inline std::string StandIn(const std::string& name, const std::string& version)
{
    return "QWJ2-STANDIN " + name + " " + version + "\n";
}

inline uint32_t Crc(const std::vector<uint8_t>& bytes)
{
    return crc32(bytes.data(), bytes.size());
}

// One row of a module's fault table: the fault set, and where the host's
// attempt ends in the words of its log: "ok" when the module is reported
// programmed, otherwise the line that says why not, logged after the line
// `after` where that tells two places apart.
struct FaultCase
{
    const char* fault;
    long value;
    const char* outcome;
    const char* after = nullptr;
};

inline void PrintTo(const FaultCase& row, std::ostream* os)
{
    *os << row.fault << "=" << row.value << " -> " << (row.after ? row.after + std::string(" ... ") : "")
        << row.outcome;
}

// A unit that reports this build (its model is the build's first part) and
// hardware word, so that detection leaves the record with the board the
// build names.
inline vu::UnitOptions UnitWithBuild(const std::string& build, const std::string& videoConfig = "")
{
    vu::UnitOptions o;
    o.model = build.substr(0, build.find('_'));
    o.build = build;
    o.videoConfig = videoConfig;
    o.versions["Main.Version"] = "v2.14";
    return o;
}

// After the engine's attempt the unit has left the loader and answers
// queries again.
template <class Step>
bool BackInNormalOperation(enginetest::EngineRig<Step>& rig, unsigned ms = 3000)
{
    return AnswersQueries(*rig.setup.port, ms);
}

// The module's result and log after one attempt, as the row says.
template <class Step>
void ExpectOutcome(enginetest::EngineRig<Step>& rig, int module, const FaultCase& row)
{
    if (std::string(row.outcome) == "ok")
    {
        EXPECT_EQ(rig.setup.results[module], ModuleResult::ProgramOk);
        return;
    }
    EXPECT_NE(rig.setup.results[module], ModuleResult::ProgramOk);
    std::vector<std::string> wanted;
    if (row.after)
        wanted.push_back(row.after);
    wanted.push_back(row.outcome);
    std::string logged;
    for (const std::string& line : rig.log.Lines())
        logged += "\n  " + line;
    EXPECT_TRUE(rig.log.InOrder(wanted)) << "logged:" << logged;
}

// A row of a module's fault table with the module's engine as the host: the
// unit with the fault for the whole run, one attempt (the question after a
// failure is answered with skip), and the unit back in normal operation.
// prepare: what the record needs before the run (the module selected, an
// image); beforeStart: what the unit's state folder holds before it starts;
// afterwards: checks of the unit once it is back.
template <class Step>
void CheckFaultCase(const FaultCase& row, int module, vu::UnitOptions options,
                    const std::function<void(enginetest::EngineRig<Step>&)>& prepare,
                    const std::function<void(enginetest::EngineRig<Step>&)>& beforeStart = nullptr,
                    const std::function<void(enginetest::EngineRig<Step>&)>& afterwards = nullptr)
{
    enginetest::EngineRig<Step> rig;
    if (beforeStart)
        beforeStart(rig);
    options.faults.items[row.fault] = row.value;
    rig.StartUnit(options);
    prepare(rig);
    rig.view.answers = {wxNO};
    rig.Run();
    ExpectOutcome(rig, module, row);
    EXPECT_TRUE(BackInNormalOperation(rig));
    if (afterwards)
        afterwards(rig);
}

// A fault row's name as a test name: "name", or "name_value" when it has a
// number, anything but letters and digits turned into "_".
inline std::string TestName(std::string fault, long value)
{
    if (value >= 0)
        fault += "_" + std::to_string(value);
    for (char& c : fault)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return fault;
}

inline std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info)
{
    return TestName(info.param.fault, info.param.value);
}

} // namespace vutest
