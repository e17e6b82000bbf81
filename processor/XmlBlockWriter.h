#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

// Content an element holds as text rather than as nodes of the tree: elements written the way
// XmlBlockWriter writes them, placed after the element's children. The name is not an XML name,
// so no attribute read from data can take its place.
inline const juce::Identifier foreignContentProperty { "#content" };

// Writes a tree into JUCE's binary XML block byte for byte as createXml and copyXmlToBinary would
// once each element's foreignContentProperty is read back into its children, without the
// XmlElement copy in between: that copy looks up every attribute name in JUCE's global string
// pool, appends each attribute after a search through the ones before it, and is written out one
// character at a time.
class XmlBlockWriter
{
public:
    // First four bytes of JUCE's binary XML block ("VC2!" read as a little-endian integer).
    static constexpr juce::uint32 magic = 0x21324356;

    static void write (const juce::ValueTree& tree, juce::MemoryBlock& destData);

    // Appends UTF-8 text as JUCE's writer writes an attribute value.
    static void appendEscaped (std::string& text, const char* utf8);

private:
    std::string text;

    void appendName (const juce::Identifier& name);
    void appendElement (const juce::ValueTree& tree);
};
