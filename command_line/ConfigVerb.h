#pragma once

#include "Verb.h"

/** The config command: loads a session file into the unit and saves the unit's
    configuration to a session file (load first when both are given). Main thread only. */
class ConfigVerb : public Verb
{
public:
    ConfigVerb (Library::Ptr library, const juce::ArgumentList& args);

    void printExamples() override;

    static constexpr const char* sessionExtension = "qelsession";

private:
    juce::Result checkLoadFile (const juce::String& text) const;
    juce::Result loadFile (const Option& option);
    juce::Result saveFile (const Option& option);
};
