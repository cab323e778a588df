/*
 * Tests the command-line verb framework by running argument lists through verbs against a freshly
 * reset FakeInterface and comparing the printed lines with the expected ones. ProbeVerb registers
 * one option of each type, and its callbacks print what parsing produced, so each case shows how
 * text is converted, checked and ordered. Further tests cover the texts for result codes, slot
 * labels and checks, how file names are made legal, and the help layouts captured line by line.
 */
#include "FakeInterface.h"
#include "DeviceVerb.h"
#include "HelpVerb.h"
#include "TDMVerb.h"
#include "ConfigVerb.h"
#include "SessionIdentifiers.h"

#include <gtest/gtest.h>

namespace
{
// A verb with one option of each kind that prints what it was given.
class ProbeVerb : public Verb
{
public:
    ProbeVerb (Library::Ptr lib, const juce::ArgumentList& a)
        : Verb (std::move (lib), { "probe" }, "Probe", a, {}, true)
    {
        // The cases expect "--alias" to reach this option as well, with the last value given
        // winning: "--int=1 --alias=2" prints int=2.
        add ("int", { "--int", "alias" }, Option::Type::Integer);
        // The cases expect 0x1f and 00ff to be accepted, while 100 and ffffffff are reported as
        // invalid values.
        add ("hex", { "--hex" }, Option::Type::Hex).validateText = [] (const juce::String& t) { return invalidValue (t); };
        add ("dbl", { "--dbl" }, Option::Type::Double);
        add ("bool", { "--bool" }, Option::Type::Boolean);
        add ("text", { "--text" }, Option::Type::Text);
    }

    void printExamples() override {}

private:
    // The returned reference points into options, so it is valid only until the next add may
    // reallocate the vector; the constructor uses it at once.
    Option& add (const char* label, juce::StringArray optionNames, Option::Type type)
    {
        Option option;
        option.id = &SessionIdentifiers::get().Modules;
        option.label = label;
        option.names = std::move (optionNames);
        option.type = type;
        // Prints the label, the converted value and the raw text in parentheses, so "--int=10abc"
        // prints "int=10 (10abc)".
        option.applyValue = [] (Option& o) {
            std::cout << o.label << "=" << o.value.toString() << " (" << o.text << ")\n";
            return juce::Result::ok();
        };
        // The cases expect this for an option given with an empty value, as in "--int=", which
        // prints "show int".
        option.showValue = [] (Option& o) { std::cout << "show " << o.label << "\n"; return juce::Result::ok(); };
        options.push_back (std::move (option));
        return options.back();
    }
};

// The args hold only the options, without the verb name, and expected lists the printed lines in
// order.
struct Case
{
    juce::StringArray args;
    std::vector<std::string> expected;
};
}

TEST (VerbFramework, ParsesConvertsAndOrdersOptions)
{
    // Integers keep their leading digits and are clamped to the int range, so 99999999999 gives
    // 2147483647 and abc gives 0. Options are applied in registration order rather than argument
    // order, so "--text=b --int=3" prints int first. Names are case-sensitive, yet "--INT" after
    // "--int" is reported as a duplicate.
    const Case cases[] = {
        { { "--int=10abc" }, { "int=10 (10abc)" } },
        { { "--int=abc" }, { "int=0 (abc)" } },
        { { "--int=+7" }, { "int=7 (+7)" } },
        { { "--int=99999999999" }, { "int=2147483647 (99999999999)" } },
        { { "--int=-99999999999" }, { "int=-2147483648 (-99999999999)" } },
        { { "--int=10=5" }, { "int=10 (10=5)" } },
        { { "--int=" }, { "show int" } },
        { { "--alias=4" }, { "int=4 (4)" } },
        { { "--hex=0x1f" }, { "hex=31 (1f)" } },
        { { "--hex=00ff" }, { "hex=255 (00ff)" } },
        { { "--hex=0X1F" }, { "Invalid hexadecimal value 0X1F" } },
        { { "--hex=1F" }, { "Invalid hexadecimal value 1F" } },
        { { "--hex=0x" }, { "Invalid hexadecimal value 0x" } },
        { { "--hex=100" }, { "Invalid value 100" } },
        { { "--hex=ffffffff" }, { "Invalid value ffffffff" } },
        { { "--dbl=2.5mA" }, { "dbl=2.5 (2.5mA)" } },
        { { "--bool=ON" }, { "bool=1 (ON)" } },
        { { "--bool=Yes" }, { "bool=1 (Yes)" } },
        { { "--bool=FALSE" }, { "bool=0 (FALSE)" } },
        { { "--bool=0" }, { "bool=0 (0)" } },
        { { "--bool=2" }, { "Invalid boolean parameter" } },
        { { "--bool=enable" }, { "Invalid boolean parameter" } },
        { { "--text=b", "--int=3" }, { "int=3 (3)", "text=b (b)" } },
        { { "--int=1", "--alias=2" }, { "int=2 (2)" } },
        { { "--int=1", "--alias" }, { "int=1 ()" } },
        { { "--int=1", "--INT=2" }, { "Duplicate option found: '--int=1'" } },
        { { "-int=1" }, { "Unknown command line argument '-int=1'" } },
        { { "int=1" }, { "Unknown command line argument 'int=1'" } },
        { { "--Int=1" }, { "Unknown command line argument '--Int=1'" } },
    };

    for (auto& c : cases)
    {
        // Resets the fake device before each case so that no state carries over from the previous
        // one.
        FakeInterface::reset();
        auto args = c.args;
        // Puts the verb name first, as on a real command line.
        args.insert (0, "probe");
        EXPECT_EQ (runVerb<ProbeVerb> (args), c.expected) << c.args.joinIntoString (" ");
    }
}

