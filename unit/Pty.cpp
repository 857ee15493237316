#include "unit/Pty.h"

#include "link/ComPort.h"
#include "link/FdIo.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Waits for the master to become readable or writable. A hangup (no process
// has the slave open) is not an error: it only means the host is not there
// yet, so the wait sleeps a little instead of spinning on POLLHUP.
bool WaitMaster(int fd, short events, qwj::SteadyClock::time_point deadline)
{
    for (;;)
    {
        int left = qwj::MsLeft(deadline);
        pollfd p{fd, events, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        if (p.revents & events)
            return true;
        if (p.revents & (POLLERR | POLLNVAL))
            return false;
        if (left == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(left < 10 ? left : 10));
    }
}

} // namespace

CPty::CPty(bool holdSlave)
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
    {
        error = std::string("posix_openpt: ") + std::strerror(errno);
        return;
    }
    char path[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, path, sizeof path) != 0)
    {
        error = std::string("pseudo-terminal set-up: ") + std::strerror(errno);
        close(master);
        master = -1;
        return;
    }
    slavePath = path;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    if (holdSlave)
    {
        slave = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave < 0)
        {
            error = std::string("open ") + path + ": " + std::strerror(errno);
            close(master);
            master = -1;
            return;
        }
        // Raw from the start, so bytes written before the host configures the
        // port are neither echoed back nor translated.
        termios t{};
        if (tcgetattr(slave, &t) == 0)
        {
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
    }
}

CPty::~CPty()
{
    if (slave >= 0)
        close(slave);
    if (master >= 0)
        close(master);
}

bool CPty::GetHostSettings(termios& settings) const
{
    return master >= 0 && tcgetattr(master, &settings) == 0;
}

unsigned CPty::GetHostBaud() const
{
    termios t{};
    if (!GetHostSettings(t))
        return 0;
    return CComPort::SpeedToBaud(cfgetospeed(&t));
}

bool CPty::Write(const void* data, size_t count, unsigned timeoutMs)
{
    if (master < 0)
        return false;
    auto deadline = qwj::SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    return qwj::WriteSome(
               master, data, count, [&] { return WaitMaster(master, POLLOUT, deadline); }, true, nullptr) == count;
}

size_t CPty::Read(void* buffer, size_t count, unsigned timeoutMs)
{
    if (master < 0)
        return 0;
    // EIO while no host has the slave open: keep waiting for one.
    auto deadline = qwj::SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    return qwj::ReadSome(
        master, buffer, count, [&] { return WaitMaster(master, POLLIN, deadline); }, true, nullptr);
}
