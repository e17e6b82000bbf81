#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// How JUCE's host keeps a VST3 plug-in's state: an XML document of its own that holds the
// component's bytes as base 64, in its "IComponent" child, as VST3PluginInstance's
// getStateInformation in juce_audio_processors/format_types/juce_VST3PluginFormat.cpp of JUCE 7.0.5
// writes it. The component's bytes are the plug-in's own block followed by the wrapper's trailer.
juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin);
void restoreState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostState);

juce::MemoryBlock componentState (const juce::MemoryBlock& hostState);

// The plug-in's own block inside a host state, without the wrapper's trailer: the bytes the
// plug-in itself writes when it saves a preset file. Empty when there is none.
juce::MemoryBlock pluginBlock (const juce::MemoryBlock& hostState);

// The plug-in's own XML inside a host state; null when there is none.
std::unique_ptr<juce::XmlElement> pluginXml (const juce::MemoryBlock& hostState);

// The same host state with the plug-in's XML replaced and the wrapper's trailer kept.
juce::MemoryBlock withPluginXml (const juce::MemoryBlock& hostState, const juce::XmlElement& xml);

// The plug-in's XML with an ignored root attribute grown until its block is totalBytes long.
juce::XmlElement paddedTo (juce::XmlElement xml, size_t totalBytes);

const juce::XmlElement* paramChild (const juce::XmlElement& xml, const juce::String& id);

// The plug-in's XML as its component holds it at this moment, read through a preset file. Unlike
// saveState, this does not first hand the plug-in the edits that JUCE's host still has queued for
// it, so it shows what the plug-in's own output changes did to its values.
std::unique_ptr<juce::XmlElement> heldPluginXml (juce::AudioPluginInstance& plugin);
