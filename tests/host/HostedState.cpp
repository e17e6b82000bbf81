#include "HostedState.h"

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

juce::MemoryBlock withPluginXml (const juce::MemoryBlock& hostState, const juce::XmlElement& xml)
{
    const auto original = componentState (hostState);
    jassert (original.getSize() > 8);

    // Magic, length field, text, terminating zero: whatever follows belongs to the wrapper.
    const auto blockSize = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (original.getData(), 4)) + 9;

    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (xml, component);
    component.append (juce::addBytesToPointer (original.getData(), blockSize), original.getSize() - blockSize);

    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    jassert (head != nullptr);
    auto* child = head->getChildByName ("IComponent");
    child->deleteAllTextElements();
    child->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

juce::XmlElement paddedTo (juce::XmlElement xml, size_t totalBytes)
{
    juce::MemoryBlock block;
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
