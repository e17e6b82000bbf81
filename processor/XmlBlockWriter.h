#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

// Writes a tree into JUCE's binary XML block byte for byte as createXml and copyXmlToBinary would,
// without the XmlElement copy in between: that copy looks up every attribute name in JUCE's
// global string pool, appends each attribute after a search through the ones before it, and is
// written out one character at a time.
class XmlBlockWriter
{
public:
    static void write (const juce::ValueTree& tree, juce::MemoryBlock& destData);

private:
    std::string text;

    void appendReference (int character);
    void appendEscaped (const juce::String& value);
    void appendName (const juce::Identifier& name);
    void appendElement (const juce::ValueTree& tree);
};
