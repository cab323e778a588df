#include "DebuggerOnlyLogger.h"

#include <cstdio>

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

void DebuggerOnlyLogger::logMessage (const juce::String& message)
{
    if (juce::Process::isRunningUnderDebugger())
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
}
