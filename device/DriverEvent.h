#pragma once

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

// The eventfd descriptors through which the driver signals plug, unplug and device
// notifications (auto-reset), and through which a waiting thread is woken to stop.
// Plain operations on a descriptor; any thread may call them.
struct DriverEvent
{
    // A new non-blocking descriptor, or -1 when none can be made.
    static int create()
    {
        return ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    static void signal (int fd)
    {
        const std::uint64_t one = 1;
        while (::write (fd, &one, sizeof (one)) < 0 && errno == EINTR)
        {}
    }

    // Takes the pending signals, so that the next poll waits again.
    static void reset (int fd)
    {
        std::uint64_t count = 0;
        while (::read (fd, &count, sizeof (count)) < 0 && errno == EINTR)
        {}
    }

    static void close (int& fd)
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }
};
