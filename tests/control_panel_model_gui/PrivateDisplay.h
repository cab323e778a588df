#pragma once

// An X display for the tests that open windows: the caller's DISPLAY when set, else an Xvfb of
// the test's own on a display number that the server picks itself (so parallel tests never
// collide), stopped with the test.

#include <csignal>
#include <dlfcn.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        // The framework loads the X libraries at run time and unloads them at shut-down, which
        // strands the caches they keep for the process (leak reports that are not the tests').
        // Kept loaded, those caches stay reachable from the libraries' own data.
        for (auto* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                               "libXrandr.so.2", "libXrender.so.1" })
            ::dlopen (library, RTLD_NOW | RTLD_NODELETE);

        if (const auto* display = std::getenv ("DISPLAY"); display != nullptr && *display != 0)
        {
            available = true;
            return;
        }

        int fds[2];
        if (::pipe (fds) != 0)
            return;

        server = ::fork();
        if (server == 0)
        {
            ::close (fds[0]);
            const auto fd = std::to_string (fds[1]);
            ::execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                      static_cast<char*> (nullptr));
            ::_exit (127);
        }
        ::close (fds[1]);

        // The server writes its display number once it accepts connections.
        std::string number;
        char c = 0;
        while (server > 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close (fds[0]);

        if (! number.empty())
        {
            ::setenv ("DISPLAY", (":" + number).c_str(), 1);
            available = true;
        }
    }

    ~PrivateDisplay()
    {
        if (server > 0)
        {
            ::kill (server, SIGTERM);
            ::waitpid (server, nullptr, 0);
        }
    }

    PrivateDisplay (const PrivateDisplay&) = delete;
    PrivateDisplay& operator= (const PrivateDisplay&) = delete;

    bool isAvailable() const { return available; }

private:
    pid_t server = -1;
    bool available = false;
};
