// The virtual unit: a simulated receiver on the far end of a pseudo-terminal
// (or of a real serial port), answering as a unit does in normal operation,
// in recovery firmware and in the main controller's Renesas boot loader. It
// runs on a thread of its own; everything below may be called from any
// thread. unit/README.md describes its behaviour, options and faults.
#pragma once

#include "link/Outcome.h"
#include "unit/ModuleSession.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu {

enum class UnitMode
{
    Normal,     // main firmware running, text protocol at 115,200 baud
    Recovery,   // recovery firmware: "Main.Model=Recover"
    BootLoader, // held in the Renesas boot loader, 9,600 baud
};

// "normal", "recovery", "boot-loader".
const char* ModeName(UnitMode mode);
bool ParseMode(const std::string& text, UnitMode& mode);

// The host's silence after which the unit leaves a module loader, or its
// boot loader starts again at 9,600 baud: a second times the time scale, and
// never less than a real second, so that a host the machine holds back for
// a moment is not taken for one that has ended its attempt.
constexpr unsigned kSilenceFloorMs = 1000;
// The host's pause that ends a stream of unknown length (GapMs): a second
// times the time scale, never less than this.
constexpr unsigned kGapFloorMs = 400;

using IdCode = std::array<uint8_t, 7>;
// The ID code the unit's flash holds unless told otherwise.
constexpr IdCode kDefaultIdCode = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Fourteen hexadecimal digits, first byte first.
bool ParseIdCode(const std::string& text, IdCode& code);
std::string FormatIdCode(const IdCode& code);

// The keys of UnitMemory::versions the unit answers queries for.
extern const char* const kVersionKeys[7];
// The versions a new unit reports ("Main.Version" -> "v2.10"), a little
// older than the firmware the loader carries; a key left out is not reported.
std::map<std::string, std::string> DefaultVersions();

struct UnitOptions
{
    // Identity. Empty (or unset) means: as the state folder remembers it,
    // otherwise the default (R430, R430_HX21_XM, 00000000, ...).
    std::string model;
    std::string build;
    std::string videoConfig; // the "Video.Config" text, eight hex digits
    std::string serial;
    std::map<std::string, std::string> versions; // "Main.Version" -> "v2.10"; "" = not reported
    std::optional<UnitMode> mode;
    std::optional<IdCode> idCode;

    // Folder holding flash, versions, settings and identity between runs;
    // empty: nothing is kept.
    std::string stateDir;
    // "key=value" lines applied to the user settings at start.
    std::string settingsFile;

    bool pacing = false;    // bytes no faster than the line speed allows
    double timeScale = 1.0; // the unit's own waits and its silence limit
    UnitFaults faults;      // in force for the whole run
    UnitFaults onceFaults;  // dropped after the first attempt they took part in
    std::string traceFile;  // every byte, with time and direction
    std::string device;     // serve this serial port instead of a pseudo-terminal
    std::string linkPath;   // a symlink to the slave, made at start, removed at stop

    // A trace (the host's or the unit's) to answer from instead of
    // simulating (see unit/Replay.h); identity, mode and faults then play no
    // part. onReplay hears, on the unit's thread, where the host first
    // differs, that the replay is complete, or where it stopped.
    std::string replayFile;
    std::function<void(const std::string&)> onReplay;
};

// What the host has sent, as the unit took it.
struct UnitCounters
{
    unsigned long bytesReceived = 0;
    unsigned long bytesSent = 0;
    unsigned long garbledBytes = 0;  // arrived at a speed other than the unit's
    unsigned long linesReceived = 0; // text lines, empty ones not counted
    unsigned long queries = 0;       // "key?" answered
    unsigned long groupQueries = 0;
    unsigned long settingsApplied = 0;
    unsigned long audysseyUnlocks = 0; // "Audyssey.Upgrade=Yes"
    unsigned long loadersReceived = 0; // blocks after "Main.Upgrade=Boot"
    unsigned long sessionsRun = 0;
    unsigned long windowOverruns = 0; // loaders that stopped acknowledging a host too far ahead
    unsigned long mainBlocks = 0;     // 1 KiB main image blocks stored
    unsigned long programmingsCompleted = 0;
    unsigned long bootLoaderSyncs = 0;
    unsigned long queriesIgnored = 0; // "key?" left unanswered by the deaf fault
    // Times the unit took up a module loader ("Main.Upgrade=OK" said), or
    // its boot loader began an attempt (a speed change or a command past the
    // probe), and times it left one again: the exchange complete, or the host
    // silent for the end of an attempt or a power cycle. The unit is ready for
    // the next attempt when the two agree; tests wait for that, not for the
    // silence.
    unsigned long loadersEntered = 0;
    unsigned long loadersLeft = 0;
};

// How a replay goes (UnitOptions::replayFile).
struct ReplayStatus
{
    bool complete = false; // the host sent every recorded byte and got every reply
    bool differs = false;  // the host sent something else (or more): see report
    size_t hostOffset = 0; // host bytes that matched; where it differs
    size_t hostBytes = 0;  // host bytes in the recording
    size_t traceLine = 0;  // the trace line of the byte expected at hostOffset
    std::string report;    // the last thing the replay said, empty before
};

struct UnitIdentity
{
    std::string model;
    std::string build;
    std::string videoConfig;
    std::string serial;
    IdCode idCode = kDefaultIdCode;
    UnitMode mode = UnitMode::Normal;
    bool powerOn = false;
};

class CVirtualUnit
{
public:
    explicit CVirtualUnit(UnitOptions options = {});
    ~CVirtualUnit(); // stops the unit
    CVirtualUnit(const CVirtualUnit&) = delete;
    CVirtualUnit& operator=(const CVirtualUnit&) = delete;

    // Loads the state folder, opens the line and starts answering; failed
    // with the reason when it cannot (a bad state file, a line that does not
    // open).
    qwj::Outcome Start();
    // Stops answering and saves the state folder; failed with the reason when
    // the state could not be saved. Safe to call twice.
    qwj::Outcome Stop();
    // The unit's power is cut: it falls silent at once, mid-sentence, and
    // keeps only what its state folder holds (written as it goes: after
    // every loader session, and as soon as the main flash starts being
    // rewritten); nothing is saved on the way out. The line stays as it is,
    // as the computer's adapter does, so the host sees a unit that says
    // nothing. Failed when it is not running.
    qwj::Outcome PowerCut();
    // The power comes back after a cut: the unit starts again from its
    // state folder alone (a unit whose main flash was being rewritten in
    // its boot loader), on the same line. Failed with the reason when the
    // state cannot be read or the power was not off.
    qwj::Outcome PowerOn();
    // The device path the host opens: the pty slave, or the served device.
    std::string SlavePath() const;

    UnitIdentity Identity() const;
    unsigned UnitBaud() const;
    // Every user setting the unit holds: the 771 catalogue keys and the
    // others (Terminal, ...), as the unit stores them.
    std::map<std::string, std::string> Settings() const;
    std::string Setting(const std::string& key) const;
    // Sets (or adds) a user setting, as if the host had written it.
    void SetSetting(const std::string& key, const std::string& value);
    UnitMemory Memory() const;
    UnitCounters Counters() const;
    // The last text lines received (at most a few thousand), oldest first.
    std::vector<std::string> ReceivedLines() const;
    // Replaces the faults in force from the next command on.
    void SetFaults(const UnitFaults& faults, const UnitFaults& onceFaults = {});
    // Writes the state folder now; empty on success.
    std::string SaveState();
    // How a replay goes (all false and empty without one).
    ReplayStatus Replay() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace vu
