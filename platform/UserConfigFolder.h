#pragma once

#include <juce_core/juce_core.h>

/** The folder where the user's own configuration files live: on Linux $XDG_CONFIG_HOME when it
    names an absolute path, else ~/.config; elsewhere the user's application-data folder.
    Stateless; safe from any thread. */
class UserConfigFolder
{
public:
    static juce::File get();
};
