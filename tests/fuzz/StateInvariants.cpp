/*
 * Checks what must hold for a processor after a state restore: parameter values, program and
 * interface scale, the engine settings, one processed block, the saved bytes and a
 * save-and-restore round trip. Each check stops at the first problem and returns a description of
 * it with the offending id and value, or an empty string. The saved-bytes check rebuilds the
 * expected bytes from the processor's ValueTree, turning the property that keeps elements as text
 * back into XML with expat so the elements match what the product's reader takes. The round-trip
 * check saves from one processor and restores into a second, fresh or given.
 */
#include "StateInvariants.h"

#include "InterfaceSizes.h"
#include "StateReader.h"
#include "XmlBlockWriter.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
// Formats the id, the problem and the value with stream formatting, e.g. "room: value outside its
// range (12)".
std::string describe (const juce::String& id, const char* what, float value)
{
    std::ostringstream out;
    out << id << ": " << what << " (" << value << ")";
    return out.str();
}

// Reads kept text into elements below parent with expat, as the product reads: JUCE's own parser
// refuses names that the product takes, such as ones with letters beyond ASCII.
void appendElementsOf (const juce::String& content, juce::XmlElement& parent)
{
    // open is a stack of the elements now open: new elements go under its top, and it starts with
    // parent alone.
    struct Reader
    {
        std::vector<juce::XmlElement*> open;
        bool inHolder = false;
    } reader { { &parent } };

    // Each start pushes one entry and each end pops one, so the stack stays balanced; attributes
    // arrive as a null-ended array of name and value pairs.
    const auto start = [] (void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<Reader*> (user);

        // The holder around the text stands for parent itself.
        if (! std::exchange (self.inHolder, true))
            return self.open.push_back (self.open.back());

        // Names and values come from expat as UTF-8 and are converted before JUCE sees them.
        auto* element = self.open.back()->createNewChildElement (juce::String::fromUTF8 (name));

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            element->setAttribute (juce::String::fromUTF8 (attribute[0]), juce::String::fromUTF8 (attribute[1]));

        self.open.push_back (element);
    };

    const auto end = [] (void* user, const XML_Char*) { static_cast<Reader*> (user)->open.pop_back(); };

    // Wrapping in one holder gives expat a single document element, so content with several
    // top-level elements, or none, still parses.
    const auto text = "<holder>" + content.toStdString() + "</holder>";
    auto* parser = XML_ParserCreate ("UTF-8");
    XML_SetUserData (parser, &reader);
    XML_SetElementHandler (parser, start, end);
    // The whole text goes in one call marked final; elements already built when expat stops at an
    // error stay attached to parent.
    XML_Parse (parser, text.data(), (int) text.size(), XML_TRUE);
    XML_ParserFree (parser);
}

// The element JUCE makes of a node, with the elements the node keeps as text read back in as its
// last children.
std::unique_ptr<juce::XmlElement> expandedXml (const juce::ValueTree& node)
{
    // The copy drops children and the text property so createXml writes only this node's own
    // properties; children are then added through this same function, which expands text kept at
    // any depth.
    auto withoutText = node.createCopy();
    withoutText.removeAllChildren (nullptr);
    withoutText.removeProperty (foreignContentProperty, nullptr);
    auto xml = withoutText.createXml();

    // Real children come first and the elements read from text after them, in that order.
    for (const auto& child : node)
        xml->addChildElement (expandedXml (child).release());

    if (const auto* content = node.getPropertyPointer (foreignContentProperty))
        appendElementsOf (content->toString(), *xml);

    return xml;
}

// Choice and bool parameters hold whole-number raw values; other ranged parameters may hold any
// value in their range.
bool isDiscrete (const juce::AudioProcessorParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr
        || dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
}
} // namespace

