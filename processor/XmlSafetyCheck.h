#pragma once

#include <cstddef>

// Deepest element nesting that restored state may have. JUCE's XML reader, the ValueTree
// conversion and the XML writer each recurse once per level, so data nested a few hundred
// thousand levels deep overflows the stack of whichever thread restores it. Real states are
// two levels deep.
inline constexpr int maximumXmlNesting = 64;

// Screens XML text before it reaches JUCE's parser, which it mirrors closely enough never to
// count fewer open elements than the parser would descend into. Refuses:
// - text nested deeper than maximumXmlNesting;
// - any document type declaration: JUCE expands the entities one defines recursively, without
//   a limit, so a self-referencing entity never returns;
// - any '&' that does not start one of the five predefined entities or a terminated numeric
//   character reference;
// - any byte outside ASCII inside a tag, where the parser's reading of it depends on the C
//   library's locale;
// - text that is not valid UTF-8, and any processing instruction but a leading XML declaration:
//   over either, the parser can step backwards forever;
// - a tag that repeats an attribute name, or has more than 16 attributes.
// Quoted attribute values, text, comments and CDATA sections may hold any other valid UTF-8. Scanning stops at the end of the text or at a zero byte, as the parser does.
bool isSafeXml (const char* text, size_t numBytes) noexcept;
