#include "XmlSafetyCheck.h"

#include <cstring>
#include <initializer_list>

namespace
{
class Scanner
{
public:
    Scanner (const char* textToScan, size_t numBytes) noexcept
        : text (textToScan), end (textToScan + numBytes)
    {
        if (const void* zero = std::memchr (text, 0, numBytes))
            end = static_cast<const char*> (zero);
    }

    bool run() noexcept
    {
        return isValidUtf8() && hasNoLateInstructions() && referencesAreWellFormed() && structureIsShallow();
    }

private:
    const char* text;
    const char* end;
    const char* pos = text;
    int depth = 0;

    // JUCE's reader steps back over bytes it has read as characters; over malformed UTF-8 that
    // step can land before where it started and the reader never finishes.
    bool isValidUtf8() const noexcept
    {
        for (const char* p = text; p < end;)
        {
            const auto lead = static_cast<unsigned char> (*p++);

            if (lead < 0x80)
                continue;

            const int continuation = lead >= 0xc2 && lead <= 0xdf ? 1
                                   : lead >= 0xe0 && lead <= 0xef ? 2
                                   : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;

            if (continuation < 0 || end - p < continuation)
                return false;

            for (int k = 0; k < continuation; ++k, ++p)
                if ((static_cast<unsigned char> (*p) & 0xc0) != 0x80)
                    return false;
        }

        return true;
    }

    // The XML declaration is the only processing instruction a state holds. Inside an element
    // one followed by text sends JUCE's reader into an endless loop.
    bool hasNoLateInstructions() const noexcept
    {
        const char* p = text;
        while (p < end && isWhitespace (*p))
            ++p;

        if (end - p >= 2 && p[0] == '<' && p[1] == '?')
            p += 2;

        for (; p + 1 < end; ++p)
            if (p[0] == '<' && p[1] == '?')
                return false;

        return true;
    }

    // JUCE's reader treats an unknown entity as everything up to the next ';' anywhere in the
    // document, parses that span as markup when it starts with '<', and reads past the end of the
    // text on an unterminated hexadecimal reference. Allowing only the references that XML
    // writers produce keeps the parser on the same path as the structure scan below.
    bool referencesAreWellFormed() const noexcept
    {
        for (const char* p = text; p < end; ++p)
            if (*p == '&' && ! isWellFormedReference (p + 1))
                return false;

        return true;
    }

    bool isWellFormedReference (const char* p) const noexcept
    {
        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (startsWithIgnoringCase (p, name))
                return true;

        if (p >= end || *p != '#')
            return false;

        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');

        if (hex)
            ++p;

        const int maximumDigits = hex ? 8 : 12;
        int numDigits = 0;

        for (; p < end && *p != ';'; ++p)
            if (! (hex ? isHexDigit (*p) : isDigit (*p)) || ++numDigits > maximumDigits)
                return false;

        return p < end && numDigits > 0;
    }

    bool structureIsShallow() noexcept
    {
        while (pos < end)
        {
            if (*pos != '<')
            {
                ++pos;
                continue;
            }

            if (startsWith ("<!--"))      { skipPast ("-->"); continue; }
            if (startsWith ("<?"))        { skipPast ("?>"); continue; }
            if (startsWith ("<![CDATA[")) { skipPast ("]]>"); continue; }

            if (startsWith ("<!"))
                return false;

            if (startsWith ("</"))
            {
                depth = depth > 0 ? depth - 1 : 0;
                skipPast (">");
                continue;
            }

            ++pos;

            if (! readStartTag())
                return false;
        }

        return true;
    }

    static bool isWhitespace (char c) noexcept
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    static bool isAscii (char c) noexcept
    {
        return (static_cast<unsigned char> (c) & 0x80) == 0;
    }

    static bool isIdentifierChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static bool isDigit (char c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    static bool isHexDigit (char c) noexcept
    {
        return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    static char toLower (char c) noexcept
    {
        return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;
    }

    bool startsWithIgnoringCase (const char* p, const char* token) const noexcept
    {
        for (; *token != 0; ++p, ++token)
            if (p >= end || toLower (*p) != *token)
                return false;

        return true;
    }

    bool startsWith (const char* token) const noexcept
    {
        const size_t length = std::strlen (token);
        return (size_t) (end - pos) >= length && std::memcmp (pos, token, length) == 0;
    }

    // Moves past the terminator, or to the end when there is none (the parser then runs out of
    // input as well).
    void skipPast (const char* terminator) noexcept
    {
        const size_t length = std::strlen (terminator);

        for (; (size_t) (end - pos) >= length; ++pos)
        {
            if (std::memcmp (pos, terminator, length) == 0)
            {
                pos += length;
                return;
            }
        }

        pos = end;
    }

    // Whitespace, comments and processing instructions, which the parser skips between the
    // parts of a tag.
    void skipSpace() noexcept
    {
        while (pos < end)
        {
            if (isWhitespace (*pos))
                ++pos;
            else if (startsWith ("<!--"))
                skipPast ("-->");
            else if (startsWith ("<?"))
                skipPast ("?>");
            else
                return;
        }
    }

    void skipIdentifier() noexcept
    {
        while (pos < end && isIdentifierChar (*pos))
            ++pos;
    }

    // Reads from just after '<' to the end of the start tag. Where the parser would give up on
    // the tag, scanning carries on as element content from that point, as the parser does; an
    // element only counts as open once its tag ends in '>'.
    bool readStartTag() noexcept
    {
        skipSpace();

        if (pos < end && ! isAscii (*pos))
            return false;

        if (pos >= end || ! isIdentifierChar (*pos))
            return true;

        skipIdentifier();

        // A repeated attribute is kept twice by the parser: the state would be read from one copy
        // and saved from the other.
        constexpr int maximumAttributes = 16;
        const char* names[maximumAttributes];
        size_t nameLengths[maximumAttributes];
        int numAttributes = 0;

        for (;;)
        {
            skipSpace();

            if (pos >= end)
                return true;

            if (! isAscii (*pos))
                return false;

            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }

            if (*pos == '>')
            {
                ++pos;
                return ++depth <= maximumXmlNesting;
            }

            if (! isIdentifierChar (*pos))
                return true;

            const char* name = pos;
            skipIdentifier();
            const auto nameLength = (size_t) (pos - name);

            for (int a = 0; a < numAttributes; ++a)
                if (nameLengths[a] == nameLength && std::memcmp (names[a], name, nameLength) == 0)
                    return false;

            if (numAttributes == maximumAttributes)
                return false;

            names[numAttributes] = name;
            nameLengths[numAttributes++] = nameLength;
            skipSpace();

            if (pos >= end)
                return true;

            if (! isAscii (*pos))
                return false;

            if (*pos != '=')
                return true;

            ++pos;
            skipSpace();

            if (pos >= end)
                return true;

            if (! isAscii (*pos))
                return false;

            if (*pos != '"' && *pos != '\'')
                return true;

            const char quote = *pos++;

            while (pos < end && *pos != quote)
                ++pos;

            if (pos >= end)
                return true;

            ++pos;
        }
    }
};
} // namespace

bool isSafeXml (const char* text, size_t numBytes) noexcept
{
    if (text == nullptr)
        return true;

    return Scanner (text, numBytes).run();
}
