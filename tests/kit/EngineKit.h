// An engine step without a window, the setup record it works on and what
// sits at the far end of its port: a virtual unit in this process or a
// scripted pseudo-terminal. Host and unit share one time scale, so the
// protocol's waits shrink together.
#pragma once

#include "UnitChecks.h"
#include "LogLines.h"
#include "RecordingView.h"
#include "ResultPrint.h"
#include "TempDir.h"

#include "core/UpgradeSetup.h"
#include "core/UpgradeStep.h"
#include "link/ByteOrder.h"
#include "link/ComPort.h"
#include "link/Hex.h"
#include "unit/Pty.h"
#include "core/flow/StepTable.h"
#include "link/RenesasBoot.h"
#include "unit/VirtualUnit.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

// The host's acknowledgement waits become 2.5 s. The unit gives up on a
// silent host after a real second; the host's pauses keep their length up
// to kHostPauseFloorMs, and its pause after an attempt (2 s) becomes that
// floor, so that the unit sees the end of an attempt as on a real line.
constexpr double kScale = 0.25;
constexpr unsigned kPauseFloorMs = kHostPauseFloorMs;
// Reply budgets keep this much at kScale: a unit that the machine paused for
// a moment (host and unit stop together) still answers in time.
constexpr unsigned kBudgetFloorMs = 500;

inline std::vector<uint8_t> Bytes(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + length);
}

// What a module receives for 32-bit words kept in host order (the DSP
// images): each word most significant byte first.
inline std::vector<uint8_t> WordsOnTheWire(const void* words, size_t count)
{
    std::vector<uint8_t> bytes(count * 4);
    const auto* w = static_cast<const uint32_t*>(words);
    for (size_t i = 0; i < count; ++i)
        qwj::PutBE32(&bytes[4 * i], w[i]);
    return bytes;
}

