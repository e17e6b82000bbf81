/*
 * Takes apart and rebuilds the state a host keeps for the plug-in. componentState decodes the base
 * 64 in the host XML's IComponent child, and pluginXml parses the plug-in's block from it.
 * pluginBlock and withPluginXml use the length field at the block's start to split that block from
 * the wrapper's trailer. heldPluginXml reaches the same XML by another route: the Comp chunk of
 * the preset file handed out by the instance's VST3 extensions.
 */
#include "HostedState.h"

#include <algorithm>
#include <cstring>

juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

void restoreState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostState)
{
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock bytes;

    // If either step finds nothing, bytes stays empty: a host state that is not binary XML, or
    // that has no IComponent child, yields an empty block, which pluginXml then turns into null.
    if (auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = head->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());

    return bytes;
}

std::unique_ptr<juce::XmlElement> pluginXml (const juce::MemoryBlock& hostState)
{
    const auto bytes = componentState (hostState);
    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
}

namespace
{
// Magic, length field, text, terminating zero: whatever follows belongs to the wrapper.
size_t pluginBlockSize (const juce::MemoryBlock& component)
{
    jassert (component.getSize() > 8);
    // The four bytes after the magic give the text's length; adding the 8-byte head and the
    // terminating zero gives the block size, so a length of 100 means 109 bytes.
    return (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4)) + 9;
}
} // namespace

juce::MemoryBlock pluginBlock (const juce::MemoryBlock& hostState)
{
    const auto component = componentState (hostState);

    if (component.getSize() <= 8)
        return {};

    // The size is clamped to the component, so a length field claiming more bytes than exist
    // cannot read past the end.
    return { component.getData(), std::min (pluginBlockSize (component), component.getSize()) };
}

juce::MemoryBlock withPluginXml (const juce::MemoryBlock& hostState, const juce::XmlElement& xml)
{
    const auto original = componentState (hostState);
    const auto blockSize = pluginBlockSize (original);

    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (xml, component);
    // Everything after the old block's end is the wrapper's trailer, appended unchanged after the
    // newly written block; the new block's own length field describes the new XML.
    component.append (juce::addBytesToPointer (original.getData(), blockSize), original.getSize() - blockSize);

    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    jassert (head != nullptr);
    auto* child = head->getChildByName ("IComponent");
    // The old base 64 text is removed before the new text is added, since getAllSubText would
    // otherwise join both.
    child->deleteAllTextElements();
    child->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

juce::XmlElement paddedTo (juce::XmlElement xml, size_t totalBytes)
{
    juce::MemoryBlock block;
    // Serialising with an empty attribute measures the block without padding; each "x" then adds
    // one byte, so 500 bytes measured and 1048576 wanted gives 1048076 of them.
    xml.setAttribute ("padding", juce::String());
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    xml.setAttribute ("padding", juce::String::repeatedString ("x", (int) (totalBytes - block.getSize())));
    return xml;
}

const juce::XmlElement* paramChild (const juce::XmlElement& xml, const juce::String& id)
{
    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;

    return nullptr;
}

namespace
{
juce::MemoryBlock presetFileOf (juce::AudioPluginInstance& plugin)
{
    struct PresetReader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    };

    PresetReader reader;
    plugin.getExtensions (reader);
    return reader.preset;
}

// A preset file is a 48-byte header whose last eight bytes give the offset of a chunk list: "List",
// a 32-bit count, then per chunk its four-character ID and its 64-bit offset and size.
juce::MemoryBlock componentChunk (const juce::MemoryBlock& preset)
{
    const auto* bytes = static_cast<const char*> (preset.getData());
    const auto size = (juce::int64) preset.getSize();

    if (size < 48 || std::memcmp (bytes, "VST3", 4) != 0)
        return {};

    const auto listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 40);

    if (listOffset < 48 || listOffset + 8 > size || std::memcmp (bytes + listOffset, "List", 4) != 0)
        return {};

    const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);

    // An entry is read only while all of its 20 bytes lie inside the preset, so a count larger
    // than the list holds stops at the data's end. The first Comp entry whose range fits is
    // returned.
    for (juce::int64 i = 0; i < count && listOffset + 8 + (i + 1) * 20 <= size; ++i)
    {
        const auto* entry = bytes + listOffset + 8 + i * 20;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);

        if (std::memcmp (entry, "Comp", 4) == 0 && offset >= 0 && length >= 0 && offset + length <= size)
            return { bytes + offset, (size_t) length };
    }

    return {};
}
} // namespace

std::unique_ptr<juce::XmlElement> heldPluginXml (juce::AudioPluginInstance& plugin)
{
    // An empty or malformed preset gives an empty chunk, and so a null result.
    const auto bytes = componentChunk (presetFileOf (plugin));
    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
}
