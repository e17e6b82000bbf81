/*
 * Tests readHostState and readPresetState, which take a buffer framed as JUCE's binary XML block
 * plus the known parameter ids and return a tree that is invalid when the data is refused. block
 * wraps any text in that framing, and hostAccepts and presetAccepts report only the validity of
 * the result. The tests cover well-formedness, UTF-8 checks, limits on nesting, element count,
 * foreign names and total size, the framing itself and base64 attributes. Preset reading adds a
 * rule that every parameter appears exactly once with a finite value; host reading repairs such
 * data instead of refusing it.
 */
#include "StateReader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// All 21 ids in host order; parameterIds hands them to both readers as the known ids.
const char* const allIds[] = {
    "depth", "room", "pan", "spread", "absorption", "early", "tail", "decay", "damping", "lowcut",
    "width", "lowfocus", "air", "protect", "motion", "levellock", "mix", "output",
    "routing", "listen", "bypass",
};

// JUCE's binary XML block around any bytes, with a correct length field.
std::string block (const std::string& text)
{
    // Four-byte header the reader checks; a changed header is refused.
    std::string bytes = "VC2!";

    // Text length without the trailing null, low byte first: a 300-byte text gives 0x2C 0x01 0x00
    // 0x00.
    for (int i = 0; i < 4; ++i)
        bytes += (char) ((text.size() >> (8 * i)) & 0xff);

    // A terminating null follows the text and is not counted in the length field.
    return bytes + text + '\0';
}

juce::StringArray parameterIds()
{
    juce::StringArray ids;

    for (auto* id : allIds)
        ids.add (id);

    return ids;
}

bool hostAccepts (const std::string& text)
{
    const auto bytes = block (text);
    // Only whether the tree is valid is reported, not what it holds.
    return readHostState (bytes.data(), bytes.size(), parameterIds()).isValid();
}

std::string presetText (const std::string& extraChildren = {})
{
    // Schema 1, program 50 and scale 100 on the root, then one PARAM with value 0.5 per id, so any
    // extra children come after a full parameter set.
    std::string text = "<NIVOLA_STATE schemaVersion=\"1\" factoryProgram=\"50\" uiScale=\"100\">";

    for (auto* id : allIds)
        text += std::string ("<PARAM id=\"") + id + "\" value=\"0.5\"/>";

    return text + extraChildren + "</NIVOLA_STATE>";
}

bool presetAccepts (const std::string& text)
{
    const auto bytes = block (text);
    return readPresetState (bytes.data(), bytes.size(), parameterIds()).isValid();
}

// levels opening tags followed by levels closing ones; an empty close leaves every element open.
std::string nested (int levels, const std::string& open = "<a>", const std::string& close = "</a>")
{
    std::string text;

    for (int i = 0; i < levels; ++i)
        text += open;

    for (int i = 0; i < levels; ++i)
        text += close;

    return text;
}

// The root gets no attributes at all.
std::string inRoot (const std::string& content)
{
    return "<NIVOLA_STATE>" + content + "</NIVOLA_STATE>";
}

// An empty element for each of count distinct names.
std::string distinctElements (int count)
{
    std::string text;

    // Names n0, n1 and onward each appear once, so count distinct element names.
    for (int i = 0; i < count; ++i)
        text += "<n" + std::to_string (i) + "/>";

    return text;
}
} // namespace

