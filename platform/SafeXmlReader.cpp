/*
 * Reads XML files and text only after a structure check written here has accepted them. readFile
 * opens a file only if it is regular and within maxFileBytes, confirms that the opened descriptor
 * is the file it checked, reads it whole and requires UTF-16 with a byte-order mark or valid
 * UTF-8. parseText strips a leading byte-order mark, runs XmlStructureCheck over the UTF-8 bytes
 * and only then gives the text to juce::XmlDocument. XmlStructureCheck walks the bytes once with
 * one position, keeping a stack of open tag names rather than recursing; any failure sets reason
 * and the result is null.
 */
#include "SafeXmlReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
/** Checks that a UTF-8 document is well-formed XML of the kind the system writes, before the
    framework's parser sees it: no document type, entity or other markup declaration, no
    processing instruction but the XML declaration, bounded nesting, matched tags to the end. */
class XmlStructureCheck
{
public:
    // The check only views the bytes, so they must outlive it; parseText keeps body alive
    // throughout.
    explicit XmlStructureCheck (std::string_view documentText) : text (documentText) {}

    /** True when the document is accepted; else reason says why not. */
    bool check()
    {
        if (! checkCharacters())
            return false;

        skipSpace();

        // "<?xml" must be followed by white space or '?', so "<?xml-stylesheet" is not taken for
        // the declaration and is refused by skipMisc. The declaration's content is skipped up to
        // "?>" without a check.
        if (startsWith ("<?xml") && pos + 5 < text.size() && (isSpace (text[pos + 5]) || text[pos + 5] == '?'))
            if (! skipPast ("?>", "the XML declaration is not closed"))
                return false;

        if (! skipMisc())
            return false;

        if (atEnd())
            return fail ("there is no element");

        // For example, "abc<root/>" fails here.
        if (text[pos] != '<')
            return fail ("there is text before the first element");

        if (! checkElements())
            return false;

        if (! skipMisc())
            return false;

        // After the outermost element closes, only comments and white space may follow.
        return atEnd() || fail ("there is content after the last closing tag");
    }

    juce::String reason;

private:
    bool fail (const juce::String& why)
    {
        reason = why + " (line " + juce::String (lineAt (pos)) + ")";
        return false;
    }

    int lineAt (size_t offset) const
    {
        int line = 1;
        // Counts the newlines before offset; this runs only when a check fails.
        for (size_t i = 0; i < offset && i < text.size(); ++i)
            if (text[i] == '\n')
                ++line;
        return line;
    }

    bool atEnd() const { return pos >= text.size(); }
    bool startsWith (std::string_view prefix) const { return text.substr (pos, prefix.size()) == prefix; }
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool isNameStart (char c)
    {
        const auto u = (unsigned char) c;
        // Every byte from 0x80 is accepted, so non-ASCII names pass whatever their characters.
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
    }

    static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    // Control characters other than tab and line ends are not allowed in XML; a NUL would also cut
    // the text short once it becomes a string.
    bool checkCharacters()
    {
        // This runs first over the whole text and then leaves pos at 0 for the structural pass.
        for (pos = 0; pos < text.size(); ++pos)
        {
            const auto u = (unsigned char) text[pos];
            if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
                return fail ("there is a control character");
        }

        pos = 0;
        return true;
    }

    void skipSpace()
    {
        while (! atEnd() && isSpace (text[pos]))
            ++pos;
    }

    bool skipPast (std::string_view terminator, const char* whyMissing)
    {
        const auto end = text.find (terminator, pos);
        if (end == std::string_view::npos)
            return fail (whyMissing);

        // pos ends just after the terminator, for example after the "?>" of the declaration.
        pos = end + terminator.size();
        return true;
    }

