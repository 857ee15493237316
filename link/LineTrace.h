// A trace of the serial line to the unit: every byte with its time and
// direction, and remarks. The loader (--trace) and the virtual unit write the
// same text, and the virtual unit replays either:
//
//   # time in seconds, H>U host to unit, U>H unit to host, bytes in hex
//       0.000000 # recorded on the host's side, 2024-05-01 14:03:07
//       0.000210 # port /dev/ttyUSB0
//       0.000260 # opened at 9600 baud
//       0.052311 H>U 00 00 00
//       0.412002 U>H B0
//       0.730101 H>U F5 DF FF 0F 07 ** ** ** ** ** ** **  # ID code masked (7 bytes)
//
// Directions are the wire's, whichever end wrote the trace. A remark stands
// on a line of its own ("time # text") or after a chunk ("  # text"). The
// remarks the replay reads: "recorded on the host's side", "time scale X"
// (the recorded run's waits were X times real time), "port NAME" (what
// follows happened on that port: a host trying several ports names each),
// and the line speed: "opened at N baud" and "host at N baud" on the host's
// side, "unit at N baud" and "unit now at N baud" on the unit's.
//
// The boot loader's ID code never reaches the file: the seven bytes after an
// ID check command (F5, the code's address DF FF 0F, its length 07) are
// written "**", whoever sends them and however the writes split them.
#pragma once

#include "link/Outcome.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qwj {

enum class TraceSide
{
    Host,
    Unit
};

enum class TraceDirection
{
    HostToUnit,
    UnitToHost
};

class CLineTrace
{
public:
    CLineTrace() = default;
    ~CLineTrace();
    CLineTrace(const CLineTrace&) = delete;
    CLineTrace& operator=(const CLineTrace&) = delete;

    // Creates (or empties) the file and writes the header and the side;
    // failed with the file's name and the system's reason.
    Outcome Open(const std::string& path, TraceSide side);
    bool IsOpen() const { return file != nullptr; }

    // Bytes that crossed the line on port ("" for a trace of one line), with
    // a remark after them if given. Every call reaches the file at once, so
    // a run that dies loses nothing.
    void Bytes(const std::string& port, TraceDirection direction, const uint8_t* data, size_t count,
               const std::string& remark = std::string());
    void Note(const std::string& port, const std::string& text);
    // Chunks of one direction on one port share a line while they come
    // within ms of its first: the host reads its replies a byte at a time.
    // 0 (the default): every chunk on a line of its own.
    void JoinWithin(unsigned ms) { joinMs = ms; }

private:
    using Clock = std::chrono::steady_clock;

    // Looks for the ID check command in the bytes the host sends on port.
    struct Masker
    {
        size_t matched = 0; // bytes of the command seen so far
        size_t left = 0;    // code bytes still to mask
    };

    double Now() const;
    void EndLine();
    void SwitchPort(const std::string& port, double time);

    std::mutex lock;
    FILE* file = nullptr;
    Clock::time_point start;
    unsigned joinMs = 0;
    std::map<std::string, Masker> maskers;
    std::string port; // of the last line written
    // A chunk line left open for the next chunk to join.
    bool lineOpen = false;
    TraceDirection lineDirection = TraceDirection::HostToUnit;
    double lineStart = 0; // when its first chunk came
};

// A trace read back.
struct TraceEntry
{
    size_t line = 0; // in the file, from 1
    double time = 0;
    std::string port;
    bool isBytes = false;
    TraceDirection direction = TraceDirection::HostToUnit;
    std::vector<int> bytes; // -1 for a masked byte
    std::string text;       // the remark (a chunk's own, or a remark line)
};

struct TraceFile
{
    TraceSide side = TraceSide::Unit;
    double timeScale = 1.0;
    std::vector<TraceEntry> entries;
};

// Reads a trace; failed with the file, the line and what is wrong there.
Outcome ReadTrace(const std::string& path, TraceFile& trace);

// The line speed a remark names ("opened at", "host at", "unit at", "unit
// now at" N baud), 0 for any other remark.
unsigned RemarkBaud(const std::string& text);

// The remarks both ends write and the replay reads.
namespace trace {
constexpr char kHostSide[] = "recorded on the host's side";
constexpr char kUnitSide[] = "recorded on the unit's side";
constexpr char kTimeScale[] = "time scale ";
constexpr char kPort[] = "port ";
} // namespace trace

} // namespace qwj
