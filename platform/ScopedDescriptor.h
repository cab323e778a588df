#pragma once

#include <unistd.h>

/** Closes a file descriptor when it goes out of scope; -1 holds nothing. Any thread. */
struct ScopedDescriptor
{
    explicit ScopedDescriptor (int d) : fd (d) {}
    ~ScopedDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    ScopedDescriptor (const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;
    int fd;
};
