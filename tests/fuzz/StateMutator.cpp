/*
 * Produces altered copies of a saved state block for fuzzing the state readers, drawing every
 * choice from a SplitMix64 generator so the same generator state gives the same inputs. A block is
 * four magic bytes, a little-endian 32-bit length, the XML text and a zero byte; wrapXmlText
 * builds that form and textOf reads the text back the way the reader would. mutate picks one
 * family: byte families edit the raw block, XML families parse the text with JUCE, change the tree
 * or the text and write a fresh block, and the size and limit families build text on either side
 * of maximumStateSize and the reader's other limits. Each step appends to description what it did,
 * so a failing input can be told apart from others.
 */
#include "StateMutator.h"

#include "StateReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace
{
// Blocks without these four bytes at the start yield no text from textOf.
constexpr std::uint8_t magic[] = { 'V', 'C', '2', '!' };

// The 21 parameter ids, used to aim edits at children a restore would take; the limit code below
// counts on there being 21.
const char* const parameterIds[] = {
    "depth", "room", "pan", "spread", "absorption", "early", "tail", "decay", "damping", "lowcut",
    "width", "lowfocus", "air", "protect", "motion", "levellock", "mix", "output",
    "routing", "listen", "bypass",
};

// The root attributes the processor writes.
const char* const rootAttributes[] = { "schemaVersion", "factoryProgram", "uiScale" };

// The real root tag, case variants of it, a shortened one and unrelated tags.
const char* const rootTags[] = {
    "NIVOLA_STATE", "nivola_state", "Nivola_State", "QUILBRANE_STATE", "quilbrane_state",
    "NIVOLA_STAT", "PARAM", "VST3PluginState",
};

// Texts that sit on the edges of number parsing and of the float and int ranges.
const char* const hostileValues[] = {
    "1e39", "-1e39", "1e400", "-1e400", "1e308", "3.4028235e38", "3.4028236e38", "-3.4028235e38",
    "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1.#INF", "1e-45", "1e-320", "4.9e-324",
    "-0", "0", "", " ", "abc", "5abc", "0x1p3", "0x10", "  7", "+3", "1,5", "1.5.5", "--1", "e5",
    "2147483647", "2147483648", "-2147483648", "-2147483649", "99999999999999999999", "1e10",
    "0.5", "0.4999999", "0.5000001", "1.6", "2.7", "3.5", "-1", "50", "51", "75", "100", "110",
    "125", "150", "200", "49.9", "50.1", "1", "2", "01", "1.0", "true", "false",
};

// Fragments that steer the parser into its less travelled paths.
const std::string textFragments[] = {
    "&", "&amp;", "&lt;", "&#65;", "&#x41;", "&#x;", "&#;", "&#99999999999;", "&#xFFFFFFFF;",
    "&#x110000;", "&unknown;", "&amp", "&#x41", "<!DOCTYPE a [<!ENTITY x \"&x;&x;\">]>",
    "<!DOCTYPE NIVOLA_STATE>", "<!ENTITY y \"z\">", "<![CDATA[", "]]>", "<![CDATA[<PARAM/>]]>",
    "<!--", "-->", "<!-- c -->", "<?pi data?>", "<?", "?>", "<", ">", "/>", "</", "</PARAM>",
    "</NIVOLA_STATE>", "\"", "'", "=", " = ", "\xC3\xA9", "\xFF", "\xFE\xFF", "\xE2\x80\x8B",
    "<\xC3\xA9/>", "<a\xFF b=\"1\"/>", "<PARAM id=\"room\" value=\"1e39\"/>",
    "<PARAM id=\"listen\" value=\"nan\"/>", "<PARAM id=\"bypass\" value=\"0.5\"/>",
    "<PARAM id=\"room\"/>", "<PARAM value=\"3\"/>", "<x:y z:w=\"1\"/>", "<a b=\"1\" b=\"2\"/>",
    "<a b=1/>", "<a b=\"unterminated/>", "\t\r\n", std::string (1, '\0'), " ",
    "<NIVOLA_STATE>", "<PARAM id=\"room\" value=\"8\"><PARAM id=\"depth\" value=\"0.5\"/></PARAM>",
};

// A run of neighbouring small depths and several far larger ones, up to 400000.
const int nestingDepths[] = { 2, 10, 60, 63, 64, 65, 66, 100, 1000, 5000, 100000, 400000 };

// Writes the low 32 bits of length little-endian into bytes 4 to 7, so -1 becomes four 0xFF bytes;
// blocks under 8 bytes are left alone.
void setLengthField (StateMutator::Bytes& block, std::int64_t length)
{
    if (block.size() < 8)
        return;

    const auto value = (std::uint32_t) length;

    for (int i = 0; i < 4; ++i)
        block[(size_t) (4 + i)] = (std::uint8_t) (value >> (8 * i));
}

// The XML text inside a block, as the reader would take it; empty when there is none.
std::string textOf (const StateMutator::Bytes& block)
{
    // Blocks of 8 bytes or fewer, or with the wrong magic, have no text.
    if (block.size() <= 8 || std::memcmp (block.data(), magic, 4) != 0)
        return {};

    std::uint32_t length = 0;

    for (int i = 0; i < 4; ++i)
        length |= (std::uint32_t) block[(size_t) (4 + i)] << (8 * i);

    const auto available = block.size() - 8;
    // The length is capped by the bytes present and by 0x7fffffff: a length field of 1000 with 50
    // bytes after the header gives 50 bytes.
    const auto size = std::min<size_t> (available, (size_t) std::min<std::uint32_t> (length, 0x7fffffff));
    std::string text (reinterpret_cast<const char*> (block.data()) + 8, size);

    // The text ends at the first zero byte, so the terminator wrapXmlText adds never becomes part
    // of the text.
    if (const auto zero = text.find ('\0'); zero != std::string::npos)
        text.resize (zero);

    return text;
}

// Null when JUCE's parser refuses the text; callers then fall back to random bytes.
std::unique_ptr<juce::XmlElement> xmlOf (const StateMutator::Bytes& block)
{
    return juce::parseXML (juce::String::fromUTF8 (textOf (block).c_str()));
}

// True when any descendant, at any depth, is a text element.
bool holdsText (const juce::XmlElement& xml)
{
    for (auto* child : xml.getChildIterator())
        if (child->isTextElement() || holdsText (*child))
            return true;

    return false;
}

StateMutator::Bytes blockOf (const juce::XmlElement& xml)
{
    // JUCE's single-line writer dereferences its null line break when an element with children
    // follows a text node; such trees are written with an empty line break instead, which only
    // adds indentation.
    auto format = juce::XmlElement::TextFormat().singleLine();

    if (holdsText (xml))
        format.newLineChars = "";

    return wrapXmlText (xml.toString (format).toStdString());
}

// A snapshot of the child pointers, so callers may remove or move children while walking it.
std::vector<juce::XmlElement*> childrenOf (juce::XmlElement& xml)
{
    std::vector<juce::XmlElement*> children;

    for (auto* child : xml.getChildIterator())
        children.push_back (child);

    return children;
}
} // namespace

