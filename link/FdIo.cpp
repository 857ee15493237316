/*
 * Moves a whole buffer across a non-blocking descriptor with read() or write(), and polls it with
 * EINTR retried. ReadSome and WriteSome share one template loop and differ only in the system
 * call. When EAGAIN comes back, or EIO with eioIsWait set, the loop hands control to the caller's
 * wait callback, which might use PollFor with a time from MsLeft. A false from that callback ends
 * the transfer early.
 */
#include "link/FdIo.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <unistd.h>

namespace qwj {

int MsLeft(SteadyClock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool PollFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;)
    {
        int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        // POLLERR and POLLHUP count as ready even when not asked for, because poll reports them
        // regardless. A broken descriptor therefore wakes the caller instead of looking like a
        // time-out.
        return r > 0 && (p.revents & (events | POLLERR | POLLHUP)) != 0;
    }
}

namespace {

template <typename Op>
size_t Loop(Op op, size_t count, const std::function<bool()>& wait, bool eioIsWait, int* error)
{
    size_t done = 0;
    int code = 0;
    while (done < count)
    {
        // op gets the count already moved, so each call continues from there: after 3 of 10 bytes,
        // the next call asks for the remaining 7.
        ssize_t n = op(done);
        if (n > 0)
        {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 on a terminal is a hangup.
        if (n == 0 || (errno != EAGAIN && !(eioIsWait && errno == EIO)))
        {
            code = n == 0 ? kHangUp : errno;
            break;
        }
        if (!wait())
            break;
    }
    if (error)
        *error = code;
    return done;
}

} // namespace

size_t ReadSome(int fd, void* data, size_t count, const std::function<bool()>& wait, bool eioIsWait, int* error)
{
    auto p = static_cast<uint8_t*>(data);
    return Loop([&](size_t done) { return read(fd, p + done, count - done); }, count, wait, eioIsWait, error);
}

size_t WriteSome(int fd, const void* data, size_t count, const std::function<bool()>& wait, bool eioIsWait, int* error)
{
    auto p = static_cast<const uint8_t*>(data);
    return Loop([&](size_t done) { return write(fd, p + done, count - done); }, count, wait, eioIsWait, error);
}

} // namespace qwj
