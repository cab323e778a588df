/*
 * Implements the base of every command: run() handles help, a connected device and duplicate
 * options, then parses each argument into its Option, lets absent options fill themselves,
 * validates the given text and finally executes the table in order, printing the first failure.
 * Each Option carries the hooks a command supplies. The static helpers parse and format values,
 * map library codes to messages and resolve file names.
 */
#include "Verb.h"

#include "Console.h"
#include "HelpVerb.h"
#include "SessionIdentifiers.h"

bool Verb::Option::hasValue() const
{
    // An option given without =value keeps a void value, so hasValue() is false and executeOption
    // shows it instead of applying it.
    return value.isInt() || value.isBool() || value.isDouble() || value.isString();
}

Verb::Verb (Library::Ptr lib, juce::StringArray verbNames, juce::String verbDescription,
            const juce::ArgumentList& argumentList, std::vector<Option> optionTable, bool needsDevice)
    : names (std::move (verbNames)),
      description (std::move (verbDescription)),
      library (std::move (lib)),
      args (argumentList),
      options (std::move (optionTable)),
      requiresDevice (needsDevice)
{
}

void Verb::run()
{
    // args[0] is the command name: with only it, that command's help is shown; with nothing, the
    // general help.
    if (args.size() <= 1)
    {
        HelpVerb::showCommandHelp (args.size() == 1 ? args[0].text : juce::String());
        return;
    }

    // A null library skips the device check; only an answer of 0 refuses.
    if (requiresDevice && library != nullptr && library->QEL_isQELConnected() == 0)
    {
        Console::printLine ("Zelk QEL not detected");
        return;
    }

    auto result = findDuplicateOptions();
    if (result.failed())
    {
        Console::printLine (result.getErrorMessage());
        return;
    }

    // Each stage runs only if the previous one succeeded: absent-option hooks see the parsed
    // values, validation sees both, and nothing executes before everything has passed.
    result = parseArguments();
    if (result.wasOk())
        result = handleAbsentOptions();
    if (result.wasOk())
        result = validateOptions();
    if (result.wasOk())
        result = execute();

    if (result.failed())
        Console::printLine (result.getErrorMessage());
}

