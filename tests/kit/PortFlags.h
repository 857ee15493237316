// What a test can see of a serial port from outside its holder.
#pragma once

#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The tty's exclusive-use flag as another descriptor sees it (root may open
// the device even while it is exclusive): 1 or 0, -1 when it cannot be read.
inline int ExclusiveFlag(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int excl = -1;
    if (fd >= 0)
    {
        if (ioctl(fd, TIOCGEXCL, &excl) != 0)
            excl = -1;
        close(fd);
    }
    return excl;
}
