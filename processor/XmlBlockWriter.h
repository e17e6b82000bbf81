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
// character at a time. The block mirrors AudioProcessor::copyXmlToBinary
// (juce_audio_processors/processors/juce_AudioProcessor.cpp), the text XmlElement::writeTo with
// TextFormat().singleLine() (juce_core/xml/juce_XmlElement.cpp), and the attributes
// NamedValueSet::copyToXmlAttributes (juce_core/containers/juce_NamedValueSet.cpp), all of
// JUCE 7.0.5.
class XmlBlockWriter
{
public:
    // First four bytes of JUCE's binary XML block ("VC2!" read as a little-endian integer).
    static constexpr juce::uint32 magic = 0x21324356;

    // What JUCE puts before the name of a binary property to make its attribute's name, and takes
    // off again when it reads the attribute.
    static constexpr const char* binaryPrefix = "base64:";

    static void write (const juce::ValueTree& tree, juce::MemoryBlock& destData);

    // Appends UTF-8 text as JUCE's writer writes an attribute value.
    static void appendEscaped (std::string& text, const char* utf8);

private:
    std::string text;

    void appendName (const juce::Identifier& name);
    void appendElement (const juce::ValueTree& tree);
};
