#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include "Library.h"
#include "ModuleSlot.h"

/** One command of the command-line program: names, a description, a table of options
    with hooks, and the run sequence that parses, checks and applies them. Built for one
    run with the run's argument list (not owned) and used once. Main thread only. */
class Verb
{
public:
    /** One command-line option: its names, usage texts, kind, hooks and parsed state. */
    struct Option
    {
        enum class Type : juce::int32
        {
            Integer = 0,
            Hex = 1,
            Double = 2,
            Choice = 3,
            Boolean = 4,
            Text = 5
        };

        using Hook = std::function<juce::Result (Option&)>;
        using TextCheck = std::function<juce::Result (const juce::String&)>;
        using Formatter = std::function<juce::String (const Option&, const juce::var&)>;

        /** The whole numbers an option takes, kept as data so that every reader of the same
            setting (a session file too) checks it alike: the inclusive bounds, or only the
            listed values; a refusal is the message, the value as given, then the units. */
        struct Limits
        {
            int minimum = 0;
            int maximum = -1;
            std::vector<int> only = {};
            juce::String message = {};
            juce::String units = {};

            /** False for an option whose numbers are not limited by a fixed table. */
            bool isSet() const noexcept { return message.isNotEmpty(); }
            bool allows (int number) const;

            /** Ok when the number is allowed, else the refusal showing the given text. */
            juce::Result check (int number, const juce::String& given) const;
        };

        const juce::Identifier* id = nullptr;
        juce::String label;
        juce::String description;
        juce::String valueSyntax;
        Type type = Type::Integer;
        juce::StringArray names;

        Hook whenAbsent;
        TextCheck validateText;
        Hook showValue;
        Hook applyValue;
        Formatter formatValue;
        Limits limits;

        juce::String text;
        juce::var value;
        bool present = false;

        /** True when the value holds an int, a bool, a double or a string. */
        bool hasValue() const;
    };

    /** One row of a command's option table: what the option is, the numbers it takes and
        its hooks; a row leaves out the hooks it does not need. */
    struct OptionRow
    {
        const juce::Identifier& id;
        juce::StringArray names = {};
        juce::String valueSyntax = {};
        Option::Type type = Option::Type::Integer;
        juce::String label = {};
        juce::String description = {};
        Option::Limits limits = {};
        Option::Hook whenAbsent = {};
        Option::TextCheck validateText = {};
        Option::Hook showValue = {};
        Option::Hook applyValue = {};
        Option::Formatter formatValue = {};
    };

    /** A command's options, in table order, from its rows. */
    static std::vector<Option> makeOptions (std::initializer_list<OptionRow> rows);

    Verb (Library::Ptr library, juce::StringArray names, juce::String description,
          const juce::ArgumentList& args, std::vector<Option> options, bool requiresDevice);
    virtual ~Verb() = default;

    /** The whole command: usage for a lone command word, else device test, parse,
        absent-option hooks, checks and execute; prints the first failure. */
    virtual void run();
    virtual juce::Result execute();
    virtual void printExamples() = 0;

    void printUsage();
    juce::String getCommandOption() const;
    const juce::StringArray& getNames() const noexcept { return names; }
    const juce::String& getDescription() const noexcept { return description; }
    const std::vector<Option>& getOptions() const noexcept { return options; }

    juce::Result findDuplicateOptions();
    juce::Result parseArguments();
    juce::Result handleAbsentOptions();
    juce::Result validateOptions();

    static bool matchesOption (const Option& option, const juce::String& argument);
    static juce::Result parseBoolean (const juce::String& text, bool& result);

    /** Ok when the text is one of the boolean words parseBoolean() takes. */
    static juce::Result checkBoolean (const juce::String& text);
    static juce::String formatValue (int value, Option::Type type);
    static juce::Result getErrorText (int resultCode);
    static juce::File getFile (const juce::String& text, const juce::String& extension);
    /** A name to write to that ends in "/" names a folder, never a file: the refusal, beginning
        with the command's own words (e.g. "Unable to write"), else success. */
    static juce::Result refuseFolderName (const juce::String& text, const juce::String& unableToWrite);
    static juce::String getSlotLabel (ModuleSlot slot);
    static juce::Result checkSlot (ModuleSlot slot);
    static juce::Result unexpectedValue (const juce::String& text);
    static juce::Result invalidValue (const juce::String& text);

    /** Decimal reading: optional blanks and sign, digits up to the first other character,
        clamped to the 32-bit range; no digits give 0. */
    static int parseInteger (const juce::String& text);

    juce::var getOptionValue (const juce::Identifier& id) const;
    Option* findOption (const juce::Identifier& id);
    ModuleSlot getSlot() const;

protected:
    /** Shows or applies one given option through its hook; an option not given does nothing. */
    juce::Result executeOption (Option& option);

    /** The row of the --slot option (one-based), without hooks. */
    static OptionRow slotRow (const juce::String& label);

    juce::StringArray names;
    juce::String description;
    Library::Ptr library;
    const juce::ArgumentList& args;
    std::vector<Option> options;
    bool requiresDevice;

private:
    juce::Result convertText (Option& option);

    JUCE_DECLARE_NON_COPYABLE (Verb)
};
