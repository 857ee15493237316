// Byte loops on a non-blocking descriptor, shared by the serial port and the
// pseudo-terminal master. They differ only in how they wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace qwj {

using SteadyClock = std::chrono::steady_clock;

// Milliseconds until deadline, 0 once it has passed.
int MsLeft(SteadyClock::time_point deadline);

// poll() for events, retried on EINTR. True when the events are there, and
// also on an error or hangup: the read or write that follows then says which.
// False on time-out.
bool PollFor(int fd, short events, int timeoutMs);

// What *error holds after a read of 0 bytes: on a terminal, a hangup.
constexpr int kHangUp = -1;

// Reads (or writes) count bytes at data. Whenever the descriptor is not
// ready, wait() is asked to wait; false from it ends the loop. Errors other
// than EAGAIN end it too and set *error to the errno (kHangUp for a read of
// nothing), which stays 0 otherwise; EIO counts as "not ready" when eioIsWait
// (a pty master without its slave). Returns the bytes moved.
size_t ReadSome(int fd, void* data, size_t count, const std::function<bool()>& wait, bool eioIsWait, int* error);
size_t WriteSome(int fd, const void* data, size_t count, const std::function<bool()>& wait, bool eioIsWait, int* error);

} // namespace qwj