// The length field counts the text without the trailing zero: "<a/>" gives a 13-byte block whose
// length field holds 4.
StateMutator::Bytes wrapXmlText (const std::string& text)
{
    StateMutator::Bytes block (magic, magic + 4);
    block.resize (8);
    block.insert (block.end(), text.begin(), text.end());
    block.push_back (0);
    setLengthField (block, (std::int64_t) text.size());
    return block;
}

//==============================================================================
const char* StateMutator::nameOf (Family family)
{
    switch (family)
    {
        case Family::bitFlips:     return "BitFlips";
        case Family::byteEdits:    return "ByteEdits";
        case Family::truncation:   return "Truncation";
        case Family::lengthField:  return "LengthField";
        case Family::xmlValues:    return "XmlValues";
        case Family::xmlStructure: return "XmlStructure";
        case Family::xmlText:      return "XmlText";
        case Family::randomBytes:  return "RandomBytes";
        case Family::oversized:    return "Oversized";
        case Family::atLimits:     return "AtLimits";
    }

    // Reached only for a value outside the enumerators listed.
    return "Unknown";
}

StateMutator::Bytes StateMutator::mutate (const Bytes& seedBlock, Family family, std::string& description)
{
    // Cleared so the description tells only this mutation.
    description.clear();

    switch (family)
    {
        case Family::bitFlips:     return flipBits (seedBlock, description);
        case Family::byteEdits:    return editBytes (seedBlock, description);
        case Family::truncation:   return truncate (seedBlock, description);
        case Family::lengthField:  return editLengthField (seedBlock, description);
        case Family::xmlValues:    return editValues (seedBlock, description);
        case Family::xmlStructure: return editStructure (seedBlock, description);
        case Family::xmlText:      return editText (seedBlock, description);
        case Family::randomBytes:  return randomBlock (description);
        case Family::oversized:    return inflate (seedBlock, description);
        case Family::atLimits:     return reachLimits (seedBlock, description);
    }

    // A family outside the switch leaves the seed as it is.
    return seedBlock;
}