// Bytes in a module's flash of a unit's state folder, as a unit that has
// been started before left them.
inline void PutInFlash(const std::string& stateDir, const std::string& key, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(stateDir + "/flash");
    if (!std::filesystem::exists(stateDir + "/unit.txt"))
        std::ofstream(stateDir + "/unit.txt");
    std::ofstream(stateDir + "/flash/" + key + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The row of the step table that makes a Step, as the runner hands it to
// the step it makes; null for an engine of the tests' own.
template <class Step>
const CStepRow* RowOf()
{
    for (const CStepRow& row : StepTable())
        if (row.make && dynamic_cast<Step*>(row.make().get()))
            return &row;
    return nullptr;
}

template <class Step>
class EngineRig
{
public:
    EngineRig()
    {
        step.row = RowOf<Step>();
        setup.time.SetScale(scale);
        setup.time.SetPauseFloor(kPauseFloorMs);
        setup.time.SetBudgetFloor(kBudgetFloorMs);
        setup.settingsBackupFolder = backups.File("settings");
        step.setup = &setup;
        step.view = &view;
    }
    ~EngineRig()
    {
        setup.port.reset();
        if (unit)
        {
            EXPECT_TRUE(Stopped(*unit));
        }
    }

    // A virtual unit with these options at the far end, the port open at
    // the speed its mode speaks, and the record filled as detection leaves
    // it for a unit that reports what the options say.
    void StartUnit(vu::UnitOptions options)
    {
        options.timeScale = scale;
        if (options.stateDir.empty())
            options.stateDir = unitState.File("unit");
        unit = std::make_unique<vu::CVirtualUnit>(options);
        ASSERT_TRUE(Started(*unit));
        const vu::UnitIdentity id = unit->Identity();
        OpenPort(unit->SlavePath(), id.mode == vu::UnitMode::BootLoader ? 9600 : 115200);
        setup.found.unitMode = id.mode == vu::UnitMode::BootLoader ? UNIT_BOOT_LOADER
                               : id.mode == vu::UnitMode::Recovery ? UNIT_RECOVERY
                                                                   : UNIT_NORMAL;
        CBuildInfo& u = setup.found.unitBuild;
        u.SetModel(id.model);
        if (id.mode == vu::UnitMode::Normal)
        {
            u.SetHardwareConfig(id.videoConfig);
            u.SetBuild(id.build);
            const auto versions = unit->Memory().versions;
            auto it = versions.find("Main.Version");
            u.mainVersion = it == versions.end() ? "" : it->second;
            u.DetermineDSPBoard();
            setup.found.unitSerial = id.serial;
        }
        else
            u.SetBuild(id.build); // what the hardware page leaves for a unit that cannot say
        // Detection leaves a boot loader synchronised.
        if (id.mode == vu::UnitMode::BootLoader)
        {
            ASSERT_EQ(renesas::Synchronise({setup.port.get()}, setup.time), 0);
        }
        setup.plan.targetBuild = u;
        setup.UpdateTargetVersions();
    }

    // Host and unit at another scale, for a wait too long to run at the
    // usual one; before StartUnit.
    void SetScale(double value)
    {
        scale = value;
        setup.time.SetScale(scale);
        // The unit's silence has a real floor, so the pauses' floor stays.
        setup.time.SetBudgetFloor(static_cast<unsigned>(kBudgetFloorMs * scale / kScale));
    }

    void OpenPort(const std::string& path, unsigned baud)
    {
        setup.port = std::make_unique<CComPort>();
        setup.port->SetTimeBase(&setup.time);
        ASSERT_TRUE(Holds(setup.port->Open(path, baud)));
        setup.found.portName = path;
    }

    // Bytes in a module's flash of the rig's own unit; before StartUnit.
    void PutInFlash(const std::string& key, const std::vector<uint8_t>& bytes)
    {
        enginetest::PutInFlash(unitState.File("unit"), key, bytes);
    }

    // The worker's body on this thread; where the wizard goes next.
    int Run()
    {
        step.Entry();
        return step.GetFinishTarget();
    }

    double scale = kScale;
    TempDir backups;
    TempDir unitState;
    CUpgradeSetup setup;
    RecordingView view;
    LogLines log;
    Step step;
    std::unique_ptr<vu::CVirtualUnit> unit;
};

// A user who presses Start as soon as the step offers it.
template <class Step>
void PressStartWhenOffered(EngineRig<Step>& rig)
{
    rig.view.onButton = [&rig](const std::string& label, bool enabled) {
        if (label == "Start" && enabled)
        {
            EXPECT_TRUE(rig.step.PressStart());
        }
    };
}

// Runs the step on another thread with a user who presses Start when it is
// offered and Cancel quietMs after that is offered, with no question asked
// by then; where the wizard goes next.
template <class Step>
int RunAndCancelAfter(EngineRig<Step>& rig, unsigned quietMs)
{
    std::atomic<bool> cancelOffered{false};
    rig.view.onButton = [&](const std::string& label, bool enabled) {
        if (label == "Start" && enabled)
        {
            EXPECT_TRUE(rig.step.PressStart());
        }
        if (label == "Cancel" && enabled)
            cancelOffered = true;
    };
    int target = -1;
    std::thread worker([&] { target = rig.Run(); });
    while (!cancelOffered)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
    EXPECT_TRUE(rig.view.questions.empty());
    EXPECT_FALSE(rig.step.PressStart());
    EXPECT_TRUE(rig.step.PressCancel());
    worker.join();
    return target;
}

// The host, talking to a far end the test plays on pty, has begun to wait
// for it and has sent nothing more than the test has read: a write returns
// once its bytes have left, so whatever the host sent before it waits is
// there to be seen. The guard only ends a run that would otherwise hang.
inline ::testing::AssertionResult WaitsHavingSentNoMore(const CComPort& port, CPty& pty)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (port.WaitingReads() == 0)
    {
        if (std::chrono::steady_clock::now() > guard)
            return ::testing::AssertionFailure() << "the host never waited for the far end";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    char c;
    if (pty.Read(&c, 1, 0) != 0)
        return ::testing::AssertionFailure() << "the host sent more before it waited";
    return ::testing::AssertionSuccess();
}

// What the host wrote to a scripted far end within ms.
inline std::string ReadFrom(CPty& pty, size_t count, unsigned ms = 3000)
{
    std::string got(count, '\0');
    got.resize(pty.Read(&got[0], count, ms));
    return got;
}

// The bytes of one direction from a unit's trace file: "H>U" what the host
// sent, "U>H" what the unit sent.
inline std::vector<uint8_t> TraceBytes(const std::string& traceFile, const std::string& wanted)
{
    std::ifstream in(traceFile);
    std::vector<uint8_t> bytes;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string time, direction, hex;
        if (!(fields >> time >> direction) || direction != wanted)
            continue;
        uint8_t byte;
        while (fields >> hex && qwj::ParseHexBytes(hex, &byte, 1))
            bytes.push_back(byte);
    }
    return bytes;
}

// What the host sent.
inline std::vector<uint8_t> HostBytes(const std::string& traceFile)
{
    return TraceBytes(traceFile, "H>U");
}

// The host's bytes after the loader of loaderLength bytes that followed the
// last "Main.Upgrade=Boot"; empty when there is none.
inline std::vector<uint8_t> AfterLoader(const std::vector<uint8_t>& hostBytes, size_t loaderLength)
{
    const std::string command = "\rMain.Upgrade=Boot\r";
    const std::string text(hostBytes.begin(), hostBytes.end());
    const size_t at = text.rfind(command);
    if (at == std::string::npos || at + command.size() + loaderLength > hostBytes.size())
        return {};
    return std::vector<uint8_t>(hostBytes.begin() + long(at + command.size() + loaderLength), hostBytes.end());
}

// A fault as the unit's command line gives it: "name" or "name=n".
inline void AddFault(vu::UnitFaults& faults, const std::string& fault)
{
    const size_t equals = fault.find('=');
    faults.items[fault.substr(0, equals)] = equals == std::string::npos ? -1 : std::stol(fault.substr(equals + 1));
}

// One failure of a module engine: the unit's fault (struck once), what the
// engine logs and the result text when the question comes, and the answer.
struct FailureRow
{
    const char* fault;               // "name" or "name=value", struck once
    std::vector<std::string> logged; // in this order
    const char* result;              // at the question, in its words
    int answer = wxYES;              // wxYES retry, wxNO skip, wxCANCEL terminate
    const char* notLogged = nullptr; // a line that would name the wrong cause
    // The host's port fails, as a pulled adapter does, once this many bytes
    // have gone out (0: never); reopened, it works again.
    uint64_t brokenAfter = 0;
};

inline std::string AnswerName(int answer)
{
    return answer == wxYES ? "retried" : answer == wxNO ? "skipped" : "terminated";
}

// Runs a step that uses the attempt loop against a unit with the row's fault
// once, then checks the question and where each answer leads: a retry that
// ends in success, a skip to the next step and a termination at the summary,
// both with the failure's result text. name: the module as the question
// names it; prepare: what the record needs before the run; programmed:
// checks of the unit after a retry went through; beforeStart: what the unit
// must hold before it starts (flash contents, the clock).
template <class Step>
void ExpectFailureRow(const FailureRow& row, int module, const std::string& name, const char* successResult,
                      vu::UnitOptions unitOptions, const std::function<void(EngineRig<Step>&)>& prepare = nullptr,
                      const std::function<void(EngineRig<Step>&)>& programmed = nullptr,
                      const std::function<void(EngineRig<Step>&)>& beforeStart = nullptr)
{
    SCOPED_TRACE(std::string(row.fault) +
                 (row.brokenAfter ? "port broken after " + std::to_string(row.brokenAfter) : "") + ", " +
                 AnswerName(row.answer));
    EngineRig<Step> rig;
    if (beforeStart)
        beforeStart(rig);
    if (*row.fault)
        AddFault(unitOptions.onceFaults, row.fault);
    rig.StartUnit(unitOptions);
    if (prepare)
        prepare(rig);
    if (row.brokenAfter)
        rig.setup.port->FailWritesAfter(row.brokenAfter);
    rig.view.answers = {row.answer};
    std::string resultAtQuestion;
    std::string causeAtQuestion;
    rig.view.beforeAnswer = [&] {
        resultAtQuestion = ResultText(rig.setup.results[module]).ToStdString();
        causeAtQuestion = rig.setup.causes[module].ToStdString();
    };

    const int target = rig.Run();

    EXPECT_EQ(resultAtQuestion, row.result);
    ASSERT_EQ(rig.view.questions.size(), 1u);
    EXPECT_EQ(rig.view.questions[0].caption, "Firmware Load Error - Retry?");
    EXPECT_EQ(rig.view.questions[0].style, wxYES_NO | wxCANCEL | wxICON_ERROR);
    EXPECT_NE(rig.view.questions[0].text.find("loading the " + name + " firmware."), std::string::npos)
        << rig.view.questions[0].text;
    EXPECT_TRUE(rig.log.InOrder(row.logged));
    // The question, after its own text, and the record name what failed:
    // the attempt's last log line (the last the row expects before the
    // answer), after a failed write or a time-out that led to it.
    std::vector<std::string> attempt;
    for (const std::string& line : row.logged)
    {
        if (line == "retry selected" || line == "skip step selected" || line == "terminate selected")
            break;
        attempt.push_back(line);
    }
    ASSERT_FALSE(attempt.empty());
    std::string cause = attempt.back();
    for (const std::string& line : attempt)
        if ((line.rfind("write error:", 0) == 0 || line.rfind("timeout", 0) == 0) && line != cause)
        {
            cause = line + "; " + cause;
            break;
        }
    EXPECT_EQ(causeAtQuestion, cause);
    const std::string& asked = rig.view.questions[0].text;
    EXPECT_EQ(asked.substr(asked.find("\n\nThe log says: ") + 2), "The log says: " + cause) << asked;
    EXPECT_EQ(rig.setup.causes[module].ToStdString(), row.answer == wxYES ? "" : cause);
    if (row.notLogged)
    {
        EXPECT_FALSE(rig.log.Has(row.notLogged));
    }
    if (row.answer == wxYES)
    {
        EXPECT_EQ(target, STEP_NEXT);
        EXPECT_EQ(ResultText(rig.setup.results[module]), successResult);
        EXPECT_TRUE(rig.log.Has("retry selected"));
        if (programmed)
            programmed(rig);
    }
    else
    {
        EXPECT_EQ(target, row.answer == wxNO ? STEP_NEXT : STEP_FINISHED);
        EXPECT_EQ(ResultText(rig.setup.results[module]), row.result);
        EXPECT_TRUE(rig.log.Has(row.answer == wxNO ? "skip step selected" : "terminate selected"));
    }
}

} // namespace enginetest
