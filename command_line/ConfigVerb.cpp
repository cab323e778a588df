/*
 * Implements the config command, whose two options each hand a session file name to SessionFile.
 * Loading configures the unit from the file, and saving writes the unit's configuration to it. The
 * load option is declared first, and each option does its work in its own hook. The result of
 * SessionFile's load or save is returned unchanged.
 */
#include "ConfigVerb.h"

#include "Console.h"
#include "SessionFile.h"
#include "SessionIdentifiers.h"

ConfigVerb::ConfigVerb (Library::Ptr lib, const juce::ArgumentList& argumentList)
    : Verb (std::move (lib), { "config", "configure", "cfg", "configuration" },
            "Load or save the QEL configuration", argumentList, {}, true)
{
    const auto& ids = SessionIdentifiers::get();

    // Only the load option carries a text check (checkLoadFile), so loading a file that does not
    // exist is refused before any SessionFile is built. The save option has no check of its own.
    options = makeOptions ({
        { ids.LoadFile,
          { "--load-file", "--load" },
          "=<file name>",
          Option::Type::Text,
          "Load",
          "Load an QEL session file and configure the unit",
          {},
          {},
          [this] (const juce::String& text) { return checkLoadFile (text); },
          {},
          [this] (Option& option) { return loadFile (option); } },
        { ids.SaveFile,
          { "--save-file", "--save" },
          "=<file name>",
          Option::Type::Text,
          "Save",
          "Save the entire unit configuration to an QEL session file",
          {},
          {},
          {},
          {},
          [this] (Option& option) { return saveFile (option); } },
    });
}

juce::Result ConfigVerb::checkLoadFile (const juce::String& text) const
{
    // Uses the same getFile call and extension as loadFile, so the file checked is the file that
    // gets loaded.
    const auto file = getFile (text, sessionExtension);

    if (file.existsAsFile())
        return juce::Result::ok();

    return juce::Result::fail ("File '" + file.getFullPathName() + "'does not exist");
}

juce::Result ConfigVerb::loadFile (const Option& option)
{
    SessionFile session (getFile (option.value.toString(), sessionExtension), library);
    return session.load();
}

juce::Result ConfigVerb::saveFile (const Option& option)
{
    // A refusal from refuseFolderName ends the save before any session is built or written.
    if (auto refusal = refuseFolderName (option.value.toString(), "Unable to write"); refusal.failed())
        return refusal;

    SessionFile session (getFile (option.value.toString(), sessionExtension), library);
    return session.save();
}

void ConfigVerb::printExamples()
{
    Console::printLine();
    Console::printLine ("For example, to save the the entire unit configuration to a session file:");
    Console::printLine();
    Console::printLine ("   zelkqel config --save=configuration.qelsession");
    Console::printLine();
    Console::printLine ("To load a session file and configure the unit:");
    Console::printLine();
    Console::printLine ("   zelkqel config --load=configuration.qelsession");
}
