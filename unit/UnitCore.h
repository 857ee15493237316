// Inside the virtual unit: the state its thread works on and the parts it is
// made of. The text protocol lives in Firmware.cpp, the Renesas boot loader
// in BootLoader.cpp, the state folder in UnitState.cpp, the rest in
// VirtualUnit.cpp.
#pragma once

#include "unit/Replay.h"
#include "unit/UnitLine.h"
#include "unit/UserSettings.h"
#include "unit/VirtualUnit.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vu {

class CMcuSession;

struct CVirtualUnit::Impl
{
    explicit Impl(UnitOptions options) : options(std::move(options)) {}

    UnitOptions options;
    std::unique_ptr<CUnitLine> line;
    std::unique_ptr<CReplay> replay; // answering from a trace
    std::thread worker;
    bool started = false;

    // Everything below is shared with the caller's threads.
    mutable std::mutex lock;
    UnitIdentity identity;
    UnitMemory memory;
    CUserSettings settings;
    UnitCounters counters;
    std::deque<std::string> received;
    UnitFaults faults;
    UnitFaults onceFaults;

    // The power was cut (PowerCut): nothing is saved any more until it
    // comes back.
    bool off = false;

    // Unit thread only.
    bool audysseyUnlocked = false;

    void Run();

    // The faults in force now (the run's and the one-shot ones).
    UnitFaults Faults() const;
    // An attempt is over: the one-shot faults have done their part.
    void EndAttempt();
    // A one-shot fault that acts outside the attempts has done its part.
    void Struck(const std::string& fault);
    static bool IsSettingsFlip(const std::string& fault);
    UnitMode Mode() const;
    void SetMode(UnitMode mode);
    template <class F>
    void Count(F change)
    {
        std::lock_guard<std::mutex> guard(lock);
        change(counters);
    }

    // Firmware.cpp: normal operation and recovery firmware.
    enum class After
    {
        Nothing,
        BootLoader,
        LoaderFollows
    };
    void RunFirmware();
    After Command(const std::string& text);
    After Query(const std::string& key, const UnitFaults& faults);
    After Setting(const std::string& key, const std::string& value, const UnitFaults& faults);
    // Each line with the given end, after noise when "stray-bytes" is set.
    void Reply(const std::vector<std::string>& lines, const UnitFaults& faults, const char* end = "\r\n");
    void RunModuleLoader();

    // BootLoader.cpp: the main controller's Renesas boot loader, and the
    // first-stage loader that takes the second stage through it.
    void RunBootLoader();
    bool RunFirstStage(const std::vector<uint8_t>& program);

    // A module loader's exchange on a copy of the memory, committed after.
    // For the main controller the outcome changes the unit: a completed
    // image resets the settings and names version, build and configuration
    // word; a power cut leaves the unit in its boot loader.
    void RunSession(CModuleSession& session);
    void MainProgrammed(const CMcuSession& session);
    // The main flash is about to be rewritten: the state folder (what the
    // unit keeps through a power cut) says so at once, as a controller
    // whose firmware is half written starts in its boot loader.
    void MainFlashRewritten();
    // Identity, memory and settings as a unit starts with: the defaults,
    // then the state folder; an error text, empty on success.
    std::string LoadFresh();

    // UnitState.cpp: the state folder. An error text, empty on success.
    std::string LoadState();
    std::string SaveStateLocked(); // with the lock held
    // CRC-32 of each flash file as last read or written, so that a save
    // rewrites only the modules that changed.
    std::map<std::string, uint32_t> flashOnDisk;
};

// Applies a file of "key=value" lines to the settings; failed with the file,
// the line and what is wrong with it.
qwj::Outcome LoadSettingsFile(const std::string& path, CUserSettings& settings);

} // namespace vu