juce::Result Verb::execute()
{
    for (auto& option : options)
    {
        auto result = executeOption (option);
        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result Verb::executeOption (Option& option)
{
    if (! option.present)
        return juce::Result::ok();

    // Present with a value applies it; present without one shows the current setting; a missing
    // hook is a silent success.
    const auto& hook = option.hasValue() ? option.applyValue : option.showValue;
    return hook ? hook (option) : juce::Result::ok();
}

bool Verb::Option::Limits::allows (int number) const
{
    // A non-empty only list replaces the range entirely.
    if (! only.empty())
        return std::find (only.begin(), only.end(), number) != only.end();

    return number >= minimum && number <= maximum;
}

juce::Result Verb::Option::Limits::check (int number, const juce::String& given) const
{
    if (allows (number))
        return juce::Result::ok();

    return juce::Result::fail (message + given + units);
}

std::vector<Verb::Option> Verb::makeOptions (std::initializer_list<OptionRow> rows)
{
    std::vector<Option> table;
    table.reserve (rows.size());

    for (auto& row : rows)
    {
        Option option;
        option.id = &row.id;
        option.label = row.label;
        option.description = row.description;
        option.valueSyntax = row.valueSyntax;
        option.type = row.type;
        option.names = row.names;
        option.whenAbsent = row.whenAbsent;
        option.validateText = row.validateText;
        option.showValue = row.showValue;
        option.applyValue = row.applyValue;
        option.formatValue = row.formatValue;
        option.limits = row.limits;
        table.push_back (std::move (option));
    }

    return table;
}

Verb::OptionRow Verb::slotRow (const juce::String& label)
{
    return { SessionIdentifiers::get().OneBasedModuleSlot,
             { "--slot", "--module-slot", "--module" },
             "=<1|2>",
             Option::Type::Integer,
             label,
             "Select the audio module slot (1 or 2)" };
}

juce::String Verb::getCommandOption() const
{
    return names.joinIntoString ("|");
}

juce::Result Verb::findDuplicateOptions()
{
    juce::StringArray keys;
    // Keys are the text before =, lowercased, so --Slot=1 and --slot=2 collide; different
    // spellings of one option are different keys here.
    for (int i = 1; i < args.size(); ++i)
        keys.add (args[i].text.upToFirstOccurrenceOf ("=", false, false).toLowerCase());

    for (int i = 0; i < keys.size(); ++i)
        for (int j = 0; j < keys.size(); ++j)
            if (i != j && keys[i] == keys[j])
                return juce::Result::fail ("Duplicate option found: '" + args[i + 1].text + "'");

    return juce::Result::ok();
}

bool Verb::matchesOption (const Option& option, const juce::String& argument)
{
    const auto key = argument.upToFirstOccurrenceOf ("=", false, false);

    for (auto name : option.names)
    {
        // Names in the table may omit the leading dashes; the comparison with the argument is
        // exact, case included.
        if (! name.startsWith ("--"))
            name = "--" + name;

        if (name == key)
            return true;
    }

    return false;
}

juce::Result Verb::parseArguments()
{
    for (int i = 1; i < args.size(); ++i)
    {
        const auto argument = args[i];
        auto found = std::find_if (options.begin(), options.end(),
                                   [&] (const Option& o) { return matchesOption (o, argument.text); });

        if (found == options.end())
            return juce::Result::fail ("Unknown command line argument '" + argument.text + "'");

        auto& option = *found;
        option.present = true;
        // The text after =; when it is empty nothing is converted and value stays void, which
        // makes the option a show request.
        option.text = argument.getLongOptionValue();

        if (option.text.isNotEmpty())
        {
            auto result = convertText (option);
            if (result.failed())
                return result;
        }
    }

    return juce::Result::ok();
}

juce::Result Verb::convertText (Option& option)
{
    switch (option.type)
    {
        case Option::Type::Integer:
            // parseInteger never fails: text without digits becomes 0 and out-of-range numbers
            // saturate, so ranges are checked later by validateText.
            option.value = parseInteger (option.text);
            break;

        case Option::Type::Hex:
            // The prefix goes only when digits follow it: "0x" alone stays malformed.
            if (option.text.startsWith ("0x") && option.text.length() > 2)
                option.text = option.text.substring (2);
            option.value = (int) option.text.getHexValue32();
            break;

        case Option::Type::Double:
            option.value = option.text.getDoubleValue();
            break;

        case Option::Type::Boolean:
        {
            bool state = false;
            // Boolean is the only type whose conversion can fail here.
            auto result = parseBoolean (option.text, state);
            if (result.failed())
                return result;
            option.value = state;
            break;
        }

        case Option::Type::Choice:
        case Option::Type::Text:
            option.value = option.text;
            break;
    }

    return juce::Result::ok();
}

juce::Result Verb::handleAbsentOptions()
{
    for (auto& option : options)
    {
        // Only options not given that have a hook are filled in, in table order.
        if (option.present || ! option.whenAbsent)
            continue;

        auto result = option.whenAbsent (option);
        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result Verb::validateOptions()
{
    for (auto& option : options)
    {
        // Checks receive the raw text, not the converted value, and run only for options given
        // with a value.
        if (! option.present || option.text.isEmpty() || ! option.validateText)
            continue;

        auto result = option.validateText (option.text);
        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result Verb::parseBoolean (const juce::String& text, bool& result)
{
    // Words compare without regard to case, so YES and Off both parse.
    for (auto word : { "yes", "on", "1", "true" })
    {
        if (text.equalsIgnoreCase (word))
        {
            result = true;
            return juce::Result::ok();
        }
    }

    for (auto word : { "no", "off", "0", "false" })
    {
        if (text.equalsIgnoreCase (word))
        {
            result = false;
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("Invalid boolean parameter");
}

juce::Result Verb::checkBoolean (const juce::String& text)
{
    bool ignored = false;
    return parseBoolean (text, ignored);
}

juce::String Verb::formatValue (int value, Option::Type type)
{
    switch (type)
    {
        case Option::Type::Hex: return juce::String::toHexString ((juce::uint32) value);
        // Choice prints on or off, Boolean enabled or disabled, for nonzero versus zero.
        case Option::Type::Choice: return value != 0 ? "on" : "off";
        case Option::Type::Boolean: return value != 0 ? "enabled" : "disabled";
        case Option::Type::Integer:
        case Option::Type::Double:
        case Option::Type::Text: break;
    }

    return juce::String (value);
}

juce::Result Verb::getErrorText (int resultCode)
{
    static const char* const messages[] = {
        "QEL library not initialized",
        "Invalid input channel",
        "Invalid output channel",
        "Invalid parameter",
        "Invalid parameter buffer size",
        "QEL not found",
        "USB command failed",
        "Invalid module slot specified",
        "Not supported for this QEL",
        "No TEDS device detected",
        "Invalid value",
        "Missing parameter",
        "Timed out"
    };

    if (resultCode == 0)
        return juce::Result::ok();

    // Codes -1 to -13 index the list from its start: -1 gives messages[0], -6 gives messages[5].
    if (resultCode <= -1 && resultCode >= -13)
        return juce::Result::fail (messages[-resultCode - 1]);

    // A code the library is not known to return is still a failure, never a silent success.
    return juce::Result::fail ("Unexpected result code " + juce::String (resultCode));
}

juce::File Verb::getFile (const juce::String& text, const juce::String& extension)
{
    // Illegal characters are removed first; a relative path then resolves against the current
    // working directory, and a given extension replaces any the name has.
    const auto path = juce::File::createLegalPathName (text);

    auto file = juce::File::isAbsolutePath (path)
                    ? juce::File (path)
                    : juce::File::getCurrentWorkingDirectory().getChildFile (path);

    if (extension.isNotEmpty())
        file = file.withFileExtension (extension);

    return file;
}

juce::Result Verb::refuseFolderName (const juce::String& text, const juce::String& unableToWrite)
{
    // The file classes drop a final separator, which would make "sub/" the file "sub".
    if (! text.endsWithChar ('/'))
        return juce::Result::ok();

    return juce::Result::fail (unableToWrite + " '" + getFile (text, {}).getFullPathName() + "/': that is the name of a folder, not of a file");
}

juce::String Verb::getSlotLabel (ModuleSlot slot)
{
    return "SLOT" + juce::String (slot.oneBased());
}

juce::Result Verb::checkSlot (ModuleSlot slot)
{
    // Casting to unsigned turns a negative zero-based slot into a huge number, so one comparison
    // accepts only 0 and 1.
    if ((unsigned int) slot.zeroBased() <= 1u)
        return juce::Result::ok();

    return juce::Result::fail ("Please specify module slot 1 or 2");
}

juce::Result Verb::unexpectedValue (const juce::String& text)
{
    if (text.isEmpty())
        return juce::Result::ok();

    return juce::Result::fail ("Unexpected value " + text);
}

juce::Result Verb::invalidValue (const juce::String& text)
{
    // Only lowercase hex digits pass; after leading zeros are dropped at most two may remain, e.g.
    // 00ff passes and 100 fails.
    if (! text.containsOnly ("0123456789abcdef"))
        return juce::Result::fail ("Invalid hexadecimal value " + text);

    const auto digits = text.trimCharactersAtStart ("0");
    if (digits.length() > 2)
        return juce::Result::fail ("Invalid value " + text);

    return juce::Result::ok();
}

int Verb::parseInteger (const juce::String& text)
{
    // Skips leading whitespace and one sign, then reads digits up to the first non-digit; e.g.
    // 12ab gives 12 and an empty text 0.
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 magnitude = 0;
    const juce::int64 limit = negative ? 2147483648LL : 2147483647LL;

    while (*p >= '0' && *p <= '9')
    {
        // The magnitude is capped at each step, so 99999999999 gives 2147483647 and -99999999999
        // gives -2147483648 without overflow.
        magnitude = std::min (limit, magnitude * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    return (int) (negative ? -magnitude : magnitude);
}

juce::var Verb::getOptionValue (const juce::Identifier& id) const
{
    for (auto& option : options)
        if (option.id != nullptr && *option.id == id)
            return option.hasValue() ? option.value : juce::var();

    return {};
}

Verb::Option* Verb::findOption (const juce::Identifier& id)
{
    for (auto& option : options)
        if (option.id != nullptr && *option.id == id)
            return &option;

    return nullptr;
}

ModuleSlot Verb::getSlot() const
{
    const auto value = getOptionValue (SessionIdentifiers::get().OneBasedModuleSlot);
    // A void value, with the slot neither given nor filled in, means no slot.
    return value.isVoid() ? ModuleSlot::none() : ModuleSlot::fromOneBased ((int) value);
}

void Verb::printUsage()
{
    const auto primary = names.isEmpty() ? juce::String() : names[0];

    Console::printLine (primary + " command: " + description);
    Console::printLine();

    juce::String line = "zelkqel " + primary;
    int width = 0;

    for (auto& option : options)
    {
        // The first spelling names the option in both the usage line and the table.
        const auto nameAndSyntax = option.names[0] + option.valueSyntax;
        const auto item = "[" + nameAndSyntax + "]";
        width = std::max (width, nameAndSyntax.length());

        // Items are added while the line stays under 80 columns; the next goes on a new line
        // indented three spaces.
        if (line.length() + item.length() < 80)
        {
            line << " " << item;
        }
        else
        {
            Console::printLine (line);
            line = "   " + item;
        }
    }

    Console::printLine (line);
    Console::printLine();

    // Rows are padded to width + 1 plus a space, so when width is at least 6 descriptions begin at
    // column width + 2 under the Description heading.
    Console::printLine (juce::String ("Option").paddedRight (' ', std::max (width + 2, 8)) + "Description");
    Console::printLine (juce::String ("------").paddedRight ('-', width) + "  -----------");

    for (auto& option : options)
        Console::printLine ((option.names[0] + option.valueSyntax).paddedRight (' ', width + 1)
                            + " " + option.description);

    if (options.empty())
        Console::printLine();

    // The command's own examples follow the table.
    printExamples();
}
