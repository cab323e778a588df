/*
 * Runs the help command: with a word after it, finds the command whose names include that word in
 * lower case and prints its usage; without one, prints a table of each command's first name and
 * description, then examples. The command list is rebuilt on every run, one verb per command, each
 * given an empty argument list, so their usage text does not depend on what the user typed.
 */
#include "HelpVerb.h"

#include "ComboVerb.h"
#include "ConfigVerb.h"
#include "Console.h"
#include "DeviceVerb.h"
#include "HeadphoneVerb.h"
#include "MicVerb.h"
#include "TDMVerb.h"

HelpVerb::HelpVerb (Library::Ptr lib, const juce::ArgumentList& argumentList)
    : Verb (std::move (lib), { "help", "?", "-?", "/?" }, "Show more information about a command",
            argumentList, {}, false)
{
}

// The push order is the row order of the command table that run prints.
std::vector<std::unique_ptr<Verb>> HelpVerb::createVerbList (Library::Ptr lib,
                                                             const juce::ArgumentList& emptyArgs)
{
    std::vector<std::unique_ptr<Verb>> verbs;
    verbs.push_back (std::make_unique<HelpVerb> (lib, emptyArgs));
    verbs.push_back (std::make_unique<MicVerb> (lib, emptyArgs));
    verbs.push_back (std::make_unique<HeadphoneVerb> (lib, emptyArgs));
    verbs.push_back (std::make_unique<ConfigVerb> (lib, emptyArgs));
    verbs.push_back (std::make_unique<TDMVerb> (lib, emptyArgs));
    verbs.push_back (std::make_unique<ComboVerb> (lib, emptyArgs));
    verbs.push_back (std::make_unique<DeviceVerb> (lib, emptyArgs));
    return verbs;
}

void HelpVerb::run()
{
    const juce::ArgumentList emptyArgs ("zelkqel", juce::StringArray());
    const auto verbs = createVerbList (library, emptyArgs);

    if (args.size() >= 2)
    {
        // Only the word after the command is used and any further words are ignored; it is
        // lowercased before matching, so 'MIC' finds mic.
        const auto word = args[1].text;
        const auto lowerWord = word.toLowerCase();

        for (auto& verb : verbs)
        {
            if (verb->getNames().contains (lowerWord))
            {
                verb->printUsage();
                return;
            }
        }

        Console::printLine ("Unrecognized command '" + word + "'");
        return;
    }

    Console::printLine ("zelkqel <command> [option....]");
    Console::printLine();
    Console::printLine ("Command     Description");
    Console::printLine ("-------     -----------");

    // Names are padded to 10 columns, so 'mic' is followed by seven spaces and then the separating
    // space.
    for (auto& verb : verbs)
        Console::printLine (" " + verb->getNames()[0].paddedRight (' ', 10) + " " + verb->getDescription());

    Console::printLine();
    printExamples();
}

void HelpVerb::printExamples()
{
    Console::printLine ("'zelkqel help <command>' will show the options for that command. For example:");
    Console::printLine();
    Console::printLine ("   zelkqel help mic");
}

void HelpVerb::showCommandHelp (const juce::String& word)
{
    // No library is passed; run only builds the verbs to read their names, descriptions and usage.
    const juce::ArgumentList helpArgs ("QELInterfaceCommandLineApp", "help " + word);
    HelpVerb help (nullptr, helpArgs);
    help.run();
}
