#include "ZelkQELInstallerCleanupApplication.h"

#include "InterAppBroadcastSender.h"
#include "UserProcessSignaller.h"

#include <cstdio>
#include <cstdlib>

namespace
{
/** The value of a test-only environment variable when it is a plain number of at most
    maxDigits digits, else fallback. */
int numberFromEnvironment (const char* variable, int maxDigits, int fallback)
{
    if (const char* text = std::getenv (variable); text != nullptr && *text != 0)
    {
        const juce::String value (text);

        if (value.containsOnly ("0123456789") && value.length() <= maxDigits)
            return value.getIntValue();
    }

    return fallback;
}

/** One error line on standard output: the text as built, nothing added but the line end. */
void writeErrorLine (const juce::String& line)
{
    std::fputs (line.toRawUTF8(), stdout);
    std::fputc ('\n', stdout);
    std::fflush (stdout);
}
}

int ZelkQELInstallerCleanupApplication::pause()
{
    return juce::jmin (pauseMilliseconds, numberFromEnvironment (pauseOverrideVariable, 4, pauseMilliseconds));
}

void ZelkQELInstallerCleanupApplication::initialise (const juce::String&)
{
    InterAppBroadcastSender().broadcast (exitBroadcast);
    juce::Thread::sleep (pause());

    if (enumerateControlPanelProcesses (Pass::requestEnd))
    {
        juce::Thread::sleep (pause());
        enumerateControlPanelProcesses (Pass::end);
    }

    // Asked while still initialising, so the message loop never starts; the exit status is 0.
    quit();
}

bool ZelkQELInstallerCleanupApplication::enumerateControlPanelProcesses (Pass pass)
{
    UserProcessSignaller signaller (controlPanelExecutableName);
    signaller.setParentFilter (numberFromEnvironment (parentOverrideVariable, 9, 0));

    const auto outcome = signaller.signalAll (pass == Pass::requestEnd ? UserProcessSignaller::Request::endSession
                                                                       : UserProcessSignaller::Request::end);

    for (auto& text : outcome.openErrors)
        writeErrorLine ("Unable to open process: " + text);

    if (outcome.listingError.isNotEmpty())
        writeErrorLine ("Unable to enumerate windows: " + outcome.listingError);

    return outcome.matched > 0;
}
