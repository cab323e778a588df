#include "UserConfigFolder.h"

#include <cstdlib>

juce::File UserConfigFolder::get()
{
#if JUCE_LINUX || JUCE_BSD
    // The framework's own folder for this ignores XDG_CONFIG_HOME; a relative value is invalid
    // by the XDG rules and is ignored as well.
    if (const auto* configHome = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String::fromUTF8 (configHome);
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
#else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
}
