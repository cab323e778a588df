/*
 * Checks the reader that turns XML text or a file into an element tree, or into null plus a
 * failure message. Refused texts run as one parameterised test, and each pairs a text with a
 * fragment its message must contain. Accepted texts cover what the element serialiser writes,
 * comments, CDATA and the deepest nesting allowed. File reading runs in a fixture with its own
 * temporary folder: only regular files within the size limit are read, links are followed, and
 * content must be UTF-8 or UTF-16.
 */
#include "SafeXmlReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Builds depth opening tags followed by depth closing tags, so nested (3) gives
// "<a><a><a></a></a></a>" with its innermost element at level 3.
juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

// One refused case: a name for the test, the text to parse, and a fragment the failure message
// must contain.
struct RefusedText
{
    const char* name;
    juce::String text;
    const char* reason;
};

// Reasons are matched with contains, so each need only be part of the reader's message; both depth
// cases expect the same text, which names the limit as 32.
std::vector<RefusedText> refusedTexts()
{
    return {
        { "instruction before text", "<ZelkQELSession><?foo bar?>x</ZelkQELSession>", "processing instruction" },
        { "instruction after the element", "<A/><?foo?>", "processing instruction" },
        { "instruction before the element", "<?foo?><A/>", "processing instruction" },
        { "external entity",
          "<?xml version=\"1.0\"?><!DOCTYPE A [<!ENTITY h SYSTEM \"/etc/hostname\">]><A v=\"&h;\"/>",
          "document type" },
        { "nested entities",
          "<!DOCTYPE A [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><A>&b;</A>",
          "document type" },
        { "entity without document type", "<!ENTITY a \"x\"><A/>", "entity" },
        { "undeclared entity", "<A v=\"&h;\"/>", "undeclared entity" },
        { "reference to NUL", "<A v=\"&#0;\"/>", "character reference" },
        { "reference out of range", "<A v=\"&#x110000;\"/>", "character reference" },
        { "reference too long", "<A v=\"&#99999999999999999999;\"/>", "reference" },
        { "very deep nesting", nested (100000), "nested deeper than 32" },
        { "one level too deep", nested (SafeXmlReader::maxDepth + 1), "nested deeper than 32" },
        { "cut inside the first tag", "<ZelkQELSession ClockSource=\"2\"", "ends inside a tag" },
        { "cut inside a value", "<ZelkQELSession ClockSource=\"2", "ends inside an attribute value" },
        { "cut before the last closing tag", "<ZelkQELSession ClockSource=\"2\"><Inputs/>", "before its last closing tag" },
        { "cut inside the last closing tag", "<A><B/></A", "ends inside a tag" },
        { "mismatched closing tag", "<A><B></A></B>", "does not match" },
        { "second element", "<A/><B/>", "after the last closing tag" },
        { "text after the element", "<A/>x", "after the last closing tag" },
        { "text before the element", "x<A/>", "text before" },
        { "empty", "", "no element" },
        { "unquoted value", "<A v=1/>", "not quoted" },
        { "attribute given twice", "<A v=\"1\" v=\"2\"/>", "twice" },
        { "control character", juce::String ("<A v=\"") + juce::String::charToString (1) + "\"/>", "control character" },
        { "unclosed comment", "<A/><!-- x", "comment" },
    };
}

// Lets the test framework print a failing parameter by its name instead of dumping the struct's
// bytes.
void PrintTo (const RefusedText& refused, std::ostream* out) { *out << refused.name; }

class SafeXmlReaderRefusal : public testing::TestWithParam<RefusedText>
{
};

TEST_P (SafeXmlReaderRefusal, RefusesWithAReason)
{
    // A fresh message per case, so a reason left over from another case cannot satisfy the check.
    juce::String failure;
    // The reader must both return null and leave a message that carries the reason; a null with an
    // unrelated message still fails the test.
    EXPECT_EQ (SafeXmlReader::parseText (GetParam().text, failure), nullptr);
    EXPECT_TRUE (failure.contains (GetParam().reason)) << failure;
}

// Test names may hold only letters, digits and underscores, so the name generator turns spaces
// into underscores, e.g. "cut inside a value" becomes cut_inside_a_value.
INSTANTIATE_TEST_SUITE_P (Texts, SafeXmlReaderRefusal, testing::ValuesIn (refusedTexts()),
                          [] (const auto& info) {
                              return juce::String (info.param.name).replaceCharacter (' ', '_').toStdString();
                          });

TEST (SafeXmlReader, ParsesWhatTheSystemWrites)
{
    // The label holds <, &, double quotes and a CR LF pair, all of which the serialiser must
    // escape, so the round trip also checks that the reader decodes each escape back.
    juce::XmlElement session ("ZelkQELSession");
    session.setAttribute ("ClockSource", 2);
    auto* modules = session.createNewChildElement ("Modules");
    modules->createNewChildElement ("ComboModule")->setAttribute ("Label", "a<b & \"c\"\r\n");

    juce::String failure;
    auto parsed = SafeXmlReader::parseText (session.toString(), failure);
    ASSERT_NE (parsed, nullptr) << failure;
    // The false argument keeps attribute order significant, so the parsed tree must match the
    // written one attribute by attribute, in order.
    EXPECT_TRUE (parsed->isEquivalentTo (&session, false));
    // A successful parse leaves the failure message empty.
    EXPECT_TRUE (failure.isEmpty());
}