std::string findStateViolation (NivolaProcessor& processor)
{
    // Checks run in this order, and the first violation found is the one returned.
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            return "a parameter without a range";

        const auto& id = ranged->getParameterID();
        // The raw value is the unnormalised one the parameter state holds, and is null when the id
        // is not in that state.
        const auto* raw = processor.apvts.getRawParameterValue (id);

        if (raw == nullptr)
            return id.toStdString() + ": not in the parameter state";

        const float value = raw->load();
        const auto& range = ranged->getNormalisableRange();

        // Finiteness is checked first because a NaN fails both range comparisons below and would
        // pass them.
        if (! std::isfinite (value))
            return describe (id, "value not finite", value);

        if (value < range.start || value > range.end)
            return describe (id, "value outside its range", value);

        // A choice holding 1.5 fails here, since its floor is 1.
        if (isDiscrete (*ranged) && value != std::floor (value))
            return describe (id, "discrete value between steps", value);

        // The normalised form is checked on its own, since converting an in-range value may still
        // land outside 0 to 1.
        const float normalised = ranged->getValue();

        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            return describe (id, "normalised value outside 0 to 1", normalised);
    }

    const int program = processor.getCurrentProgram();

    // Indices 0 to 50 inclusive cover the 51 programs.
    if (program < 0 || program > 50)
        return "program index " + std::to_string (program);

    const int scale = processor.uiScale.load();

    if (! nivola::layout::isInterfaceSize (scale))
        return "interface scale " + std::to_string (scale);

    // Every spec's field in the built settings must be finite, not only those of parameters
    // checked above.
    const auto settings = processor.buildSettings();

    for (const auto& spec : parameterSpecs)
        if (! std::isfinite (settingsField (settings, spec)))
            return describe (spec.id, "setting not finite", settingsField (settings, spec));

    // Listen modes 0 to 3 inclusive are accepted.
    if (settings.listen < 0 || settings.listen > 3)
        return "listen mode " + std::to_string (settings.listen);

    return {};
}

std::string findProcessingViolation (NivolaProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    // Seeding with the sample count gives the same noise for the same block size, so a failure
    // repeats; samples lie between -0.5 and 0.5.
    juce::Random random (buffer.getNumSamples());

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // Channels are scanned one after another, and the first non-finite sample is reported.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return "output not finite at channel " + std::to_string (ch) + " sample " + std::to_string (i);

    return {};
}

std::string findSavedStateViolation (NivolaProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // The product's own reader decides: the saved state may hold names and characters that other
    // XML readers are stricter about.
    const auto tree = readHostState (saved.getData(), saved.getSize(), parameterIdsOf (processor));

    // The tree is invalid when the product's reader refuses the bytes.
    if (! tree.isValid())
        return "saved state unreadable";

    // One pass over the children with identifiers made once: a state at the element limit has
    // tens of thousands of them, and every identifier made from text is a search in JUCE's
    // global string pool.
    static const juce::Identifier idProperty { "id" }, valueProperty { "value" };
    // Later children with the same id overwrite earlier entries, so each id maps to its last
    // child; children with no id share the empty key.
    std::map<juce::String, juce::ValueTree> lastChildFor;

    for (const auto& child : tree)
        lastChildFor[child.getProperty (idProperty).toString()] = child;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto& id = ranged->getParameterID();
        const float current = processor.apvts.getRawParameterValue (id)->load();
        const auto last = lastChildFor.find (id);

        if (last == lastChildFor.end())
            return describe (id, "missing from the saved state", current);

        const auto savedValue = (double) last->second.getProperty (valueProperty);

        // The tolerance is relative above 1: current 20000 allows 0.02, current 0.5 allows
        // 0.000001. Writing the test as a negated "within" makes a NaN saved value fail.
        if (! (std::abs (savedValue - (double) current) <= 1.0e-6 * std::max (1.0, std::abs ((double) current))))
        {
            std::ostringstream out;
            // The dump of the saved tree is cut to its first 4000 characters.
            out << id << ": holds " << current << ", saved as " << savedValue << " in "
                << tree.toXmlString (juce::XmlElement::TextFormat().singleLine()).substring (0, 4000);
            return out.str();
        }
    }

    return {};
}

