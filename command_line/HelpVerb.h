#pragma once

#include "Verb.h"

/** The help command: the list of commands, or the usage text of one command. Never
    touches the interface library or the unit. Main thread only. */
class HelpVerb : public Verb
{
public:
    HelpVerb (Library::Ptr library, const juce::ArgumentList& args);

    void run() override;
    void printExamples() override;

    /** Prints the usage text of the command named by the word, as "help <word>" would. */
    static void showCommandHelp (const juce::String& word);

    /** One verb of each command, in list order, built with an empty argument list. */
    static std::vector<std::unique_ptr<Verb>> createVerbList (Library::Ptr library,
                                                              const juce::ArgumentList& emptyArgs);
};
