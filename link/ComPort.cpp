// The byte layer of CComPort on POSIX termios. The line protocol on top of it
// is in LineProtocol.cpp, the port list in PortList.cpp.
#include "link/ComPort.h"

#include "link/FdIo.h"
#include "link/LineTrace.h"

#include <wx/regex.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A write that makes no progress for this long has a peer that stopped
// reading (a pseudo-terminal nobody drains); a real line without flow
// control always empties, so this never cuts a genuine transfer short.
constexpr unsigned kWriteStallMs = 5000;
constexpr unsigned kWriteStallFloorMs = 2000;

// Pseudo-terminals and some USB adapters have no modem lines; the
// kernel says so with one of these.
bool NotSupported(int err)
{
    return err == ENOTTY || err == EINVAL;
}

// Descriptors of the ports this process holds exclusively, for
// ReleaseAllForExit.
std::mutex heldMutex;
std::vector<int> held;

struct SpeedEntry
{
    unsigned baud;
    speed_t speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

} // namespace

unsigned CComPort::BaudToSpeed(unsigned baud)
{
    for (const auto& e : kSpeeds)
        if (e.baud == baud)
            return e.speed;
    return 0;
}

unsigned CComPort::SpeedToBaud(unsigned speed)
{
    for (const auto& e : kSpeeds)
        if (e.speed == speed)
            return e.baud;
    return 0;
}

CComPort::CComPort() = default;

void CComPort::ReleaseAllForExit()
{
    std::lock_guard<std::mutex> lock(heldMutex);
    for (int heldFd : held)
    {
        ioctl(heldFd, TIOCNXCL);
        flock(heldFd, LOCK_UN);
    }
}

void CComPort::Lost(int err)
{
    if (!line)
        return; // the first failure is the reason
    line = qwj::Outcome::Failed(err == qwj::kHangUp ? wxString("the line hung up") : wxString(std::strerror(err)));
    TraceNote("lost: " + line.Reason());
}

CComPort::~CComPort()
{
    Close();
}

qwj::Outcome CComPort::Fail(int err)
{
    // EWOULDBLOCK comes from flock: someone else holds the port.
    if (err == EWOULDBLOCK)
        err = EBUSY;
    openErrno = err;
    Close();
    return qwj::Outcome::Failed(wxString(std::strerror(err)));
}

qwj::Outcome CComPort::Open(const wxString& portName, unsigned baud)
{
    Close();
    name = portName;
    openErrno = 0;
    line = qwj::Outcome::Ok();
    failWritesAt = UINT64_MAX;

    speed_t speed = BaudToSpeed(baud);
    if (speed == 0)
        return Fail(EINVAL);

    wxString path = portName.Contains("/") ? portName : "/dev/" + portName;
    // Non-blocking from the start: without CLOCAL yet, a plain open of a real
    // port waits for carrier.
    fd = open(path.fn_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Fail(errno);

    // TIOCEXCL refuses later openers, but not root; the flock covers root and
    // every other program that honours the lock convention.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0)
        return Fail(errno);
    exclusive = true;
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        held.push_back(fd);
    }

    // A fresh setting, not a modification of whatever the last user left.
    termios t;
    std::memset(&t, 0, sizeof t);
    t.c_cflag = CS8 | CLOCAL | CREAD | HUPCL;
    // With VMIN 0 an empty read returns 0 even on a non-blocking descriptor,
    // which looks like a hangup; VMIN 1 makes it EAGAIN. Time-outs are ours.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0 || tcsetattr(fd, TCSANOW, &t) != 0)
        return Fail(errno);

    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    if (ioctl(fd, TIOCMBIS, &dtr) != 0 && !NotSupported(errno))
        return Fail(errno);
    if (ioctl(fd, TIOCMBIC, &rts) != 0 && !NotSupported(errno))
        return Fail(errno);

    // Whatever arrived before the port was ours is not an answer to us.
    tcflush(fd, TCIOFLUSH);
    readTimeoutMs = 1000;
    lineBaud = baud;
    lineBusyUntil = std::chrono::steady_clock::now();
    TraceNote(wxString::Format("opened at %u baud", baud));
    if (time->WaitScale() != 1.0)
        TraceNote(wxString::Format("%s%g", qwj::trace::kTimeScale, time->WaitScale()));
    return qwj::Outcome::Ok();
}

void CComPort::Close()
{
    if (fd < 0)
        return;
    TraceNote("closed");
    // The exclusive flag lives on the tty, not on this descriptor: when
    // another descriptor keeps the tty alive (a pseudo-terminal's owner) the
    // flag would outlast us and refuse the next opener. Only the holder may
    // clear it: a refused opener (root passes TIOCEXCL, then loses the flock)
    // must not unlock the port under its owner.
    if (exclusive)
    {
        {
            std::lock_guard<std::mutex> lock(heldMutex);
            held.erase(std::remove(held.begin(), held.end(), fd), held.end());
        }
        ioctl(fd, TIOCNXCL);
        flock(fd, LOCK_UN);
    }
    exclusive = false;
    close(fd);
    fd = -1;
}

bool CComPort::SetBaudRate(unsigned baud)
{
    speed_t speed = BaudToSpeed(baud);
    termios t;
    if (fd < 0 || speed == 0 || tcgetattr(fd, &t) != 0)
        return false;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0 || tcsetattr(fd, TCSANOW, &t) != 0)
        return false;
    lineBaud = baud;
    TraceNote(wxString::Format("host at %u baud", baud));
    return true;
}

bool CComPort::SetReadTimeout(unsigned ms)
{
    if (fd < 0)
        return false;
    readTimeoutMs = ms;
    return true;
}

