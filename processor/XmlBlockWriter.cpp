#include "XmlBlockWriter.h"

#include <array>
#include <charconv>
#include <cstring>
#include <iterator>

namespace
{
// The characters JUCE's writer leaves as they are; every other one becomes a reference. Mirrors
// XmlOutputFunctions::LegalCharLookupTable in juce_core/xml/juce_XmlElement.cpp of JUCE 7.0.5.
constexpr auto writtenAsIs = []
{
    std::array<bool, 256> asIs {};

    for (const auto* range : { "az", "AZ", "09" })
        for (int letter = range[0]; letter <= range[1]; ++letter)
            asIs[(size_t) letter] = true;

    for (const auto* mark = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *mark != 0; ++mark)
        asIs[(size_t) (unsigned char) *mark] = true;

    return asIs;
}();

bool isWrittenAsIs (unsigned char byte) noexcept
{
    return writtenAsIs[byte];
}

void appendReference (std::string& text, int character)
{
    char digits[16];
    const auto end = std::to_chars (std::begin (digits), std::end (digits), character).ptr;
    text += "&#";
    text.append (digits, end);
    text += ';';
}
} // namespace

void XmlBlockWriter::write (const juce::ValueTree& tree, juce::MemoryBlock& destData)
{
    XmlBlockWriter writer;
    writer.text.assign (8, '\0');
    writer.text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    writer.appendElement (tree);
    writer.text += '\0';

    const auto littleEndianMagic = juce::ByteOrder::swapIfBigEndian (magic);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (writer.text.size() - 9));
    std::memcpy (writer.text.data(), &littleEndianMagic, 4);
    std::memcpy (writer.text.data() + 4, &length, 4);
    destData.replaceAll (writer.text.data(), writer.text.size());
}

// Mirrors XmlOutputFunctions::escapeIllegalXmlChars in juce_core/xml/juce_XmlElement.cpp of
// JUCE 7.0.5 as XmlElement::writeElementAsText calls it for attribute values, where line breaks
// become references too.
void XmlBlockWriter::appendEscaped (std::string& text, const char* utf8)
{
    auto* position = utf8;

    for (;;)
    {
        const auto* run = position;

        while (isWrittenAsIs ((unsigned char) *position))
            ++position;

        text.append (run, (size_t) (position - run));

        if (*position == 0)
            return;

        juce::CharPointer_UTF8 character (position);
        const auto c = character.getAndAdvance();
        position = character.getAddress();

        switch (c)
        {
            case '&': text += "&amp;"; break;
            case '"': text += "&quot;"; break;
            case '>': text += "&gt;"; break;
            case '<': text += "&lt;"; break;
            default:  appendReference (text, (int) c); break;
        }
    }
}

void XmlBlockWriter::appendName (const juce::Identifier& name)
{
    text += name.getCharPointer().getAddress();
}

// A binary property "x" is written as the attribute "base64:x". A text property of that name
// beside it would make one attribute of the two in JUCE's writer; the reader never gives a tree
// both, since it makes both from that one attribute name.
void XmlBlockWriter::appendElement (const juce::ValueTree& tree)
{
    text += '<';
    appendName (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        if (name == foreignContentProperty)
            continue;

        const auto& value = *tree.getPropertyPointer (name);
        const auto* binary = value.getBinaryData();

        text += ' ';

        if (binary != nullptr)
            text += binaryPrefix;

        appendName (name);
        text += "=\"";
        appendEscaped (text, (binary != nullptr ? binary->toBase64Encoding() : value.toString()).toRawUTF8());
        text += '"';
    }

    const auto* content = tree.getPropertyPointer (foreignContentProperty);

    if (tree.getNumChildren() == 0 && content == nullptr)
    {
        text += "/>";
        return;
    }

    text += '>';

    for (const auto& child : tree)
        appendElement (child);

    if (content != nullptr)
        text += content->toString().toRawUTF8();

    text += "</";
    appendName (tree.getType());
    text += '>';
}