std::string findSavedBytesViolation (NivolaProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // The expected tree is the parameter state with each known parameter's value replaced by
    // savedValueOf, plus the three root properties the processor writes.
    auto tree = processor.apvts.copyState();

    // Children whose id names no parameter keep their stored value.
    for (auto child : tree)
        if (const auto* parameter = processor.apvts.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", (double) NivolaProcessor::savedValueOf (*parameter), nullptr);

    tree.setProperty ("schemaVersion", 1, nullptr);
    tree.setProperty ("factoryProgram", processor.getCurrentProgram(), nullptr);
    tree.setProperty ("uiScale", processor.uiScale.load(), nullptr);
    juce::MemoryBlock written;
    // copyXmlToBinary gives the header followed by the text, the same form getStateInformation is
    // compared in.
    juce::AudioProcessor::copyXmlToBinary (*expandedXml (tree), written);

    // A state whose written form outgrows the ceiling is saved without its foreign content.
    if (written.getSize() > maximumStateSize || saved == written)
        return {};

    // The text of a block starts after its eight-byte header, whose length field holds zero bytes.
    const auto textOf = [] (const juce::MemoryBlock& block)
    {
        // At most 4000 bytes of text follow the header in each dump.
        return std::string (static_cast<const char*> (block.getData()) + 8, std::min ((size_t) 4000, block.getSize() - 8));
    };

    return "saved " + textOf (saved) + "\nJUCE writes " + textOf (written);
}

std::string findRoundTripViolation (NivolaProcessor& processor)
{
    // A fresh instance starts from its own defaults, so anything the saved data leaves out shows
    // up as a difference.
    NivolaProcessor restored;
    return findRoundTripViolation (processor, restored);
}

std::string findRoundTripViolation (NivolaProcessor& processor, NivolaProcessor& target)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // The size ceiling is checked before either reader runs.
    if (saved.getSize() > maximumStateSize)
        return "saved " + std::to_string (saved.getSize()) + " bytes, more than any reader accepts";

    const auto parameterIds = parameterIdsOf (processor);

    if (! readHostState (saved.getData(), saved.getSize(), parameterIds).isValid())
        return "saved state refused as host state";

    // The editor saves preset files with the same bytes, whatever the state was restored from.
    if (! readPresetState (saved.getData(), saved.getSize(), parameterIds).isValid())
        return "saved state refused as preset file";

    // The size fits in an int, since it is already under the ceiling.
    target.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto& id = ranged->getParameterID();
        const float before = processor.apvts.getRawParameterValue (id)->load();
        const float after = target.apvts.getRawParameterValue (id)->load();

        // Restoring passes every value through its normalised form once more, which may move a
        // skewed parameter by a rounding step, never further.
        const auto& range = ranged->getNormalisableRange();
        // The tolerance scales with the range width: a 20 to 20000 range allows 0.1998, a 0 to 1
        // range allows 0.00001. The negated test also fails on NaN.
        const float tolerance = 1.0e-5f * (range.end - range.start);

        if (! (std::abs (after - before) <= tolerance))
        {
            std::ostringstream out;
            out << id << ": saved " << before << ", restored " << after << " from "
                << juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8).substring (0, 4000);
            return out.str();
        }
    }

    // Program and scale must match exactly, with no tolerance.
    if (target.getCurrentProgram() != processor.getCurrentProgram())
        return "program " + std::to_string (processor.getCurrentProgram()) + " restored as "
             + std::to_string (target.getCurrentProgram());

    if (target.uiScale.load() != processor.uiScale.load())
        return "scale " + std::to_string (processor.uiScale.load()) + " restored as "
             + std::to_string (target.uiScale.load());

    return {};
}
