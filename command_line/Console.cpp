/*
 * Writes text as UTF-8 to standard output and flushes after every call, so output appears at once.
 */
#include "Console.h"

#include <iostream>

void Console::printLine (const juce::String& text)
{
    std::cout << text.toStdString() << '\n'
              << std::flush;
}

void Console::print (const juce::String& text)
{
    std::cout << text.toStdString() << std::flush;
}
