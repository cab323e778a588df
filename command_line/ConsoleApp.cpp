/*
 * Runs the command-line program. It prints a banner, loads the library, registers one command per
 * verb and lets juce::ConsoleApplication send the decoded arguments to the matching verb. Every
 * command shares the one Library::Ptr. Each invocation builds a fresh verb from its arguments and
 * calls run on it. A first argument that starts with a dash is refused before dispatch, with the
 * list of command names.
 */
#include "ConsoleApp.h"

#include "ComboVerb.h"
#include "ConfigVerb.h"
#include "Console.h"
#include "DebuggerOnlyLogger.h"
#include "DeviceVerb.h"
#include "HeadphoneVerb.h"
#include "HelpVerb.h"
#include "MicVerb.h"
#include "TDMVerb.h"

namespace
{
// Arguments are UTF-8; a byte sequence that is not becomes one character per byte.
juce::String decodeArgument (const char* text)
{
    const auto length = (int) std::strlen (text);

    // Valid UTF-8 is decoded as such. Otherwise each byte becomes the character with the same
    // value, so a lone byte 0xE9 yields U+00E9 instead of being lost.
    if (juce::CharPointer_UTF8::isValidString (text, length))
        return juce::String::fromUTF8 (text, length);

    juce::String latin1;
    for (int i = 0; i < length; ++i)
        latin1 << juce::String::charToString ((juce::juce_wchar) (unsigned char) text[i]);
    return latin1;
}

template <typename VerbType>
juce::ConsoleApplication::Command makeCommand (Library::Ptr library, const juce::String& argumentDescription,
                                               const juce::String& shortDescription,
                                               const juce::String& longDescription)
{
    // A throwaway verb built with no arguments supplies the command option, and also the
    // description when longDescription is empty. The verb that actually runs is built anew on each
    // call, with the real arguments.
    const juce::ArgumentList noArgs ("zelkqel", juce::StringArray());
    const VerbType probe (library, noArgs);

    return { probe.getCommandOption(), argumentDescription, shortDescription,
             longDescription.isNotEmpty() ? longDescription : probe.getDescription(),
             [library] (const juce::ArgumentList& args) {
                 VerbType verb (library, args);
                 verb.run();
             } };
}
}

int runConsoleApp (int argc, char** argv)
{
    // Log lines reach standard error only under a debugger: the program's output is its own.
    DebuggerOnlyLogger::installUnlessSet();

    Library::Ptr library (new Library());

    Console::printLine();
    Console::printLine ("Zelk QEL Command-Line Interface 4.3");

    // A non-empty message from load is printed and ends the program with status 0, before any
    // command is registered.
    const auto message = library->load();
    if (message.isNotEmpty())
    {
        Console::printLine();
        Console::printLine (message);
        return 0;
    }

    Console::printLine();

    juce::ConsoleApplication app;
    app.addDefaultCommand ({ "help", "help", "Print the list of commands or usage for a single command",
                             "Print help for each command",
                             [library] (const juce::ArgumentList& args) {
                                 HelpVerb verb (library, args);
                                 verb.run();
                             } });
    app.addCommand (makeCommand<ConfigVerb> (library, "config", "Configuration commands", "Configure the entire QEL unit"));
    app.addCommand (makeCommand<MicVerb> (library, "mic", "MIC input commands", {}));
    app.addCommand (makeCommand<TDMVerb> (library, "tdm", "TDM module commands", "Configure an QEL-T module"));
    app.addCommand (makeCommand<ComboVerb> (library, "c", "QEL-C module commands", "Configure an QEL-C module"));
    app.addCommand (makeCommand<HeadphoneVerb> (library, "headphone", "QEL-H module commands", "Configure an QEL-H module"));
    app.addCommand (makeCommand<DeviceVerb> (library, "device", "Device-level configuration", "Settings for the entire QEL"));

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (decodeArgument (argv[i]));

    const juce::ArgumentList args (argc > 0 ? decodeArgument (argv[0]) : juce::String ("zelkqel"), arguments);

    // The names are each command's option up to its first "|". With three commands a, b and c the
    // line ends "a, b, or c", and a single command is named alone.
    if (args.size() > 0 && args[0].text.startsWith ("-"))
    {
        juce::StringArray firstNames;
        for (auto& command : app.getCommands())
            firstNames.add (command.commandOption.upToFirstOccurrenceOf ("|", false, false));

        juce::String line = "The first argument needs to be one of the following commands: ";
        for (int i = 0; i < firstNames.size(); ++i)
        {
            if (i == firstNames.size() - 1 && i > 0)
                line << "or ";
            line << firstNames[i];
            if (i < firstNames.size() - 1)
                line << ", ";
        }

        Console::printLine (line);
        return -4;
    }

    // Passing true requires the command name to be the first argument.
    return app.findAndRunCommand (args, true);
}
