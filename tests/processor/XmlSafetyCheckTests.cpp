/*
 * Exercises isSafeXml through two helpers: safe passes a string's bytes and length, and nested
 * builds deeply nested markup. Inputs that must pass are ordinary state documents, comments and
 * CDATA holding tags, known entity references and empty text. Inputs that must fail are processing
 * instructions, malformed or repeated attributes, declarations, unknown or malformed references,
 * non-ASCII bytes inside tags and nesting past maximumXmlNesting. Scanning stops at the first zero
 * byte, and a null pointer is accepted.
 */
#include "XmlSafetyCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Writes all openings and then all closings, so nested (2) gives "<a><a></a></a>" and the deepest
// level equals levels.
std::string nested (int levels, const std::string& open = "<a>", const std::string& close = "</a>")
{
    std::string text;

    for (int i = 0; i < levels; ++i)
        text += open;

    for (int i = 0; i < levels; ++i)
        text += close;

    return text;
}

bool safe (const std::string& text)
{
    return isSafeXml (text.data(), text.size());
}
} // namespace

TEST (XmlSafetyCheck, AcceptsOrdinaryStates)
{
    // Tags inside comments, CDATA and quoted attribute values add no nesting, and the named
    // references in either case shown are accepted alongside decimal and hex references.
    const std::string cases[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NIVOLA_STATE schemaVersion=\"1\"><PARAM id=\"room\" value=\"10.0\"/></NIVOLA_STATE>",
        "<R a='1' b = \"2\"><!-- note <a><a><a> --><![CDATA[<a><a><a>]]></R>",
        "<R text=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x41;&AMP;\">caf\xc3\xa9 &amp; more</R>",
        "<R v=\"<a><a><a><a>\"/>",
        "",
        "no markup at all",
    };

    // Streaming the text into the failure message shows which case failed.
    for (const auto& text : cases)
        EXPECT_TRUE (safe (text)) << text;
}

// Each of these sends JUCE's reader into an endless loop or is read one way and saved another.
TEST (XmlSafetyCheck, RefusesWhatTheParserLoopsOnOrReadsTwice)
{
    // Covers processing instructions before and after the root, bad bytes and a lone lead byte in
    // text, a repeated attribute name, and one element with seventeen attributes.
    const std::string cases[] = {
        "<NIVOLA_STATE><?p?>x</NIVOLA_STATE>",
        "<?xml version=\"1.0\"?><R/><?late?>",
        "<R><PARAM id=\"depth\" value=\"a\xA3\xA6\"/></R>",
        "<R>\xC3</R>",
        "<R><PARAM id=\"depth\" value=\"0.38\" value=\"0.75\"/></R>",
        "<R schemaVersion=\"1\" schemaVersion=\"2\"/>",
        "<R a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' b0='' b1='' b2='' b3='' b4='' b5='' b6=''/>",
    };

    for (const auto& text : cases)
        EXPECT_FALSE (safe (text)) << text;
}

TEST (XmlSafetyCheck, NestingLimit)
{
    // The limit itself passes and one level more fails, which pins the bound exactly.
    EXPECT_TRUE (safe (nested (maximumXmlNesting)));
    EXPECT_FALSE (safe (nested (maximumXmlNesting + 1)));
    EXPECT_FALSE (safe (nested (100000)));

    // Self-closing and closed siblings do not add up.
    std::string wide = "<R>";

    // Twenty thousand siblings at depth one check that depth falls back after each self-closing or
    // closed element.
    for (int i = 0; i < 10000; ++i)
        wide += "<P id=\"x\"/><Q></Q>";

    EXPECT_TRUE (safe (wide + "</R>"));
}

TEST (XmlSafetyCheck, CountsWhatTheParserWouldDescendInto)
{
    // One level past the limit, so each case fails only if the check counts that form of opening
    // tag as a level.
    const int deep = maximumXmlNesting + 1;

    struct Case { const char* what; std::string text; };
    // The first case puts the first 3 * deep characters of nested (deep), which are deep opening
    // tags, in front of 20000 'x' characters, so nothing is ever closed. The last two put stray
    // closing tags before the real nesting, and these must not offset the depth that follows.
    const Case cases[] = {
        { "unclosed", std::string (20000, 'x').replace (0, 0, nested (deep).substr (0, 3 * (size_t) deep)) },
        { "'/>' inside a quoted value", nested (deep, "<a x=\"/>\">") },
        { "'>' inside a quoted value", nested (deep, "<a x='>'>") },
        { "whitespace before the name", nested (deep, "< a>") },
        { "comment between attributes", nested (deep, "<a <!-- c --> b=\"1\">") },
        { "closing tags without elements first", std::string (3000, ' ').replace (0, 0, std::string ("</a>")) + nested (deep) },
        { "more closings than openings before", "</a></a></a></a>" + nested (deep) },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (safe (c.text)) << c.what;
}

TEST (XmlSafetyCheck, RefusesDeclarationsAndUnknownReferences)
{
    // Covers document type and element declarations, unknown names, a bare ampersand, and numeric
    // references that are empty, hold a non-digit, have too many digits or reach the end of input
    // without a semicolon.
    const std::string cases[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY a \"&xa;\">]><R v=\"&a;\"/>",
        "<!DOCTYPE R><R/>",
        "<R><!ELEMENT x></R>",
        "<R v=\"&foo;\"/>",
        "<R>&<a>;</R>",
        "<R v=\"& \"/>",
        "<R v=\"&#;\"/>",
        "<R v=\"&#x;\"/>",
        "<R v=\"&#12a;\"/>",
        "<R v=\"&#1234567890123;\"/>",
        "<R v=\"&#x123456789;\"/>",
        "<R v=\"&#x41",
        "<R v=\"&#65",
        "<R>&amp</R>",
    };

    for (const auto& text : cases)
        EXPECT_FALSE (safe (text)) << text;
}

TEST (XmlSafetyCheck, RefusesNonAsciiInsideTags)
{
    // Non-ASCII bytes in an element name, between attributes or in an attribute name are refused,
    // while the same kind of bytes inside a quoted value are accepted.
    EXPECT_FALSE (safe ("<R\xc3\xa9/>"));
    EXPECT_FALSE (safe ("<R \xc2\xa0 a=\"1\"/>"));
    EXPECT_FALSE (safe ("<R a\xe2\x80\x83=\"1\"/>"));
    EXPECT_TRUE (safe ("<R a=\"\xc3\xa9\"/>"));
}

TEST (XmlSafetyCheck, StopsAtTheFirstZeroByte)
{
    // The text after the zero byte is past the nesting limit, so a true result shows that scanning
    // ended at that byte.
    std::string text = "<R/>";
    text += '\0';
    text += nested (maximumXmlNesting + 1);
    EXPECT_TRUE (safe (text));

    // A null pointer is accepted even with a nonzero size.
    EXPECT_TRUE (isSafeXml (nullptr, 10));
}
