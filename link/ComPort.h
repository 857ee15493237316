// One serial connection to the unit: raw bytes with total time-outs, and the
// text-line operations the unit's protocol is built from.
#pragma once

#include "link/FdIo.h"
#include "link/Outcome.h"
#include "link/Timing.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class wxRegEx;

namespace qwj {
class CLineTrace;
}

class CComPort
{
public:
    CComPort();
    virtual ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // Appends the device path of every serial port present (/dev/ttyUSB0 ...).
    static void EnumeratePorts(wxArrayString& ports);
    // The same, reading the tty class folder given (tests point it at a fake
    // tree): entries with device/driver, minus ttyS* whose type is 0.
    static void EnumeratePortsIn(const wxString& ttyClassDir, wxArrayString& ports);

    // termios speed code for a rate in bits/s, 0 for a rate we do not offer;
    // and back (0 for an unknown code).
    static unsigned BaudToSpeed(unsigned baud);
    static unsigned SpeedToBaud(unsigned speed);

    // Opens the device exclusively, raw 8N1, no flow control, DTR on, RTS off;
    // a name without "/" is looked up in /dev. Closes any port held first.
    // On failure the port stays closed and the reason is the system's text
    // (permission denied, busy, no such device).
    qwj::Outcome Open(const wxString& name, unsigned baud);
    // Lifts the exclusive-use flag and the lock this port set, then closes
    // it. Nothing happens when it is not open.
    void Close();
    bool IsOpen() const { return fd >= 0; }
    // The name last given to Open, as given.
    const wxString& GetName() const { return name; }
    // The last failed Open's errno (0 after a successful one), for telling
    // a busy port from a forbidden one.
    int GetOpenErrno() const { return openErrno; }

    // Ok until a read or write failed with an error rather than by running
    // out of time: the device hung up or reported an I/O error (the unit was
    // switched off, the cable or the USB adapter pulled). From then on it
    // carries the first such error's text ("Input/output error", "the line
    // hung up") and every read and write fails at once. The next Open starts
    // afresh.
    const qwj::Outcome& Line() const { return line; }
    bool IsGone() const { return !line; }

    // Clears the exclusive-use flag and drops the lock of every port open in
    // this process, from any thread: a process about to end without closing
    // its ports (a signal, Exit while a worker runs) must not leave them
    // refused to the next run. The ports stay open until the process ends.
    static void ReleaseAllForExit();

    // Both directions to this speed at once, without draining first (a
    // Write has already waited for its bytes to leave). False for a speed
    // BaudToSpeed does not know or a port that is not open.
    bool SetBaudRate(unsigned baud);
    // The total time-out of the next reads, in milliseconds of this port's
    // time base. False when the port is not open.
    bool SetReadTimeout(unsigned ms);

    // Every time-out and budget given to this port is counted on this clock
    // (real time until one is set). The clock must outlive the port.
    void SetTimeBase(const qwj::CTimeBase* time) { this->time = time ? time : &qwj::CTimeBase::RealTime(); }
    const qwj::CTimeBase& Time() const { return *time; }