bool CComPort::Write(const void* data, size_t count)
{
    if (fd < 0)
    {
        writeError = "the port is not open";
        return false;
    }
    if (IsGone())
    {
        writeError = line.Reason();
        return false;
    }
    // Scaled with the other waits, but never so short that a busy machine's
    // scheduling passes for a far end that stopped reading.
    const unsigned stallMs = std::max(kWriteStallFloorMs, time->Budget(kWriteStallMs));
    auto wait = [this, stallMs] { return qwj::PollFor(fd, POLLOUT, static_cast<int>(stallMs)); };
    int error = 0;
    size_t allowed = count;
    if (failWritesAt - bytesWritten < count)
        allowed = static_cast<size_t>(failWritesAt - bytesWritten);
    size_t written = qwj::WriteSome(fd, data, allowed, wait, false, &error);
    if (written == allowed && allowed < count && error == 0)
        error = EIO;
    TraceWrite(data, written);
    bytesWritten += written;
    if (lineBaud > 0)
    {
        const auto now = std::chrono::steady_clock::now();
        const auto wire = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(written * 10.0 / lineBaud));
        lineBusyUntil = std::max(lineBusyUntil, now) + wire;
    }
    if (error != 0)
        Lost(error);
    if (written != count)
    {
        writeError = error != 0 ? line.Reason()
                                : wxString::Format("the unit took no byte for %u ms (%zu of %zu bytes written)",
                                                   stallMs, written, count);
        return false;
    }
    // Synchronous: wait until the bytes have left, so a speed change or a
    // break that follows does not cut into them. Pseudo-terminals may refuse.
    while (tcdrain(fd) != 0 && errno == EINTR)
    {}
    return true;
}

uint64_t CComPort::BytesOnLine() const
{
    if (lineBaud == 0)
        return bytesWritten;
    const double queuedSeconds =
        std::chrono::duration<double>(lineBusyUntil - std::chrono::steady_clock::now()).count();
    if (queuedSeconds <= 0)
        return bytesWritten;
    const auto queued = static_cast<uint64_t>(std::ceil(queuedSeconds * lineBaud / 10.0));
    return queued >= bytesWritten ? 0 : bytesWritten - queued;
}

bool CComPort::WriteByte(uint8_t byte)
{
    return Write(&byte, 1);
}

bool CComPort::Read(void* buffer, size_t count, size_t* received, unsigned timeoutMs)
{
    if (received)
        *received = 0;
    if (!SetReadTimeout(timeoutMs))
        return false;
    return ReadFor(buffer, count, received, time->Budget(readTimeoutMs));
}

bool CComPort::ReadFor(void* buffer, size_t count, size_t* received, unsigned realMs)
{
    if (received)
        *received = 0;
    if (fd < 0 || IsGone())
        return false;
    // One total deadline for the whole call: VMIN/VTIME cannot say that.
    auto deadline = qwj::SteadyClock::now() + std::chrono::milliseconds(realMs);
    auto wait = [&] {
        int left = qwj::MsLeft(deadline);
        if (left <= 0)
            return false;
        ++waitingReads;
        const bool ready = qwj::PollFor(fd, POLLIN, left);
        --waitingReads;
        return ready;
    };
    int error = 0;
    size_t got = qwj::ReadSome(fd, buffer, count, wait, false, &error);
    if (received)
        *received = got;
    if (error != 0)
        Lost(error);
    TraceRead(buffer, got, count, realMs);
    return error == 0 && got == count;
}

bool CComPort::Purge()
{
    TraceNote("purge");
    // What still waited to be sent is dropped: the line is idle now.
    lineBusyUntil = std::min(lineBusyUntil, std::chrono::steady_clock::now());
    return fd >= 0 && tcflush(fd, TCIOFLUSH) == 0;
}

bool CComPort::SetBreak()
{
    TraceNote("break on");
    return fd >= 0 && ioctl(fd, TIOCSBRK) == 0;
}

bool CComPort::ClearBreak()
{
    TraceNote("break off");
    return fd >= 0 && ioctl(fd, TIOCCBRK) == 0;
}

bool CComPort::SendBreak(unsigned ms)
{
    // The clear is tried even when the set failed, and the time always
    // passes: a caller's timing does not depend on the port.
    const bool set = SetBreak();
    const int setErrno = errno;
    // A plain sleep: the break's length is a signal on the wire, not a
    // protocol pause to be shortened.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const bool cleared = ClearBreak();
    const int clearErrno = errno;
    if (set && cleared)
    {
        ++breaksSent;
        return true;
    }
    breakError = fd < 0 ? wxString("the port is not open") : wxString(std::strerror(set ? clearErrno : setErrno));
    return false;
}

void CComPort::TraceWrite(const void* data, size_t count)
{
    if (trace)
        trace->Bytes(std::string(name.utf8_str()), qwj::TraceDirection::HostToUnit, static_cast<const uint8_t*>(data),
                     count);
}

void CComPort::TraceRead(const void* data, size_t got, size_t wanted, unsigned ms)
{
    if (!trace)
        return;
    trace->Bytes(std::string(name.utf8_str()), qwj::TraceDirection::UnitToHost, static_cast<const uint8_t*>(data), got);
    // Where the host gave up waiting: a replay must not answer before it.
    if (got < wanted && !IsGone())
        TraceNote(ms == 0 ? wxString("nothing waiting to be read")
                          : wxString::Format("read timed out after %u ms", ms));
}

void CComPort::TraceNote(const wxString& text)
{
    if (trace && fd >= 0)
        trace->Note(std::string(name.utf8_str()), std::string(text.utf8_str()));
}
