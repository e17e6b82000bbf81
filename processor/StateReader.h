#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

// Largest block of state read at all, from a host or from a preset file. The state the product
// writes is about two kilobytes; the ceiling bounds the time and memory any input can cost.
inline constexpr size_t maximumStateSize = 1048576;

// Deepest element below the root that restored state may have. Other XML readers, JUCE's among
// them, recurse once per level; real states have children one level down.
inline constexpr int maximumXmlNesting = 64;

// Most elements, the root included, that one state may hold besides one child for each
// parameter. Each is kept and saved again, as a node of the parameter state's tree or as text; the
// product writes 22, and the ceiling keeps reading and restoring the worst megabyte to a few tens
// of milliseconds. Restoring adds a child for every parameter the data leaves out and keeps one
// child for every parameter it names, so only the first child naming each parameter is free: the
// saved form of a restored state then counts no more than the data it came from.
inline constexpr int maximumXmlElements = 32768;

// Most distinct element and attribute names, besides the product's own seven, that one state may
// use. Every new name costs an insertion into JUCE's global string pool and every attribute of an
// element a search among its siblings, both linear, so an unbounded number of names would make
// reading and saving quadratic. The product itself writes no other name.
inline constexpr int maximumForeignNames = 256;

// Both readers take JUCE's binary XML block ("VC2!", a little-endian length that must be positive,
// the XML text up to that length, the end of the data or the first zero byte, whichever comes
// first) and the IDs of the processor's parameters, and return the state as a tree whose root type
// is "NIVOLA_STATE", or an invalid tree when the data is refused. Refused: blocks above
// maximumStateSize, XML that is not well-formed (invalid UTF-8 included), document type
// declarations, processing instructions inside or after the root element, nesting deeper than
// maximumXmlNesting, more than maximumXmlElements elements besides the first direct child whose
// "id" names each parameter, more than maximumForeignNames names, and a root whose
// "schemaVersion", read as an integer with 1 when absent, is not 1.
//
// The tree holds the root and, for each parameter, the last direct child whose "id" names it, in
// the order of those children; an attribute named "base64:x" holding JUCE's base-64 form becomes
// the binary property "x", as ValueTree::fromXml reads it, when its characters hold at least the
// number of bytes written before the dot; otherwise it stays the text property "base64:x", exactly
// as it came, since JUCE's reader would allocate whatever number it is given. Every other element
// is kept as text in the foreignContentProperty of the root, or of the parameter's child it lies
// below, written as XmlBlockWriter writes elements. Text and comments are dropped. Every input is
// read in time linear in its size: the parser is streaming and keeps no stack per level.

// Host state: the root tag may be "NIVOLA_STATE" or the earlier format's "QUILBRANE_STATE", in any
// letter case. Values are not looked at: restoring repairs them.
juce::ValueTree readHostState (const void* data, size_t numBytes, const juce::StringArray& parameterIds);

// Preset files: the root tag must be "NIVOLA_STATE" in any letter case, and each parameter's ID
// must be the "id" of exactly one direct child, and that child must hold a "value" that reads as
// a finite number.
juce::ValueTree readPresetState (const void* data, size_t numBytes, const juce::StringArray& parameterIds);

// The IDs of a processor's parameters in layout order: the ones the readers take.
juce::StringArray parameterIdsOf (juce::AudioProcessor& processor);