TEST (VerbFramework, NoUnitMeansNoParsing)
{
    // With no unit connected the verb stops before parsing, so an unknown option produces only the
    // not-detected line.
    FakeInterface::reset().connected = false;
    EXPECT_EQ (runVerb<ProbeVerb> ({ "probe", "--nonsense" }), std::vector<std::string> { "Zelk QEL not detected" });
}

TEST (VerbFramework, ErrorTextsAndSlots)
{
    // Known negative codes map to fixed texts and 0 counts as success; other codes, such as -14 or
    // 5, give "Unexpected result code" followed by the number.
    EXPECT_EQ (Verb::getErrorText (-1).getErrorMessage(), "QEL library not initialized");
    EXPECT_EQ (Verb::getErrorText (-7).getErrorMessage(), "USB command failed");
    EXPECT_EQ (Verb::getErrorText (-13).getErrorMessage(), "Timed out");
    EXPECT_TRUE (Verb::getErrorText (0).wasOk());
    EXPECT_EQ (Verb::getErrorText (-14).getErrorMessage(), "Unexpected result code -14");
    EXPECT_EQ (Verb::getErrorText (5).getErrorMessage(), "Unexpected result code 5");

    EXPECT_EQ (Verb::getSlotLabel (ModuleSlot::none()), "SLOT0");
    EXPECT_TRUE (Verb::checkSlot (ModuleSlot::fromOneBased (2)).wasOk());
    EXPECT_EQ (Verb::checkSlot (ModuleSlot::none()).getErrorMessage(), "Please specify module slot 1 or 2");
}

TEST (VerbFramework, FileNamesAreMadeLegalAndRelativeToTheWorkingDirectory)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Characters such as # and : are removed, relative names are resolved against the working
    // directory, and a given extension replaces the existing one.
    EXPECT_EQ (Verb::getFile ("results#1.csv", {}), cwd.getChildFile ("results1.csv"));
    EXPECT_EQ (Verb::getFile ("/tmp/a:b.json", {}), juce::File ("/tmp/ab.json"));
    EXPECT_EQ (Verb::getFile ("setup.txt", "qelsession"), cwd.getChildFile ("setup.qelsession"));
}

TEST (Usage, DeviceAndHelpLayouts)
{
    const std::vector<std::string> device {
        "device command: Device-level configuration",
        "",
        "zelkqel device [--clock=<internal|usb>]",
        "",
        "Option                  Description",
        "----------------------  -----------",
        "--clock=<internal|usb>  Set the audio clock source for the entire QEL",
        "",
        "For example, to set the QEL to internal audio clock:",
        "",
        "   zelkqel device --clock=internal",
        "",
    };
    // Asking for help on "unit" prints the device command's layout.
    EXPECT_EQ (captureLines ([] { HelpVerb::showCommandHelp ("unit"); }), device);

    const std::vector<std::string> help {
        "help command: Show more information about a command",
        "",
        "zelkqel help",
        "",
        "Option  Description",
        "------  -----------",
        "",
        "'zelkqel help <command>' will show the options for that command. For example:",
        "",
        "   zelkqel help mic",
    };
    // "/?" prints the help command's own layout.
    EXPECT_EQ (captureLines ([] { HelpVerb::showCommandHelp ("/?"); }), help);
}

TEST (Usage, LongSyntaxWrapsAtEightyColumns)
{
    // "QEL-T" prints the tdm command's help.
    const auto lines = captureLines ([] { HelpVerb::showCommandHelp ("QEL-T"); });
    ASSERT_GT (lines.size(), 4u);
    // rfind with a start of 0 returns 0 only when the line begins with the given text.
    EXPECT_EQ (lines[2].rfind ("zelkqel tdm [--slot=<1|2>] [--logic-level[=<voltage>]]", 0), 0u) << lines[2];

    size_t syntaxLines = 0;
    // The syntax runs from the third line down to the first empty line; every continuation line
    // must fit in 80 columns and start with three spaces and "[".
    for (size_t i = 2; i < lines.size() && ! lines[i].empty(); ++i, ++syntaxLines)
    {
        EXPECT_LE (lines[i].size(), 80u) << lines[i];
        if (i > 2)
        {
            EXPECT_EQ (lines[i].rfind ("   [", 0), 0u) << lines[i];
        }
    }
    // More than two syntax lines means the syntax wrapped at least twice.
    EXPECT_GT (syntaxLines, 2u);
}