    // Writes every byte and waits until they have left the port. Gives up
    // after a few seconds (of this port's time base) without progress;
    // false when not every byte went out (an error also lands in Line()).
    bool Write(const void* data, size_t count);
    bool WriteByte(uint8_t byte);
    // Why the last failed write failed: the line's error, the port not being
    // open, or a far end that took no byte for the stall time.
    const wxString& WriteError() const { return writeError; }
    // Bytes written through this port since it was made, over every Open.
    // Read it on the thread that writes.
    uint64_t BytesWritten() const { return bytesWritten; }
    // Of those, the bytes that have left on the wire by now: a line without
    // flow control carries ten bits a byte at its speed, and what it cannot
    // have carried yet is still queued. Write's tcdrain does not tell: a
    // pseudo-terminal or a USB adapter with a deep buffer takes kilobytes at
    // once and reports them gone, and TIOCOUTQ reads 0 on a pseudo-terminal.
    // A front end shows transfers with this. Read it on the thread that
    // writes.
    uint64_t BytesOnLine() const;
    // For tests of what a pulled adapter does to a transfer: once count more
    // bytes have gone out, the line fails as a dead device's does (EIO), in
    // the middle of a write if need be, until the next Open.
    void FailWritesAfter(uint64_t count) { failWritesAt = bytesWritten + count; }
    // Reads up to count bytes within timeoutMs in total (0: only what is
    // buffered). True only when all count bytes arrived; *received (when
    // given) holds how many did.
    bool Read(void* buffer, size_t count, size_t* received, unsigned timeoutMs);
    // Drops what has arrived and not been read, and what waits to be sent.
    bool Purge();
    // Holds the line in the break state until ClearBreak.
    bool SetBreak();
    bool ClearBreak();
    // A break of ms milliseconds of real time: its length is a signal on
    // the wire, so the time base does not shorten it. False, with the
    // system's reason in BreakError(), when the port or the driver refused
    // it (some USB adapters do).
    bool SendBreak(unsigned ms);
    const wxString& BreakError() const { return breakError; }
    // Breaks sent through this port since it was made, over every Open.
    unsigned BreaksSent() const { return breaksSent; }
    // Reads of this port that wait for the far end at this moment, from any
    // thread: a far end played by a test sees that the host has sent all it
    // will send before it hears back (a write returns once its bytes have
    // left).
    unsigned WaitingReads() const { return waitingReads; }

    // Records every byte read and written on this port, its openings, speed
    // changes, purges and breaks in trace under the port's name (null: no
    // trace). The trace belongs to the session and must outlive the port.
    void SetTrace(qwj::CLineTrace* trace) { this->trace = trace; }

    // Line protocol. CR and LF each end a line. A line longer
    // than kMaxLineLength characters is dropped whole: the unit never sends
    // one, so it is noise (another device, a wrong speed), and keeping it
    // would let such a port fill the memory.
    static constexpr size_t kMaxLineLength = 4096;
    // A received byte above 127 becomes the character U+FF00 + byte, and
    // that character goes out again as the same byte: a line the unit sent
    // (a setting value with its accents) travels back byte for byte. Bytes
    // below 128 are themselves; any other character has no byte on the
    // line and goes out as '_'. The program's own commands are ASCII.
    static constexpr uint32_t kHighByteBase = 0xFF00;
    static wxUniChar CharOf(uint8_t byte);
    static uint8_t ByteOf(wxUniChar c);
    // The command as one write, with a CR before and after it unless told
    // otherwise; false when the write failed.
    bool SendCommand(const wxString& command, bool leadingCR = true, bool trailingCR = true);
    // The next non-empty line. The budget is for the whole line, but while
    // bytes keep arriving at most minStepMs (real time) apart the line may
    // run past it. False when no line was complete in time.
    bool ReadLine(wxString& line, unsigned budgetMs, unsigned minStepMs);
    // ReadLine that never runs past end (real time), however many bytes
    // keep coming: a line still arriving then is given up on. On false,
    // *endReached (when given) tells whether the end cut the wait short,
    // however little was left of it, rather than the budget running out:
    // the clock read afterwards cannot tell, as a wait may end a little
    // before its time.
    bool ReadLineUntil(wxString& line, unsigned budgetMs, unsigned minStepMs, qwj::SteadyClock::time_point end,
                       bool* endReached = nullptr);
    // Reads lines until one matches the extended expression (ignoring case
    // if asked). Every line gets the whole budget again, so the wait lasts
    // as long as the unit keeps talking. False on silence or a bad
    // expression; line holds the matching line.
    bool WaitForLine(wxString& line, const wxString& regex, bool ignoreCase, unsigned budgetMs);
    // WaitForLine that hands every line that does not match to other.
    bool WaitForLine(wxString& line, const wxString& regex, bool ignoreCase, unsigned budgetMs,
                     const std::function<void(const wxString&)>& other);
    bool WaitFor(const wxString& regex, bool ignoreCase, unsigned budgetMs);
    // The same wait with a hard end: it gives up once budgetMs have passed
    // (plus one short step, so that a line already arriving completes),
    // however many bytes or lines keep coming. Past the end it still reads
    // what is already waiting, up to one line's worth, so a budget of 0
    // examines a reply that has arrived. For a far end that may be any device.
    bool WaitForLineWithin(wxString& line, const wxString& regex, bool ignoreCase, unsigned budgetMs);
    // As WaitFor (every line gets the whole budget again), but never longer
    // than limitMs in all: a far end that keeps talking without ever giving
    // the awaited line is given up on.
    bool WaitForReply(const wxString& regex, bool ignoreCase, unsigned budgetMs, unsigned limitMs);
    // Reads exactly count bytes within timeoutMs in total and compares them.
    bool Expect(const void* bytes, size_t count, unsigned timeoutMs);
    bool ExpectByte(uint8_t byte, unsigned timeoutMs);
    // Skips bytes until the pattern has arrived. The time-out counts per
    // byte, so noise that keeps coming keeps the search going.
    bool ScanFor(const void* pattern, size_t length, unsigned timeoutMs);

private:
    struct Bound;