// SplitMix64: small, fast, and the same sequence on every platform.
std::uint64_t StateMutator::next() noexcept
{
    // The state advances once per call, and the mixing steps spread consecutive states over the
    // whole 64-bit range.
    auto z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int StateMutator::below (int n) noexcept
{
    // Returns 0 to n - 1; for n of 1 or less it returns 0 without drawing, so the sequence does
    // not advance.
    return n <= 1 ? 0 : (int) (next() % (std::uint64_t) n);
}

// Names are 1 to 12 characters, starting with a letter or underscore and going on with letters,
// digits, '-' or '.'.
std::string StateMutator::randomName()
{
    static constexpr char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static constexpr char rest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789-.";

    // sizeof minus one keeps the terminating zero of each table from being drawn.
    std::string name (1, first[below ((int) sizeof (first) - 1)]);
    const int length = below (12);

    for (int i = 0; i < length; ++i)
        name += rest[below ((int) sizeof (rest) - 1)];

    return name;
}

std::string StateMutator::randomNumberText()
{
    switch (below (4))
    {
        // A whole number from -1000 to 1000.
        case 0:  return std::to_string (below (2001) - 1000);
        // A number from -1000 to 1000 in thousandths, written with nine decimal places.
        case 1:  return juce::String ((double) (next() % 2000001) / 1000.0 - 1000.0, 9).toStdString();
        case 2:
        {
            // Any bit pattern read as a double: subnormals, huge exponents, NaNs with payloads.
            const auto bits = next();
            double value;
            std::memcpy (&value, &bits, sizeof value);
            return juce::String (value, 17).toStdString();
        }
        // Any signed 64-bit integer.
        default: return std::to_string ((long long) next());
    }
}

std::string StateMutator::hostileValueText()
{
    // Mostly the listed edge texts, otherwise a random number.
    return chance (70) ? std::string (pick (hostileValues)) : randomNumberText();
}

//==============================================================================
StateMutator::Bytes StateMutator::flipBits (Bytes block, std::string& description)
{
    // An empty block has nothing to flip.
    if (block.empty())
        return block;

    // When true, every flip in this call lands in the first 8 bytes, the magic and length field,
    // or in fewer bytes for a shorter block.
    const bool headerOnly = chance (25);
    const int count = 1 + below (8);

    for (int i = 0; i < count; ++i)
    {
        const auto limit = headerOnly ? std::min<int> (8, (int) block.size()) : (int) block.size();
        const auto position = below (limit);
        const auto bit = below (8);
        block[(size_t) position] ^= (std::uint8_t) (1u << bit);
        description += "flip byte " + std::to_string (position) + " bit " + std::to_string (bit) + "; ";
    }

    return block;
}

StateMutator::Bytes StateMutator::editBytes (Bytes block, std::string& description)
{
    const int count = 1 + below (4);

    for (int i = 0; i < count; ++i)
    {
        // Positions run from 0 to the size inclusive, so insertion can append; a delete or
        // overwrite at the end changes nothing.
        const auto position = (size_t) below ((int) block.size() + 1);
        const auto length = (size_t) (1 + below (16));

        switch (below (3))
        {
            case 0:
            {
                Bytes inserted (length);

                for (auto& b : inserted)
                    b = chance (50) ? (std::uint8_t) next() : (std::uint8_t) " <>/=\"&!?-[]"[below (12)];

                block.insert (block.begin() + (std::ptrdiff_t) position, inserted.begin(), inserted.end());
                description += "insert " + std::to_string (length) + " at " + std::to_string (position) + "; ";
                break;
            }
            case 1:
            {
                // Deletion is clipped at the end of the block.
                const auto end = std::min (block.size(), position + length);
                block.erase (block.begin() + (std::ptrdiff_t) std::min (position, block.size()),
                             block.begin() + (std::ptrdiff_t) end);
                description += "delete " + std::to_string (length) + " at " + std::to_string (position) + "; ";
                break;
            }
            default:
            {
                for (size_t j = position; j < std::min (block.size(), position + length); ++j)
                    block[j] = (std::uint8_t) next();

                description += "overwrite " + std::to_string (length) + " at " + std::to_string (position) + "; ";
                break;
            }
        }
    }

    // A stale length field would mostly hide the edit behind a cut; matching it lets the parser
    // meet the damaged text as written.
    if (chance (60) && block.size() >= 9)
    {
        // The length counts everything after the header but one last byte, taken for the
        // terminator: a 100-byte block gets 91.
        setLengthField (block, (std::int64_t) block.size() - 9);
        description += "length matched; ";
    }

    return block;
}

StateMutator::Bytes StateMutator::truncate (Bytes block, std::string& description)
{
    // The new size runs from 0 to the full size inclusive, so the block may stay whole.
    const auto size = (size_t) below ((int) block.size() + 1);
    block.resize (size);
    description = "truncate to " + std::to_string (size);

    if (chance (30) && block.size() >= 8)
    {
        // Here the length counts every byte after the header, terminator included if it survived.
        setLengthField (block, (std::int64_t) block.size() - 8);
        description += ", length matched";
    }

    return block;
}

StateMutator::Bytes StateMutator::editLengthField (Bytes block, std::string& description)
{
    const auto size = (std::int64_t) block.size();
    // Choices cover zero and small values, negatives that wrap to large unsigned ones, the int
    // limits, values around the true length (size - 9 is exact for a wrapped block), double the
    // size and random values.
    const std::int64_t choices[] = {
        0, 1, 8, -1, -9, INT_MIN, INT_MAX, UINT_MAX, size - 10, size - 9, size - 8, size,
        size * 2, (std::int64_t) (next() & 0xffffffffu), (std::int64_t) below ((int) size + 1),
    };

    const auto length = pick (choices);
    setLengthField (block, length);
    // The value is shown as the signed 32 bits stored: UINT_MAX shows as -1.
    description = "length field " + std::to_string ((std::int32_t) (std::uint32_t) length);
    return block;
}

StateMutator::Bytes StateMutator::editValues (const Bytes& block, std::string& description)
{
    auto xml = xmlOf (block);

    // Text JUCE cannot parse gets a random block instead.
    if (xml == nullptr)
        return randomBlock (description);

    const int count = 1 + below (3);

    for (int i = 0; i < count; ++i)
    {
        // Taken anew each round, so the child always belongs to the tree as it stands.
        const auto children = childrenOf (*xml);
        auto* child = children.empty() ? nullptr : children[(size_t) below ((int) children.size())];

        // Cases 0 and 1 share the value edit, so it is drawn twice as often as each other edit.
        switch (below (6))
        {
            case 0:
            case 1:
                if (child != nullptr)
                {
                    const auto text = hostileValueText();
                    child->setAttribute ("value", juce::String (text));
                    description += child->getStringAttribute ("id").toStdString() + " value '" + text + "'; ";
                }
                break;

            case 2:
            {
                const auto* name = pick (rootAttributes);
                const auto text = hostileValueText();
                xml->setAttribute (name, juce::String (text));
                description += std::string (name) + " '" + text + "'; ";
                break;
            }

            case 3:
                if (child != nullptr)
                {
                    // The new id is a real one, a real one upper-cased, or a random name.
                    const std::string id = chance (50) ? std::string (pick (parameterIds))
                                                       : chance (50) ? juce::String (pick (parameterIds)).toUpperCase().toStdString()
                                                                     : randomName();
                    child->setAttribute ("id", juce::String (id));
                    description += "id '" + id + "'; ";
                }
                break;

            case 4:
                if (child != nullptr)
                {
                    child->removeAttribute (chance (70) ? "value" : "id");
                    description += "attribute removed from a child; ";
                }
                break;

            default:
            {
                const auto* name = pick (rootAttributes);
                xml->removeAttribute (name);
                description += std::string (name) + " removed; ";
                break;
            }
        }
    }

    // Rewriting through blockOf gives a header whose length matches the new text.
    return blockOf (*xml);
}

StateMutator::Bytes StateMutator::editStructure (const Bytes& block, std::string& description)
{
    auto xml = xmlOf (block);

    if (xml == nullptr)
        return randomBlock (description);

    const int count = 1 + below (3);

    for (int i = 0; i < count; ++i)
    {
        // Taken anew each round, since earlier rounds may have removed or added children.
        const auto children = childrenOf (*xml);
        auto* child = children.empty() ? nullptr : children[(size_t) below ((int) children.size())];

        switch (below (8))
        {
            case 0:
                if (child != nullptr)
                {
                    // The copy goes in at any position, the end included.
                    xml->insertChildElement (new juce::XmlElement (*child), below ((int) children.size() + 1));
                    description += "child duplicated; ";
                }
                break;

            case 1:
            {
                auto* unknown = new juce::XmlElement (juce::String (randomName()));

                for (int a = below (4); a > 0; --a)
                    unknown->setAttribute (juce::String (randomName()), juce::String (hostileValueText()));

                xml->insertChildElement (unknown, below ((int) children.size() + 1));
                description += "unknown child <" + unknown->getTagName().toStdString() + ">; ";
                break;
            }

            case 2:
                if (child != nullptr)
                {
                    // Passing true deletes the removed child.
                    xml->removeChildElement (child, true);
                    description += "child removed; ";
                }
                break;

            case 3:
                if (child != nullptr)
                {
                    auto* inner = child->createNewChildElement (chance (50) ? "PARAM" : juce::String (randomName()));
                    inner->setAttribute ("id", pick (parameterIds));
                    inner->setAttribute ("value", juce::String (hostileValueText()));
                    description += "grandchild added; ";
                }
                break;

            case 4:
            {
                // Adds 1 to 300 children that repeat real ids with edge values.
                const int many = 1 + below (300);

                for (int c = 0; c < many; ++c)
                {
                    auto* extra = xml->createNewChildElement ("PARAM");
                    extra->setAttribute ("id", pick (parameterIds));
                    extra->setAttribute ("value", juce::String (hostileValueText()));
                }

                description += std::to_string (many) + " extra PARAM children; ";
                break;
            }

            case 5:
            {
                const std::string tag = chance (80) ? std::string (pick (rootTags)) : randomName();
                xml->setTagName (juce::String (tag));
                description += "root <" + tag + ">; ";
                break;
            }

            case 6:
            {
                // Text goes on a child or on the root; blockOf then writes the tree with an empty
                // line break.
                auto* target = (child != nullptr && chance (50)) ? child : xml.get();
                target->addTextElement (juce::String (hostileValueText()));
                description += "text element added; ";
                break;
            }

            default:
            {
                // Moves every child one level down per wrapper, inside the tree the writer is
                // able to serialise.
                const int depth = 1 + below (80);
                // The wrapper chain is outer plus depth - 1 elements named "n", so depth 1 is
                // outer alone.
                auto* outer = new juce::XmlElement (juce::String (randomName()));
                auto* innermost = outer;

                for (int d = 1; d < depth; ++d)
                    innermost = innermost->createNewChildElement ("n");

                for (auto* c : childrenOf (*xml))
                {
                    // Passing false detaches without deleting; ownership moves to innermost.
                    xml->removeChildElement (c, false);
                    innermost->addChildElement (c);
                }

                // Added after the move, outer ends up the root's only child.
                xml->addChildElement (outer);
                description += "children wrapped " + std::to_string (depth) + " deep; ";
                break;
            }
        }
    }

    return blockOf (*xml);
}

StateMutator::Bytes StateMutator::editText (const Bytes& block, std::string& description)
{
    auto text = textOf (block);

    // Text that is missing or unreadable is replaced by an empty root, so the edits still have
    // something to work on.
    if (text.empty())
        text = "<NIVOLA_STATE/>";

    const int count = 1 + below (3);

    for (int i = 0; i < count; ++i)
    {
        const auto position = (size_t) below ((int) text.size() + 1);

        switch (below (5))
        {
            case 0:
            case 1:
            {
                const auto& fragment = pick (textFragments);
                text.insert (position, fragment);
                description += "insert '" + fragment + "' at " + std::to_string (position) + "; ";
                break;
            }

            case 2:
            {
                const auto length = (size_t) (1 + below (40));
                // Erasing past the end stops at the end of the text.
                text.erase (position, length);
                description += "erase " + std::to_string (length) + " at " + std::to_string (position) + "; ";
                break;
            }

            case 3:
            {
                // Repeats up to 200 characters from position on; at the very end nothing is
                // repeated.
                const auto length = std::min (text.size() - position, (size_t) (1 + below (200)));
                text.insert (position, text.substr (position, length));
                description += "repeat " + std::to_string (length) + " at " + std::to_string (position) + "; ";
                break;
            }

            default:
            {
                // Nesting placed just inside the root, deep enough to exhaust a thread's stack
                // if anything on the way recursed without a limit.
                const int depth = pick (nestingDepths);
                const bool closed = chance (60);
                // Searches for the '>' that closes the first tag starting "<NIVOLA", or for the
                // first '>' anywhere; with no '>' at all the nesting goes in at position.
                const auto rootEnd = text.find ('>', text.find ("<NIVOLA") != std::string::npos ? text.find ("<NIVOLA") : 0);
                const auto at = rootEnd == std::string::npos ? position : rootEnd + 1;
                std::string nest;
                // Reserves three bytes for each "<a>" and four more for each "</a>".
                nest.reserve ((size_t) depth * (closed ? 7 : 3));

                for (int d = 0; d < depth; ++d)
                    nest += "<a>";

                if (closed)
                    for (int d = 0; d < depth; ++d)
                        nest += "</a>";

                text.insert (at, nest);
                description += "nesting " + std::to_string (depth) + (closed ? " closed" : " open") + "; ";
                break;
            }
        }
    }

    // Wrapping gives a header whose length matches the edited text.
    return wrapXmlText (text);
}

StateMutator::Bytes StateMutator::randomBlock (std::string& description)
{
    // From 0 to 599 bytes.
    const auto size = (size_t) below (600);
    Bytes block (size);

    const bool printable = chance (30);

    // Printable bytes run from 32 to 126.
    for (auto& b : block)
        b = printable ? (std::uint8_t) (32 + below (95)) : (std::uint8_t) next();

    // Blocks of 8 bytes or more may get the magic, and then perhaps a length of size - 8 or size -
    // 9, with or without one trailing byte.
    if (chance (60) && block.size() >= 8)
    {
        std::copy (magic, magic + 4, block.begin());

        if (chance (50))
            setLengthField (block, (std::int64_t) block.size() - 8 - below (2));
    }

    description = "random " + std::to_string (size) + " bytes";
    return block;
}

// Pieces of element content that the writer makes longer than they were read, or that the reader
// counts against its limits.
std::string StateMutator::growingPiece (int kind)
{
    switch (kind)
    {
        case 0:
        {
            // Characters written back as references: '>' as "&gt;", 'é' as "&#233;".
            static const char* const escaped[] = { ">", "'", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "&amp;", "&#9;", "x" };
            std::string value;

            // Characters are appended until the value reaches at least 200 bytes.
            while (value.size() < 200)
                value += pick (escaped);

            return "<" + std::string (chance (50) ? "PARAM" : "note") + " v=\"" + value + "\"/>";
        }

        case 1:
            // Each gains a value, written in full, when the state is restored and saved.
            return "<PARAM id=\"" + std::string (pick (parameterIds)) + "\"/>";

        // Names n0 to n(limit + 15) and attributes a0 to a63 are drawn at random, so they repeat,
        // and enough distinct ones can pass maximumForeignNames.
        case 2:
            // Names up to a little beyond the reader's limit.
            return "<n" + std::to_string (below (maximumForeignNames + 16)) + " a" + std::to_string (below (64))
                 + "=\"1\" b=\"" + hostileValueText() + "\"/>";

        default:
            // Plain text between elements.
            return "text &amp; more text ";
    }
}

// Data close to the size ceiling, on either side of it, grown with pieces of one kind or of all.
StateMutator::Bytes StateMutator::inflate (const Bytes& block, std::string& description)
{
    auto text = textOf (block);
    // The last "</" is taken as the root's closing tag, and content goes just before it.
    auto rootEnd = text.rfind ("</");

    if (rootEnd == std::string::npos)
    {
        text = "<NIVOLA_STATE></NIVOLA_STATE>";
        rootEnd = text.rfind ("</");
    }

    // Targets at the ceiling, one byte over, 1 to 4096 bytes under, and half of it.
    const size_t blockSizes[] = { maximumStateSize, maximumStateSize + 1, maximumStateSize - 1 - (size_t) below (4096),
                                  maximumStateSize / 2 };
    // Nine bytes go to the header and the trailing zero, so the wrapped block has exactly the
    // chosen size.
    const auto textSize = pick (blockSizes) - 9;
    // Kind 4 draws a fresh kind for each piece, mixing all four.
    const int kind = below (5);
    std::string content;

    // Stopping 1024 bytes short keeps the last piece, always well under 1024 bytes, from
    // overshooting the target.
    while (text.size() + content.size() + 1024 < textSize)
        content += growingPiece (kind < 4 ? kind : below (4));

    // Text, which the reader drops, fills the rest exactly.
    content += std::string (textSize - text.size() - content.size(), 'x');
    // The whole content goes in before the root's closing tag.
    text.insert (rootEnd, content);

    description = "grown to a block of " + std::to_string (text.size() + 9) + " bytes with pieces of kind " + std::to_string (kind);
    return wrapXmlText (text);
}

// Restoring adds a child for each parameter that data leaves out, and names of the product's own
// are free, so data at a limit is most telling with children missing or repeated.
void StateMutator::dropAndRepeatParameters (std::string& text, std::string& description)
{
    // Drops nothing, or drops up to 21 times the first child with a drawn id; the same id may be
    // drawn again and then hits the next occurrence.
    for (int dropped = chance (25) ? 0 : 1 + below (21); dropped > 0; --dropped)
    {
        const auto start = text.find ("<PARAM id=\"" + std::string (pick (parameterIds)) + "\"");

        if (start != std::string::npos)
        {
            // Removes the child up to and including the first "/>" after it.
            text.erase (start, text.find ("/>", start) + 2 - start);
            description += "a parameter left out; ";
        }
    }

    // Mostly no repeats; otherwise 1 to 3 children under PARAM or OTHER that name a real id again,
    // put before the last closing tag.
    for (int repeats = chance (70) ? 0 : 1 + below (3); repeats > 0; --repeats)
    {
        const auto* tag = chance (50) ? "PARAM" : "OTHER";
        text.insert (text.rfind ("</"), std::string ("<") + tag + " id=\"" + pick (parameterIds) + "\" value=\"" + hostileValueText() + "\"/>");
        description += "a parameter named again; ";
    }
}

// Data on either side of each of the reader's limits: element count, nesting depth, foreign names
// and size, one or several at once.
StateMutator::Bytes StateMutator::reachLimits (const Bytes& block, std::string& description)
{
    auto text = textOf (block);

    if (text.rfind ("</") == std::string::npos)
        text = "<NIVOLA_STATE></NIVOLA_STATE>";

    dropAndRepeatParameters (text, description);

    // Inserts content before the last closing tag, inside the root.
    const auto insertAtEnd = [&text] (const std::string& content) { text.insert (text.rfind ("</"), content); };
    // limits runs 1 to 15 and is read as four flags: 1 nesting, 2 foreign names, 4 element count,
    // 8 size; it is never zero, so at least one limit is reached. For example, 5 reaches nesting
    // and element count.
    const int limits = 1 + below (15);

    if ((limits & 1) != 0)
    {
        // Depth is one below the nesting limit, exactly at it, or one above.
        const int depth = maximumXmlNesting - 1 + below (3);
        std::string nest;

        for (int level = 0; level < depth; ++level)
            nest += "<d" + std::string (chance (10) ? " id=\"room\"" : "") + ">";

        for (int level = 0; level < depth; ++level)
            nest += "</d>";

        insertAtEnd (nest);
        description += "nesting " + std::to_string (depth) + "; ";
    }

    if ((limits & 2) != 0)
    {
        const int names = maximumForeignNames - 1 + below (3);
        std::string content;

        // Each element brings two names, the element's and the attribute's, so names steps by 2
        // and the count rounds up to even: 7 gives e0, e2, e4 and e6, eight names.
        for (int name = 0; name < names; name += 2)
            content += "<e" + std::to_string (name) + (chance (30) ? " base64:" : " ") + "a" + std::to_string (name) + "=\"AAAA\"/>";

        insertAtEnd (content);
        description += std::to_string (names + names % 2) + " foreign names; ";
    }

    if ((limits & 4) != 0)
    {
        int elements = 0;

        // Counts start tags, meaning each '<' not followed by '/', '?' or '!', whether open or
        // self-closing.
        for (auto at = text.find ('<'); at != std::string::npos; at = text.find ('<', at + 1))
            elements += text[at + 1] != '/' && text[at + 1] != '?' && text[at + 1] != '!';

        // The limit as counted with and without the children that name parameters.
        const int targets[] = { maximumXmlElements, maximumXmlElements + 21 };
        // The wanted count is one below, at, or one above either target.
        const int wanted = pick (targets) - 1 + below (3);
        std::string content;

        for (int added = elements; added < wanted; ++added)
            content += chance (1) ? "<PARAM id=\"" + std::string (pick (parameterIds)) + "\"/>" : "<a/>";

        insertAtEnd (content);
        description += std::to_string (wanted) + " elements; ";
    }

    if ((limits & 8) != 0)
    {
        // The block lands one byte under, at, or one byte over the ceiling, and the text is nine
        // bytes less.
        const auto blockSize = maximumStateSize - 1 + (size_t) below (3);
        const auto textSize = blockSize - 9;

        // Padding is added only when the text leaves room for at least the seven bytes of comment
        // markers.
        if (text.size() + 7 <= textSize)
        {
            // Padding in a comment is dropped; in a value, '>' is written back as four bytes.
            insertAtEnd (chance (50) ? "<!--" + std::string (textSize - text.size() - 7, 'c') + "-->"
                                     : "<v t=\"" + std::string (textSize - text.size() - 9, '>') + "\"/>");
            description += "block of " + std::to_string (blockSize) + " bytes; ";
        }
    }

    return wrapXmlText (text);
}
