// The seam between the virtual unit's core (line, text protocol, main
// controller, boot loader) and the module loaders it can run after
// "Main.Upgrade=Boot". A session speaks one module's byte protocol from the
// unit's side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vu {

// Faults the unit is told to inject, so that every failure path of the loader
// can be exercised end to end. Named, with an optional number, as given on
// the command line ("--fault mcu-drop-ack=3"); each part of the unit reads the
// names it knows and documents them where it reads them.
struct UnitFaults
{
    std::map<std::string, long> items;

    bool Has(const std::string& name) const { return items.count(name) != 0; }
    long Get(const std::string& name, long otherwise = -1) const
    {
        auto it = items.find(name);
        return it == items.end() ? otherwise : it->second;
    }
};

// What the unit's side of the line offers a session.
class CUnitLineBase
{
public:
    virtual ~CUnitLineBase() = default;
    // Reads exactly n bytes within timeoutMs in total. False on time-out or
    // stop; *got (when given) holds how many arrived. Bytes sent by the host
    // at a speed other than the unit's are garbage by the time they arrive.
    virtual bool Read(uint8_t* buffer, size_t n, unsigned timeoutMs, size_t* got = nullptr) = 0;
    // Reads at least one byte within timeoutMs, then whatever else has
    // arrived, up to max; 0 on time-out or stop. Lets a loader tell the
    // host's silence from a slow stream. The default takes one byte.
    virtual size_t ReadSome(uint8_t* buffer, size_t max, unsigned timeoutMs)
    {
        size_t got = 0;
        if (max > 0)
            Read(buffer, 1, timeoutMs, &got);
        return got;
    }
    // Takes in what the host has sent and no read has taken yet, waiting up
    // to ms for the first new byte, without reading it: the next reads
    // return it as usual. How many new bytes came.
    virtual size_t Gather(unsigned ms) = 0;
    // Bytes that have arrived and no read has taken yet (after Gather, all
    // that the host has sent so far).
    virtual size_t Waiting() const = 0;
    // Sends bytes, paced at the line speed when pacing is on.
    virtual void Write(const void* data, size_t n) = 0;
    // Sends text followed by CR LF.
    virtual void WriteLine(const std::string& text) = 0;
    // Changes the unit's own line speed (the host must follow to understand it).
    virtual void SetUnitBaud(unsigned baud) = 0;
    virtual unsigned GetUnitBaud() const = 0;
    virtual bool StopRequested() const = 0;
    // The unit's own fixed waits (erase, verification, status series),
    // shortened by the unit's time scale option.
    virtual void Wait(unsigned ms) = 0;
    // How long the host may stay silent before a module loader gives up on
    // it and the unit returns to normal operation: about a second. A break
    // cannot cross a pseudo-terminal, so this silence stands in for it; it
    // must stay well below the host's pause after an attempt (2 s, scaled
    // with the host's time scale), or the next command is taken for data.
    virtual unsigned SilenceMs() const { return 1000; }
    // How long the host may pause inside a stream whose length the loader
    // does not know before a pause ends it (a short last block): the same
    // second on a real line. Never longer than SilenceMs().
    virtual unsigned GapMs() const { return SilenceMs(); }
    // A remark for whoever watches the line (the trace file).
    virtual void Note(const std::string& text) = 0;
};

// What a module loader may change: the flash contents per module (named
// "main", "dsp-master", "hx904", ...) and the versions the unit reports.
// The unit keeps them between runs, with its user settings and identity.
struct UnitMemory
{
    std::map<std::string, std::vector<uint8_t>> flash;
    std::map<std::string, std::string> versions; // "Main.Version" ... -> "v1.23"
};

class CModuleSession
{
public:
    virtual ~CModuleSession() = default;
    // The line that announces the loader, e.g. "Main.Upgrade=DSP". Write it
    // with a single line end: the host stops reading at the first CR or LF,
    // and the other byte of a CR LF would come before the loader's first
    // byte (the "OK" or signature the host reads raw).
    virtual std::string Announcement() const = 0;
    // False when the faults keep this loader from starting ("silent-loader"):
    // the core then writes no announcement but still calls Run, which only
    // waits for the host to fall silent.
    virtual bool Announces(const UnitFaults& faults) const
    {
        (void)faults;
        return true;
    }
    // Speaks the module's protocol after the announcement. Returns when the
    // exchange is complete or the host has been silent for about a second.
    virtual void Run(CUnitLineBase& line, UnitMemory& memory, const UnitFaults& faults) = 0;
    // After Run: the host sent more blocks than the loader's window holds,
    // and the loader stopped acknowledging.
    virtual bool Overran() const { return false; }
};

// The session started by a loader program of that many bytes (its lengths
// differ per module), or null for a block the unit does not know. The block's
// bytes are passed too, so a stand-in's readable header can be checked.
std::unique_ptr<CModuleSession> MakeModuleSession(const std::vector<uint8_t>& loader);

} // namespace vu