TEST (SafeXmlReader, AcceptsCommentsCDataAndTheDeepestNesting)
{
    juce::String failure;
    // The allowed extras beside the refusals: leading white space, the XML declaration, comments
    // on both sides of the element, an empty comment, CDATA holding markup, a numeric character
    // reference and a predefined entity.
    EXPECT_NE (SafeXmlReader::parseText ("\n<?xml version=\"1.0\"?>\n<!-- c --><A><![CDATA[<x>]]><!---->&#x41;&amp;</A>\n<!-- d -->",
                                         failure),
               nullptr)
        << failure;
    // Exactly maxDepth levels pass while maxDepth + 1 is refused above, which pins the limit at
    // its boundary.
    EXPECT_NE (SafeXmlReader::parseText (nested (SafeXmlReader::maxDepth), failure), nullptr) << failure;
    // A leading U+FEFF byte-order mark is skipped rather than taken as text before the element.
    EXPECT_NE (SafeXmlReader::parseText (juce::String::charToString (0xFEFF) + "<A/>", failure), nullptr) << failure;
}

class SafeXmlReaderFile : public testing::Test
{
protected:
    // Names an entry in the test's folder without creating it.
    juce::File file (const std::string& name) const { return juce::File (folder.string() + "/" + name); }

    zelk::test::TemporaryFolder folder { "safe-xml" };
};

TEST_F (SafeXmlReaderFile, RefusesWhatIsNotARegularFileOfBoundedSize)
{
    const auto fifo = file ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto zero = file ("zero");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);

    // Valid XML but one byte over the limit: white space after the element.
    const auto large = file ("large");
    {
        std::ofstream out (large.getFullPathName().toStdString(), std::ios::binary);
        // "<A/>" is 4 bytes and maxFileBytes - 3 spaces follow, so the file holds maxFileBytes + 1
        // bytes: a valid document refused only for its size.
        out << "<A/>" << std::string ((size_t) SafeXmlReader::maxFileBytes - 3, ' ');
    }

    // The fifo, the link to /dev/zero (a character device) and the folder itself must all be
    // refused as not regular files, so none of them is read.
    const struct
    {
        juce::File file;
        const char* reason;
    } cases[] = {
        { fifo, "not a regular file" },
        { zero, "not a regular file" },
        { juce::File (folder.string()), "not a regular file" },
        { large, "larger than 4 MB" },
        { file ("missing"), "cannot be found" },
    };

    for (auto& c : cases)
    {
        juce::String failure;
        EXPECT_EQ (SafeXmlReader::readFile (c.file, failure), nullptr) << c.file.getFullPathName();
        EXPECT_TRUE (failure.contains (c.reason)) << failure;
    }
}

TEST_F (SafeXmlReaderFile, ReadsUtf8Utf16AndThroughALink)
{
    const auto utf8 = file ("utf8.xml");
    // 11 bytes: the tag with a two-byte UTF-8 sequence as the attribute value.
    ASSERT_TRUE (utf8.replaceWithData ("<A v=\"\xc3\xa9\"/>", 11));

    const auto utf16 = file ("utf16.xml");
    // The two true arguments write UTF-16 with a byte-order mark, which the reader must detect.
    ASSERT_TRUE (utf16.replaceWithText ("<A v=\"x\"/>", true, true));

    const auto link = file ("link.xml");
    // A relative link target is resolved from the link's own folder, so this names utf8.xml beside
    // it.
    ASSERT_EQ (::symlink ("utf8.xml", link.getFullPathName().toRawUTF8()), 0);

    const auto latin1 = file ("latin1.xml");
    // 10 bytes: the same tag with a single high byte as the value, which is not valid UTF-8.
    ASSERT_TRUE (latin1.replaceWithData ("<A v=\"\xe9\"/>", 10));

    for (auto& f : { utf8, utf16, link })
    {
        juce::String failure;
        auto element = SafeXmlReader::readFile (f, failure);
        ASSERT_NE (element, nullptr) << f.getFullPathName() << ": " << failure;
        EXPECT_TRUE (element->hasAttribute ("v"));
    }

    juce::String failure;
    EXPECT_EQ (SafeXmlReader::readFile (latin1, failure), nullptr);
    EXPECT_TRUE (failure.contains ("not UTF-8")) << failure;

    // Dereferences the result directly because the loop above already showed this file parses; the
    // value must come back as one decoded character, not as two separate bytes.
    EXPECT_EQ (SafeXmlReader::readFile (utf8, failure)->getStringAttribute ("v"), juce::String::fromUTF8 ("\xc3\xa9"));
}
} // namespace
