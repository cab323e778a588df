/*
 * Logs JUCE messages to standard error only while a tracer is attached to the process, judged from
 * /proc/self/status on each message. A single static instance is installed only when no other
 * logger is set, and its destructor unhooks it if it is still current.
 */
#include "DebuggerOnlyLogger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

DebuggerOnlyLogger::~DebuggerOnlyLogger()
{
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);
}

void DebuggerOnlyLogger::installUnlessSet()
{
    static DebuggerOnlyLogger instance;

    if (juce::Logger::getCurrentLogger() == nullptr)
        juce::Logger::setCurrentLogger (&instance);
}

bool DebuggerOnlyLogger::isDebuggerAttached() noexcept
{
    const int file = ::open ("/proc/self/status", O_RDONLY | O_CLOEXEC);

    if (file < 0)
        return false;

    // "TracerPid:" is the eighth line, after the name (at most 64 characters) and six numbers.
    char text[1024];
    // One byte is held back for the zero written after the read.
    const auto length = ::read (file, text, sizeof (text) - 1);
    ::close (file);

    if (length <= 0)
        return false;

    text[length] = 0;
    static constexpr char key[] = "\nTracerPid:";
    const char* line = std::strstr (text, key);
    // The number after the key is the tracer's process id; 0 means none, so only a positive value
    // counts as attached.
    return line != nullptr && std::strtol (line + sizeof (key) - 1, nullptr, 10) > 0;
}

void DebuggerOnlyLogger::logMessage (const juce::String& message)
{
    if (isDebuggerAttached())
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
}
