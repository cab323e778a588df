#pragma once

#include <juce_core/juce_core.h>

/** Standard output of the command-line program: every line is written as UTF-8,
    ended with a newline and flushed. Main thread only. */
class Console
{
public:
    static void printLine (const juce::String& text = {});
    static void print (const juce::String& text);
};