    bool skipComment()
    {
        // Skips "<!--". The first "--" after it must begin "-->", so "<!-- a -- b -->" fails and
        // "<!-- a -->" passes.
        pos += 4;
        const auto end = text.find ("--", pos);
        if (end == std::string_view::npos)
            return fail ("a comment is not closed");

        if (text.substr (end, 3) != "-->")
            return fail ("a comment holds \"--\"");

        pos = end + 3;
        return true;
    }

    // Anything starting with "<?" or "<!" that is not a comment or (inside elements) a CDATA section.
    bool refuseMarkup (bool insideElement)
    {
        // This runs only after the declaration has been consumed, so any other "<?" is a
        // processing instruction.
        if (startsWith ("<?"))
            return fail ("the document holds a processing instruction");

        if (startsWith ("<!DOCTYPE"))
            return fail ("the document declares a document type");

        if (startsWith ("<!ENTITY"))
            return fail ("the document declares an entity");

        // A CDATA section is skipped unchecked up to "]]>". Outside elements it is refused with
        // the rest.
        if (insideElement && startsWith ("<![CDATA["))
            return skipPast ("]]>", "a CDATA section is not closed");

        // Covers every other "<!" form, such as "<!ELEMENT" or "<!ATTLIST".
        return fail ("the document holds a markup declaration");
    }

    // Comments and white space outside the outermost element.
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();