    qwj::Outcome Fail(int err);
    // Notes a read or write error (errno, or qwj::kHangUp): the port is gone.
    void Lost(int err);
    // Read with a time-out in real milliseconds.
    bool ReadFor(void* buffer, size_t count, size_t* received, unsigned realMs);
    // ReadLine, ending at bound's end when one is given.
    bool ReadLineWithin(wxString& line, unsigned budgetMs, unsigned minStepMs, Bound* bound);
    const wxRegEx* Compile(const wxString& regex, bool ignoreCase);
    // What moved on the line, where a read ran out of time (ms: its time-out
    // in real time), and remarks, into the trace when there is one.
    void TraceWrite(const void* data, size_t count);
    void TraceRead(const void* data, size_t got, size_t wanted, unsigned ms);
    void TraceNote(const wxString& text);

    int fd = -1;
    // Whether this instance set TIOCEXCL and so must clear it on close.
    bool exclusive = false;
    unsigned readTimeoutMs = 1000;
    const qwj::CTimeBase* time = &qwj::CTimeBase::RealTime();
    wxString name;
    int openErrno = 0;
    qwj::Outcome line;
    uint64_t bytesWritten = 0;
    // The line speed the port was last set to, and when the bytes written so
    // far will all have left at it.
    unsigned lineBaud = 0;
    std::chrono::steady_clock::time_point lineBusyUntil;
    uint64_t failWritesAt = UINT64_MAX;
    wxString writeError;
    wxString breakError;
    unsigned breaksSent = 0;
    std::atomic<unsigned> waitingReads{0};
    qwj::CLineTrace* trace = nullptr;
    // The last expression compiled by WaitForLine: callers wait for the same
    // reply many times in a row.
    std::unique_ptr<wxRegEx> regex;
    wxString regexText;
    int regexFlags = 0;
};

// Sends "key?" and returns the value of the unit's "key=value" reply (letter
// case ignored), or an empty text when none came within the budget. The
// budget is a hard one (WaitForLineWithin): a line that keeps talking about
// other things does not hold the question open.
wxString QueryUnit(CComPort& port, const wxString& key, unsigned budgetMs = 500);
// The text as an extended expression that matches exactly that text: every
// character an expression reads specially gets a backslash. With dotsMatchAny
// a "." stays a wildcard. A surrogate code point (which the expression engine
// refuses) becomes ".", so the result always compiles.
wxString EscapeRegex(const wxString& text, bool dotsMatchAny = false);