// Well-formed XML the product does not write itself, but that is still a state.
TEST (StateReader, AcceptsWellFormedStates)
{
    // Builds a root with 200 distinct attributes a0 to a199, each holding its index.
    std::string manyAttributes = "<NIVOLA_STATE";

    for (int i = 0; i < 200; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";

    // Must all be accepted: a declaration, comments and CDATA holding markup-like text, entity and
    // character references, a processing instruction before the root, non-ASCII names, other root
    // names in any case, a declared non-UTF-8 encoding with UTF-8 bytes, and many attributes.
    const std::string cases[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NIVOLA_STATE schemaVersion=\"1\"><PARAM id=\"room\" value=\"10.0\"/></NIVOLA_STATE>",
        "<NIVOLA_STATE a='1' b = \"2\"><!-- note <a><a><a> --><![CDATA[<a><a><a>]]>text</NIVOLA_STATE>",
        "<NIVOLA_STATE text=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x41;\">caf\xc3\xa9 &amp; more</NIVOLA_STATE>",
        "<?xml-stylesheet href=\"x\"?><NIVOLA_STATE/>",
        "<NIVOLA_STATE><R\xc3\xa9 \xc3\xa9t\xc3\xa9=\"1\"/></NIVOLA_STATE>",
        "<nivola_state/>",
        "<QUILBRANE_STATE/>",
        "<Quilbrane_State/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NIVOLA_STATE v=\"\xc3\xa9\"/>",
        manyAttributes + "/>",
    };

    for (const auto& text : cases)
        EXPECT_TRUE (hostAccepts (text)) << text;
}

TEST (StateReader, RefusesWhatIsNotAWellFormedState)
{
    // Must all be refused: empty or unmarked text, an unclosed or repeated root, some other root
    // names, schemaVersion other than 1, processing instructions inside or after the root,
    // duplicate attributes, a raw '<' in a value, unknown or malformed references, references out
    // of range or to a control character, truncated data, any DOCTYPE and markup declarations.
    const std::string cases[] = {
        "",
        "no markup at all",
        "<NIVOLA_STATE>",
        "<NIVOLA_STATE/><NIVOLA_STATE/>",
        "<OTHER_STATE/>",
        "<NIVOLA_STATES/>",
        "<NIVOLA_STATE schemaVersion=\"2\"/>",
        "<NIVOLA_STATE schemaVersion=\"0\"/>",
        "<NIVOLA_STATE schemaVersion=\"one\"/>",
        "<NIVOLA_STATE><?p?>x</NIVOLA_STATE>",
        "<?xml version=\"1.0\"?><NIVOLA_STATE/><?late?>",
        "<NIVOLA_STATE><PARAM id=\"depth\" value=\"0.38\" value=\"0.75\"/></NIVOLA_STATE>",
        "<NIVOLA_STATE schemaVersion=\"1\" schemaVersion=\"2\"/>",
        "<NIVOLA_STATE v=\"<a>\"/>",
        "<NIVOLA_STATE v=\"&foo;\"/>",
        "<NIVOLA_STATE v=\"&AMP;\"/>",
        "<NIVOLA_STATE>&<a>;</NIVOLA_STATE>",
        "<NIVOLA_STATE v=\"& \"/>",
        "<NIVOLA_STATE v=\"&#;\"/>",
        "<NIVOLA_STATE v=\"&#x;\"/>",
        "<NIVOLA_STATE v=\"&#12a;\"/>",
        "<NIVOLA_STATE v=\"&#1234567890123;\"/>",
        "<NIVOLA_STATE v=\"&#x110000;\"/>",
        "<NIVOLA_STATE v=\"&#1;\"/>",
        "<NIVOLA_STATE v=\"&#x41",
        "<NIVOLA_STATE>&amp</NIVOLA_STATE>",
        "<!DOCTYPE NIVOLA_STATE><NIVOLA_STATE/>",
        "<?xml version=\"1.0\"?><!DOCTYPE NIVOLA_STATE [<!ENTITY a \"&a;\">]><NIVOLA_STATE v=\"&a;\"/>",
        "<!DOCTYPE NIVOLA_STATE [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;&a;&a;\">]><NIVOLA_STATE v=\"&b;\"/>",
        "<NIVOLA_STATE><!ELEMENT x></NIVOLA_STATE>",
    };

    for (const auto& text : cases)
        EXPECT_FALSE (hostAccepts (text)) << text;
}

// Every form that is not UTF-8 is refused, at each edge of the encoding's ranges.
TEST (StateReader, AcceptsOnlyValidUtf8)
{
    struct Case { const char* what; const char* bytes; bool valid; };
    const Case cases[] = {
        { "two bytes", "\xc3\xa9", true },
        { "three bytes", "\xe2\x82\xac", true },
        { "four bytes", "\xf0\x9f\x98\x80", true },
        { "last before the surrogates", "\xed\x9f\xbf", true },
        { "first after the surrogates", "\xee\x80\x80", true },
        { "smallest three-byte form", "\xe0\xa0\x80", true },
        { "largest code point", "\xf4\x8f\xbf\xbf", true },
        { "high surrogate", "\xed\xa0\x80", false },
        { "low surrogate", "\xed\xbf\xbf", false },
        { "overlong three-byte form", "\xe0\x9f\xbf", false },
        { "overlong slash", "\xe0\x80\xaf", false },
        { "overlong two-byte form", "\xc0\xaf", false },
        { "overlong four-byte form", "\xf0\x8f\xbf\xbf", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lead byte beyond F4", "\xf5\x80\x80\x80", false },
        { "stray continuation bytes", "a\xa3\xa6", false },
        { "cut short", "\xe2\x82", false },
        { "byte FF", "\xff", false },
        { "not a character", "\xef\xbf\xbf", false },
    };

    for (const auto& c : cases)
    {
        // Each byte sequence is tried inside an attribute value and as element text, and must get
        // the same verdict in both places.
        EXPECT_EQ (hostAccepts (inRoot (std::string ("<P v=\"") + c.bytes + "\"/>")), c.valid) << c.what << " in a value";
        EXPECT_EQ (hostAccepts (inRoot (c.bytes)), c.valid) << c.what << " in text";
    }
}

TEST (StateReader, NestingLimit)
{
    // Depth is counted below the root: maximumXmlNesting levels pass and one more is refused.
    EXPECT_TRUE (hostAccepts (inRoot (nested (maximumXmlNesting))));
    // The insert position is three characters per "<a>", putting an empty <b/> just inside the
    // innermost open element, so an empty element counts as a level like any other.
    EXPECT_TRUE (hostAccepts (inRoot (nested (maximumXmlNesting - 1, "<a>", "</a>").insert ((size_t) (maximumXmlNesting - 1) * 3, "<b/>"))));
    EXPECT_FALSE (hostAccepts (inRoot (nested (maximumXmlNesting + 1))));
    EXPECT_FALSE (hostAccepts (inRoot (nested (maximumXmlNesting, "<a>", "</a>").insert ((size_t) maximumXmlNesting * 3, "<b/>"))));
    // Far deeper chains, closed or left open, are refused too.
    EXPECT_FALSE (hostAccepts (inRoot (nested (200000))));
    EXPECT_FALSE (hostAccepts (inRoot (nested (200000, "<a>", ""))));

    // Closed siblings do not add up.
    std::string wide;

    // Each pair closes before the next opens, so depth never goes past one below the root.
    for (int i = 0; i < 10000; ++i)
        wide += "<P id=\"x\"/><Q></Q>";

    EXPECT_TRUE (hostAccepts (inRoot (wide)));
}

TEST (StateReader, ElementLimitCountsTheRootToo)
{
    const auto siblings = [] (int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += "<P/>";

        return text;
    };

    // The root counts, so maximumXmlElements - 1 children reach the limit exactly and one more is
    // refused.
    EXPECT_TRUE (hostAccepts (inRoot (siblings (maximumXmlElements - 1))));
    EXPECT_FALSE (hostAccepts (inRoot (siblings (maximumXmlElements))));

    // Nested elements count as well as siblings.
    EXPECT_TRUE (hostAccepts (inRoot (nested (32) + siblings (maximumXmlElements - 33))));
    EXPECT_FALSE (hostAccepts (inRoot (nested (32) + siblings (maximumXmlElements - 32))));
}

// Restoring adds a child for each parameter the data leaves out, so the first child naming each
// parameter is free: the saved form of a restored state then counts no more than its data.
TEST (StateReader, ElementLimitLeavesRoomForOneChildPerParameter)
{
    std::string allParameters;

    for (auto* id : allIds)
        allParameters += std::string ("<PARAM id=\"") + id + "\" value=\"0.5\"/>";

    const auto filler = [] (int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += "<P/>";

        return text;
    };

    const std::string roomAgain = "<OTHER id=\"room\"/>";
    const std::string nestedRoom = "<P><PARAM id=\"room\"/></P>";

    // The 21 PARAM children are free: root plus max - 1 fillers reach the limit exactly, one more
    // is refused.
    EXPECT_TRUE (hostAccepts (inRoot (allParameters + filler (maximumXmlElements - 1))));
    EXPECT_FALSE (hostAccepts (inRoot (allParameters + filler (maximumXmlElements))));
    // The first child naming room is free whatever its tag; a second child with the same id counts
    // and goes over.
    EXPECT_TRUE (hostAccepts (inRoot (roomAgain + filler (maximumXmlElements - 1))));
    EXPECT_FALSE (hostAccepts (inRoot (roomAgain + roomAgain + filler (maximumXmlElements - 1))));
    // A PARAM inside another element is not free: its wrapper, itself, the root and max - 2
    // fillers make max + 1.
    EXPECT_FALSE (hostAccepts (inRoot (nestedRoom + filler (maximumXmlElements - 2))));
    // The same allowance holds in preset reading.
    EXPECT_TRUE (presetAccepts (presetText (filler (maximumXmlElements - 1))));
    EXPECT_FALSE (presetAccepts (presetText (filler (maximumXmlElements))));
}

TEST (StateReader, NameLimitCountsOnlyForeignNames)
{
    // Exactly maximumForeignNames distinct names pass; one more is refused.
    EXPECT_TRUE (hostAccepts (inRoot (distinctElements (maximumForeignNames))));
    EXPECT_FALSE (hostAccepts (inRoot (distinctElements (maximumForeignNames + 1))));

    // Attribute names count with element names; repeating a name costs nothing more.
    EXPECT_FALSE (hostAccepts ("<NIVOLA_STATE x=\"1\">" + distinctElements (maximumForeignNames) + "</NIVOLA_STATE>"));
    // Reusing the same names adds nothing to the count.
    EXPECT_TRUE (hostAccepts (inRoot (distinctElements (maximumForeignNames) + distinctElements (maximumForeignNames))));

    // The product's own names are free, so that saving restored data never exceeds the limit.
    EXPECT_TRUE (hostAccepts ("<NIVOLA_STATE schemaVersion=\"1\" factoryProgram=\"3\" uiScale=\"75\">"
                              + distinctElements (maximumForeignNames)
                              + "<PARAM id=\"room\" value=\"5\"/></NIVOLA_STATE>"));
}

TEST (StateReader, ReadsTheBlockAsJuceFramesIt)
{
    const std::string text = "<NIVOLA_STATE factoryProgram=\"4\"/>";
    const auto whole = block (text);

    auto read = [] (const std::string& bytes) { return readHostState (bytes.data(), bytes.size(), parameterIds()); };
    // Copies the block and overwrites only the length field in bytes 4 to 7.
    auto withLength = [&whole] (juce::uint32 length)
    {
        auto bytes = whole;

        for (int i = 0; i < 4; ++i)
            bytes[(size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xff);

        return bytes;
    };

    EXPECT_EQ ((int) read (whole).getProperty ("factoryProgram"), 4);
    // Bytes after the block are ignored.
    EXPECT_TRUE (read (whole + "after the block").isValid());
    // A length field larger than the data still reads, up to 0x7fffffff.
    EXPECT_TRUE (read (withLength (0x7fffffff)).isValid());
    // Text after an embedded null is ignored, so the unclosed tag does no harm.
    EXPECT_TRUE (read (block (text + std::string (1, '\0') + "<unclosed")).isValid());
    // A length of 20 cuts the text before the root closes, so it is refused; a zero length is
    // refused too.
    EXPECT_FALSE (read (withLength (20)).isValid());
    EXPECT_FALSE (read (withLength (0)).isValid());
    // A length with the top bit set is refused, although 0x7fffffff passes.
    EXPECT_FALSE (read (withLength (0x80000000u)).isValid());
    EXPECT_FALSE (read ("VC2?" + whole.substr (4)).isValid());
    // Header and length alone, with no text, are refused, as is a null pointer.
    EXPECT_FALSE (read (whole.substr (0, 8)).isValid());
    EXPECT_FALSE (readHostState (nullptr, whole.size(), parameterIds()).isValid());

    // The type is always the current one, whatever the letter case or format of the root tag.
    EXPECT_EQ (read (block ("<quilbrane_state/>")).getType().toString(), "NIVOLA_STATE");
}

TEST (StateReader, SizeCeilingIsExactlyOneMebibyte)
{
    auto paddedTo = [] (size_t totalBytes)
    {
        const std::string head = "<NIVOLA_STATE padding=\"";
        const std::string tail = "\"/>";
        // 9 is 4 header bytes, 4 length bytes and 1 trailing null, so the whole block is exactly
        // totalBytes long and the size ceiling includes the framing.
        return block (head + std::string (totalBytes - 9 - head.size() - tail.size(), 'x') + tail);
    };

    const auto atLimit = paddedTo (maximumStateSize);
    const auto over = paddedTo (maximumStateSize + 1);
    ASSERT_EQ (atLimit.size(), 1048576u);
    ASSERT_EQ (over.size(), 1048577u);

    EXPECT_TRUE (readHostState (atLimit.data(), atLimit.size(), parameterIds()).isValid());
    EXPECT_FALSE (readHostState (over.data(), over.size(), parameterIds()).isValid());

    // The data handed over counts, not the length field.
    const auto trailing = atLimit + "x";
    // One byte appended after a block at the limit makes the buffer 1048577 bytes, which is
    // refused though the length field and text are unchanged.
    EXPECT_FALSE (readHostState (trailing.data(), trailing.size(), parameterIds()).isValid());
}

TEST (StateReader, BinaryAttributesBecomeBinaryProperties)
{
    juce::MemoryBlock bytes ("\x01\x02\x03", 3);
    // Valid base64 under the prefix becomes a binary property named without the prefix; text that
    // does not decode keeps its full name and string; a bare prefix stays a property named
    // base64:.
    const auto text = "<NIVOLA_STATE base64:blob=\"" + bytes.toBase64Encoding().toStdString()
                    + "\" base64:plain=\"not base 64\" base64:=\"0.\"/>";
    const auto encoded = block (text);
    const auto state = readHostState (encoded.data(), encoded.size(), parameterIds());

    ASSERT_TRUE (state.isValid());
    ASSERT_NE (state.getProperty ("blob").getBinaryData(), nullptr);
    EXPECT_EQ (*state.getProperty ("blob").getBinaryData(), bytes);
    EXPECT_EQ (state.getProperty ("base64:plain").toString(), "not base 64");
    EXPECT_TRUE (state.hasProperty ("base64:"));
}

TEST (StateReader, PresetFilesNameEachParameterOnceWithAFiniteValue)
{
    auto replaced = [] (std::string text, const std::string& from, const std::string& to)
    {
        // Searching resumes after the inserted text, so a replacement containing the searched text
        // is not rescanned.
        for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
            text.replace (at, from.size(), to);

        return text;
    };

    // Accepted: the full set, a lower-case root, unknown ids with non-finite values, a PARAM
    // without id, a room PARAM nested in another element, and non-numeric values in every PARAM.
    EXPECT_TRUE (presetAccepts (presetText()));
    EXPECT_TRUE (presetAccepts (replaced (presetText(), "NIVOLA_STATE", "nivola_state")));
    EXPECT_TRUE (presetAccepts (presetText ("<PARAM id=\"colour\" value=\"nan\"/><PARAM value=\"1\"/>")));
    EXPECT_TRUE (presetAccepts (presetText ("<OTHER><PARAM id=\"room\" value=\"1\"/></OTHER>")));
    EXPECT_TRUE (presetAccepts (replaced (presetText(), "value=\"0.5\"", "value=\"wide\"")));

    // Refused: a second direct child naming room under PARAM or another tag, another root name, a
    // missing parameter, a parameter without a value, -inf or NaN, an id differing only in case,
    // and schema 2.
    const std::string refused[] = {
        presetText ("<PARAM id=\"room\" value=\"0.5\"/>"),
        presetText ("<OTHER id=\"room\" value=\"1\"/>"),
        replaced (presetText(), "NIVOLA_STATE", "QUILBRANE_STATE"),
        replaced (presetText(), "<PARAM id=\"bypass\" value=\"0.5\"/>", ""),
        replaced (presetText(), "<PARAM id=\"mix\" value=\"0.5\"/>", "<PARAM id=\"mix\"/>"),
        replaced (presetText(), "<PARAM id=\"mix\" value=\"0.5\"/>", "<PARAM id=\"mix\" value=\"-inf\"/>"),
        replaced (presetText(), "<PARAM id=\"mix\" value=\"0.5\"/>", "<PARAM id=\"mix\" value=\"NaN\"/>"),
        replaced (presetText(), "<PARAM id=\"room\"", "<PARAM id=\"Room\""),
        replaced (presetText(), "schemaVersion=\"1\"", "schemaVersion=\"2\""),
    };

    for (const auto& text : refused)
    {
        EXPECT_FALSE (presetAccepts (text)) << text;
    }

    // A host's state is repaired instead.
    EXPECT_TRUE (hostAccepts (refused[0]));
    // The host reader accepts the duplicated room child and the other root name that the preset
    // reader refuses.
    EXPECT_TRUE (hostAccepts (refused[2]));
}