            if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (startsWith ("<?") || startsWith ("<!"))
            {
                return refuseMarkup (false);
            }
            else
            {
                // Stops at the first character that is not white space or a comment, and leaves it
                // to the caller.
                return true;
            }
        }
    }

    bool readName (std::string_view& name)
    {
        const auto start = pos;
        // Name rules here are looser than XML's: the first byte may be an ASCII letter, '_', ':'
        // or any byte from 0x80, then digits, '-' and '.' may follow.
        if (atEnd() || ! isNameStart (text[pos]))
            return fail (atEnd() ? "the document ends inside a tag" : "a name is expected");

        while (! atEnd() && isNameChar (text[pos]))
            ++pos;

        name = text.substr (start, pos - start);
        return true;
    }

    // One of the five predefined entities or a character reference to a character XML allows.
    bool checkReference()
    {
        const auto end = text.find (';', pos);
        // The ';' must come within 12 bytes of the '&', so a bare '&' in text fails. For example,
        // "&#x10FFFF;" spans 9.
        if (end == std::string_view::npos || end - pos > 12)
            return fail ("a reference is not closed");

        const auto body = text.substr (pos + 1, end - pos - 1);
        pos = end + 1;

        if (body == "amp" || body == "lt" || body == "gt" || body == "apos" || body == "quot")
            return true;

        // Any other name, such as "&nbsp;", is refused, since the document cannot declare
        // entities.
        if (body.size() < 2 || body[0] != '#')
            return fail ("the document refers to an undeclared entity");

        const bool hex = body[1] == 'x';
        const auto digits = body.substr (hex ? 2 : 1);
        // At most 8 digits keeps code within 32 bits: 8 hex digits reach at most 0xFFFFFFFF, and 8
        // decimal digits stay below 10^8.
        if (digits.empty() || digits.size() > 8)
            return fail ("a character reference is not valid");

        juce::uint32 code = 0;
        for (auto c : digits)
        {
            // Only lowercase 'x' marks hex. "&#X41;" takes the decimal path and fails at 'X'.
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c)
                                  : ((c >= '0' && c <= '9') ? c - '0' : -1);
            if (digit < 0)
                return fail ("a character reference is not valid");

            code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        // This is the XML 1.0 Char range, so "&#0;", "&#xD800;" and "&#xFFFE;" fail while "&#65;"
        // passes.
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
                             || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        return allowed || fail ("a character reference is not valid");
    }

    bool checkCharacterData (char stop)
    {
        // Stops at the given quote, at '<' or at the end; the caller decides which of these is an
        // error.
        while (! atEnd() && text[pos] != stop && text[pos] != '<')
        {
            if (text[pos] == '&')
            {
                if (! checkReference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        return true;
    }

    bool checkStartTag (std::vector<std::string_view>& open)
    {
        // pos was at '<'. A tag ending "/>" never pushes its name, so a root like "<a/>" leaves
        // the stack empty and ends the element walk at once.
        ++pos;
        std::string_view name;
        if (! readName (name))
            return false;

        std::vector<std::string_view> attributes;

        for (;;)
        {
            // before marks the position ahead of the white space, so an attribute written straight
            // after a value, as in "a='1'b='2'", is caught.
            const auto before = pos;
            skipSpace();

            if (atEnd())
                return fail ("the document ends inside a tag");

            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }

            if (text[pos] == '>')
            {
                ++pos;
                open.push_back (name);
                // Depth is checked on each push: with maxDepth N, the open tag that makes N+1
                // nested elements fails.
                if ((int) open.size() > SafeXmlReader::maxDepth)
                    return fail ("elements are nested deeper than " + juce::String (SafeXmlReader::maxDepth) + " levels");
                return true;
            }

            if (pos == before)
                return fail ("attributes must be separated by white space");

            std::string_view attribute;
            if (! readName (attribute))
                return false;

            // Names are compared byte for byte by a linear scan of this tag's attributes.
            for (auto& seen : attributes)
                if (seen == attribute)
                    return fail ("an attribute is given twice");
            attributes.push_back (attribute);

            skipSpace();
            if (atEnd() || text[pos] != '=')
                return fail (atEnd() ? "the document ends inside a tag" : "an attribute has no value");
            ++pos;
            skipSpace();

            if (atEnd() || (text[pos] != '"' && text[pos] != '\''))
                return fail (atEnd() ? "the document ends inside a tag" : "an attribute value is not quoted");

            const auto quote = text[pos++];
            if (! checkCharacterData (quote))
                return false;

            if (atEnd())
                return fail ("the document ends inside an attribute value");

            // checkCharacterData stopped at a '<' inside the value.
            if (text[pos] != quote)
                return fail ("an attribute value holds '<'");
            ++pos;
        }
    }

    bool checkEndTag (std::vector<std::string_view>& open)
    {
        // pos was at "</". White space may come before the '>' but not after the "</".
        pos += 2;
        std::string_view name;
        if (! readName (name))
            return false;

        skipSpace();
        if (atEnd() || text[pos] != '>')
            return fail (atEnd() ? "the document ends inside a tag" : "a closing tag is not closed");
        ++pos;

        // The caller has already made sure the stack is not empty.
        if (name != open.back())
            return fail ("a closing tag does not match its opening tag");

        open.pop_back();
        return true;
    }

    // The outermost element and everything inside it, without recursion.
    bool checkElements()
    {
        // The stack holds views into text. The first pass meets the root start tag, since check
        // found a '<' after skipMisc. The loop ends as soon as the root closes, leaving any
        // trailing content to check.
        std::vector<std::string_view> open;

        do
        {
            if (atEnd())
                return fail ("the document ends before its last closing tag");

            if (text[pos] != '<')
            {
                // Text between tags; only its references need checking.
                if (! checkCharacterData ('<'))
                    return false;
            }
            else if (startsWith ("</"))
            {
                if (open.empty())
                    return fail ("a closing tag has no opening tag");

                if (! checkEndTag (open))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (startsWith ("<?") || startsWith ("<!"))
            {
                if (! refuseMarkup (true))
                    return false;
            }
            else if (! checkStartTag (open))
            {
                return false;
            }
        } while (! open.empty());

        return true;
    }

    std::string_view text;
    size_t pos = 0;
};

juce::String describeErrno (const juce::String& what)
{
    // errno must still be that of the failed call, so this is called straight after it.
    return what + ": " + juce::String (std::strerror (errno));
}

/** Closes a descriptor when it goes out of scope. */
struct DescriptorCloser
{
    int fd = -1;
    ~DescriptorCloser()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

std::unique_ptr<juce::XmlElement> SafeXmlReader::parseText (const juce::String& text, juce::String& failure)
{
    failure.clear();

    // A byte-order mark is not part of the document.
    const auto body = text.startsWithChar (0xFEFF) ? text.substring (1) : text;

    // The check runs over the same UTF-8 bytes the framework will parse.
    XmlStructureCheck check ({ body.toRawUTF8(), body.getNumBytesAsUTF8() });
    if (! check.check())
    {
        failure = check.reason;
        return nullptr;
    }

    // The text has been checked: the framework's parser now sees no declaration and no
    // instruction, and nesting it can follow without exhausting the stack.
    juce::XmlDocument document (body);
    auto element = document.getDocumentElement();

    // On failure, the framework's parse error becomes the failure text.
    if (element == nullptr)
        failure = "the document is not well-formed: " + document.getLastParseError();

    return element;
}

std::unique_ptr<juce::XmlElement> SafeXmlReader::readFile (const juce::File& file, juce::String& failure)
{
    failure.clear();
    const auto path = file.getFullPathName().toStdString();

    // Only a regular file is opened at all: a FIFO would block, a device would never end.
    struct stat before
    {};

    // stat follows symbolic links, so a link to a regular file is read.
    if (::stat (path.c_str(), &before) != 0)
    {
        failure = describeErrno ("the file cannot be found");
        return nullptr;
    }

    if (! S_ISREG (before.st_mode))
    {
        failure = "it is not a regular file";
        return nullptr;
    }

    // A file larger than the limit is refused here, before it is opened.
    if (before.st_size > maxFileBytes)
    {
        failure = "the file is larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB";
        return nullptr;
    }

    // O_NONBLOCK keeps the open from waiting should the path have become a FIFO since the check;
    // the opened object is then checked again.
    DescriptorCloser descriptor { ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) };
    if (descriptor.fd < 0)
    {
        failure = describeErrno ("the file cannot be opened");
        return nullptr;
    }

    struct stat opened
    {};

    // The same device and inode show that the opened object is the one stat saw. A file swapped in
    // between the two calls is refused.
    if (::fstat (descriptor.fd, &opened) != 0 || ! S_ISREG (opened.st_mode) || opened.st_dev != before.st_dev
        || opened.st_ino != before.st_ino)
    {
        failure = "the file changed while it was opened";
        return nullptr;
    }

    // Read the whole file, one byte past the limit to notice a file that grew.
    std::string bytes;
    // The buffer holds one byte more than the limit, so a file that grew after stat fills past it
    // and is refused below.
    bytes.resize ((size_t) maxFileBytes + 1);
    size_t used = 0;

    while (used < bytes.size())
    {
        const auto got = ::read (descriptor.fd, bytes.data() + used, bytes.size() - used);
        if (got == 0)
            break;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            failure = describeErrno ("the file cannot be read");
            return nullptr;
        }

        used += (size_t) got;
    }

    if (used > (size_t) maxFileBytes)
    {
        failure = "the file is larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB";
        return nullptr;
    }

    bytes.resize (used);

    // UTF-16 with a byte-order mark is converted; anything else must be valid UTF-8.
    const bool utf16 = used >= 2
                       && (((unsigned char) bytes[0] == 0xFF && (unsigned char) bytes[1] == 0xFE)
                           || ((unsigned char) bytes[0] == 0xFE && (unsigned char) bytes[1] == 0xFF));

    // A UTF-8 byte-order mark passes this check and is removed later in parseText.
    if (! utf16 && ! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) used))
    {
        failure = "the file is not UTF-8 text";
        return nullptr;
    }

    // The UTF-16 branch relies on createStringFromData to read the byte-order mark and decode
    // either byte order.
    const auto text = utf16 ? juce::String::createStringFromData (bytes.data(), (int) used)
                            : juce::String::fromUTF8 (bytes.data(), (int) used);
    return parseText (text, failure);
}
