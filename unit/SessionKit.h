// What every module loader of the virtual unit has in common: its
// announcement, the "silent-loader" fault, reading the host's bytes with the
// line's silence as the end of the exchange, acknowledged blocks under a
// window, and the stand-in header that names an image's version.
#pragma once

#include "unit/ModuleSession.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vu {

class CSessionIo;

class CLoaderSession : public CModuleSession
{
public:
    // faultPrefix: the start of the module's fault names ("hx904l-");
    // standInName: the loader block's name when it is a generated stand-in
    // ("loader_dsp.bin"), which MakeModuleSession checks a header against.
    CLoaderSession(std::string announcement, size_t loaderLength, std::string faultPrefix, std::string standInName);

    std::string Announcement() const override { return announcement; }
    // "silent-loader" stops every loader; "silent-loader=<length>" only the
    // loader of that many bytes.
    bool Announces(const UnitFaults& faults) const override;
    void Run(CUnitLineBase& line, UnitMemory& memory, const UnitFaults& faults) final;
    bool Overran() const override { return overran; }

    size_t LoaderLength() const { return loaderLength; }
    const std::string& StandInName() const { return standInName; }

protected:
    // The module's side of the exchange. False when it broke off (the host
    // went silent or a fault cut it short); the unit then ignores the host
    // until it falls silent.
    virtual bool Exchange(CSessionIo& io, UnitMemory& memory) = 0;

private:
    std::string announcement;
    size_t loaderLength;
    std::string faultPrefix;
    std::string standInName;
    bool overran = false;
};

// One run of a module's exchange: the line, the faults with the module's
// prefix ("hx904l-"), and the count of blocks acknowledged so far.
class CSessionIo
{
public:
    CSessionIo(CUnitLineBase& line, const UnitFaults& faults, std::string prefix);

    // Reads n bytes, however slowly they come, as long as the host never
    // pauses for the silence length. False on silence or stop.
    bool Receive(void* buffer, size_t n);
    // Like Receive, but allows the host firstMs before its first byte, for a
    // host that pauses on purpose before it speaks.
    bool ReceiveAfter(void* buffer, size_t n, unsigned firstMs);
    // Like Receive, but returns how many arrived before the host fell silent.
    size_t ReceiveSome(void* buffer, size_t n);
    bool ReceiveU32(uint32_t& value);
    bool ReceiveU16(uint16_t& value);
    // A text line from the host (CR or LF ends it; empty lines are skipped),
    // within the silence length per byte.
    bool ReceiveLine(std::string& text);

    void Send(const void* data, size_t n) { line.Write(data, n); }
    void SendU32(uint32_t value);
    void SendOK() { Send("OK", 2); }
    void SendLine(const std::string& text) { line.WriteLine(text); }
    // The CRC-32 of data, the module's check of what it stored: wrong under
    // "<prefix>bad-crc=index"; under "<prefix>no-crc=index" nothing is sent
    // and the result is false.
    bool SendCrc32(const std::vector<uint8_t>& data, long index = 0);

    // length bytes into dest in blocks of block bytes, each answered "OK",
    // with at most window blocks unacknowledged (CBlockWindow). The fault
    // "<prefix>drop-ack=k" leaves block k of this run (counted from 0 over
    // the whole run) unanswered: false, as after silence.
    bool ReceiveBlocks(uint8_t* dest, size_t length, size_t block, size_t window);

    // Ignores whatever the host still sends until it falls silent: the
    // unit's answer to a broken exchange (returns at once after silence).
    void FallSilent();

    // The module's fixed waits, through the line's time scale.
    void Wait(unsigned ms) { line.Wait(ms); }
    unsigned SilenceMs() const { return line.SilenceMs(); }
    unsigned GapMs() const { return line.GapMs(); }
    bool Stopped() const { return line.StopRequested(); }

    // "<prefix><name>" is set.
    bool Fault(const char* name) const;
    // "<prefix><name>=index" is set, or the fault is set without a number
    // (negative), which hits every index.
    bool FaultAt(const char* name, long index) const;
    long FaultValue(const char* name, long otherwise) const;

    // A remark in the unit's trace.
    void Note(const std::string& text) { line.Note(text); }
    bool Overran() const { return overran; }

private:
    friend class CBlockWindow;

    // Up to n bytes, allowing firstMs before the first and the silence
    // length after each.
    size_t ReceiveWithin(uint8_t* buffer, size_t n, unsigned firstMs);

    CUnitLineBase& line;
    const UnitFaults& faults;
    std::string prefix;
    long blocks = 0;
    bool hostSilent = false;
    bool overran = false;
};

// The receiving end of a sliding window: blocks of block bytes (the last of
// a stream may be shorter), each answered "OK" once stored, with at most
// window blocks sent and not yet acknowledged. A receiver's buffer holds no
// more, so a host that sends further ahead has lost bytes on a real unit.
//
// Acknowledgements lag a little, as a flash write makes them, and go out as
// soon as the host pauses (it then waits for one). Before each the unit
// counts the blocks the host has begun, read or still waiting on the line,
// against the acknowledgements it has sent: a host that keeps its window
// can never have begun more than window beyond them, whatever the timing.
// One that has is noted in the trace and gets no "OK" any more, which is
// how a receiver's overrun buffer shows. The lag gives an overrunning host
// time to show itself even when the unit keeps pace with the line.
class CBlockWindow
{
public:
    CBlockWindow(CSessionIo& io, size_t block, size_t window);

    // length bytes into dest, block by block, each Stored. False as Next
    // and Stored are.
    bool Receive(uint8_t* dest, size_t length);
    // The next block (n bytes, at most the block size) into dest; fewer
    // when the host paused for the line's GapMs() first (how a stream of
    // unknown length ends) or overran the window. Owed
    // acknowledgements go out meanwhile as they fall due.
    size_t Next(uint8_t* dest, size_t n);
    // The block just received is stored: its "OK" is owed. False under
    // "<prefix>drop-ack" for it, once the earlier ones are out.
    bool Stored();
    // Sends every owed "OK" as it falls due. False when the host overran
    // the window, now or before.
    bool Settle();

private:
    using Clock = std::chrono::steady_clock;

    // Sends count owed acknowledgements (the oldest first), each after the
    // overrun check; false at an overrun.
    bool Acknowledge(size_t count);
    // Sends those that are due, or all when the host has paused.
    bool AcknowledgeDue();

    CSessionIo& io;
    size_t block;
    size_t window;
    size_t taken = 0; // bytes of the stream read so far
    size_t acked = 0;
    std::deque<Clock::time_point> owed; // when each owed "OK" falls due
    Clock::time_point lastArrival;
};

// Name and version of a stand-in header "QWJ2-STANDIN <name> <version>\n" at
// the start of data; false when there is none.
bool ParseStandInHeader(const uint8_t* data, size_t length, std::string* name, std::string* version);
// The version a stand-in header names; empty for a real image and for a
// loader (whose header carries "-").
std::string StandInVersion(const std::vector<uint8_t>& data);
// Sets versions[key] from the stand-in header of data, when it names one
// (loaders carry "-"). A real image has no header and leaves it unchanged.
void NoteVersion(UnitMemory& memory, const std::string& key, const std::vector<uint8_t>& data);

} // namespace vu
