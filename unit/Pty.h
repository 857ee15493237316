// The master side of a pseudo-terminal: the stand-in for the far end of a
// serial cable. The slave path is what CComPort::Open is given; whatever the
// host writes there is read here, and the other way round.
//
// Hangups: once the last process holding the slave closes it, Linux reports
// a hangup on the master (poll gives POLLHUP at once, read gives EIO) until a
// host opens the slave again; writes still succeed, and a slave opened afresh
// starts cooked, with echo, until its host sets it raw. By default the pty
// therefore keeps a slave descriptor of its own, set raw: the master never
// sees a hangup, bytes written while no host is there wait in the slave's
// queue (CComPort::Open discards them, as a real port would not have them),
// and hosts may open and close the port as often as they like.
//
// That descriptor does not stop exactly one CComPort from opening the slave:
// it holds no flock and was opened before any TIOCEXCL, so CComPort's flock
// (which also stops root) and TIOCEXCL (everyone else) still refuse a second
// opener. Because the tty outlives each host session, CComPort clears
// TIOCEXCL when it closes, or the flag would refuse every later opener.
//
// With holdSlave false, Read() treats EIO/POLLHUP as "no host yet" and waits,
// in 10 ms steps, until its deadline; what Write() sends while no host is
// there may be lost or echoed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct termios;

class CPty
{
public:
    explicit CPty(bool holdSlave = true);
    ~CPty();
    CPty(const CPty&) = delete;
    CPty& operator=(const CPty&) = delete;

    // False when the pseudo-terminal could not be created; GetError() says why.
    bool IsOk() const { return master >= 0; }
    const std::string& GetError() const { return error; }

    // Path of the slave (/dev/pts/N), for CComPort::Open.
    const std::string& GetSlavePath() const { return slavePath; }
    // Non-blocking master descriptor, for callers that poll it themselves.
    int GetMasterFd() const { return master; }

    // The line settings the host applied to the slave, read on the master.
    bool GetHostSettings(termios& settings) const;
    // The host's current speed in bits/s (9600, 115200 ...); 0 when unknown.
    unsigned GetHostBaud() const;

    // Writes all bytes, waiting while the slave's input queue is full.
    // False on an error or when the queue stays full for timeoutMs.
    bool Write(const void* data, size_t count, unsigned timeoutMs = 2000);
    // Reads up to count bytes until all arrived or timeoutMs has passed in
    // total (0: only what is waiting). Returns the number read.
    size_t Read(void* buffer, size_t count, unsigned timeoutMs);

private:
    int master = -1;
    int slave = -1;
    std::string slavePath;
    std::string error;
};
