#include "StateReader.h"

#include <expat.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
const juce::Identifier stateType { "NIVOLA_STATE" };
const juce::Identifier schemaVersionProperty { "schemaVersion" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// Root tag of an earlier state format with the same content.
constexpr const char* legacyStateType = "QUILBRANE_STATE";

constexpr int currentSchemaVersion = 1;

// First four bytes of JUCE's binary XML block ("VC2!" read as a little-endian integer).
constexpr juce::uint32 xmlBlockMagic = 0x21324356;

// Names the product writes itself; they never count against maximumForeignNames, so that what the
// product adds to restored data when saving it cannot push the saved data over the limit.
const char* const ownNames[] = { "NIVOLA_STATE", "PARAM", "schemaVersion", "factoryProgram", "uiScale", "id", "value" };

constexpr const char* binaryPrefix = "base64:";

struct XmlText
{
    const char* start = nullptr;
    size_t size = 0;
};

// The text getXmlFromBinary would parse: the length field is read as a signed integer and the text
// ends at the block's end or at its first zero byte, whichever comes first.
bool findXmlText (const void* data, size_t numBytes, XmlText& text)
{
    if (data == nullptr || numBytes <= 8 || numBytes > maximumStateSize
        || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return false;

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return false;

    text.start = static_cast<const char*> (data) + 8;
    text.size = std::min (numBytes - 8, (size_t) length);

    if (const void* zero = std::memchr (text.start, 0, text.size))
        text.size = (size_t) (static_cast<const char*> (zero) - text.start);

    return true;
}

bool isOwnName (const std::string& name)
{
    for (const auto* own : ownNames)
        if (name == own)
            return true;

    return false;
}

// Builds the tree while expat reads the text, one element at a time, each appended to its parent
// before its own children exist so that no step walks a subtree.
class TreeBuilder
{
public:
    // The text is read as UTF-8 whatever its declaration says, as JUCE reads it.
    TreeBuilder (bool acceptsLegacyType, const juce::StringArray& parameterIds)
        : acceptsLegacy (acceptsLegacyType),
          unnamedParameters (parameterIds.begin(), parameterIds.end()),
          parser (XML_ParserCreate ("UTF-8"))
    {
        if (parser == nullptr)
            return;

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        XML_SetProcessingInstructionHandler (parser, processingInstruction);
    }

    ~TreeBuilder()
    {
        XML_ParserFree (parser);
    }

    juce::ValueTree build (const XmlText& text)
    {
        if (parser != nullptr && XML_Parse (parser, text.start, (int) text.size, XML_TRUE) == XML_STATUS_OK && ! refused)
            return root;

        openElements.clear();
        dismantle (root);
        return {};
    }

private:
    bool acceptsLegacy;
    std::set<juce::String> unnamedParameters;
    XML_Parser parser;
    bool refused = false;
    bool rootClosed = false;
    juce::ValueTree root;
    std::vector<juce::ValueTree> openElements;
    std::unordered_map<std::string, juce::Identifier> identifiers;
    std::string lookupKey;
    int numForeignNames = 0;
    int numElements = 0;
    int numParameterChildren = 0;

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    // One pooled identifier per distinct name, looked up here rather than in JUCE's global pool,
    // which takes a lock and a binary search for each. Null once there are too many names.
    const juce::Identifier* identifierFor (const char* name)
    {
        lookupKey.assign (name);

        if (const auto found = identifiers.find (lookupKey); found != identifiers.end())
            return &found->second;

        if (! isOwnName (lookupKey) && ++numForeignNames > maximumForeignNames)
            return nullptr;

        return &identifiers.emplace (lookupKey, juce::Identifier (juce::String::fromUTF8 (name))).first->second;
    }

    bool isStateType (const char* name) const
    {
        const auto tag = juce::String::fromUTF8 (name);
        return tag.equalsIgnoreCase (stateType.toString()) || (acceptsLegacy && tag.equalsIgnoreCase (legacyStateType));
    }

    bool setAttribute (juce::ValueTree& element, const char* name, const char* value)
    {
        const auto text = juce::String::fromUTF8 (value);

        if (std::strncmp (name, binaryPrefix, std::strlen (binaryPrefix)) == 0 && name[std::strlen (binaryPrefix)] != 0)
        {
            juce::MemoryBlock bytes;

            if (bytes.fromBase64Encoding (text))
            {
                const auto* identifier = identifierFor (name + std::strlen (binaryPrefix));

                if (identifier != nullptr)
                    element.setProperty (*identifier, std::move (bytes), nullptr);

                return identifier != nullptr;
            }
        }

        const auto* identifier = identifierFor (name);

        if (identifier != nullptr)
            element.setProperty (*identifier, text, nullptr);

        return identifier != nullptr;
    }

    void openElement (const char* name, const char** attributes)
    {
        if (refused)
            return;

        if (openElements.size() > (size_t) maximumXmlNesting)
            return refuse();

        const bool isRoot = openElements.empty();

        if (isRoot && ! isStateType (name))
            return refuse();

        const auto* type = isRoot ? &stateType : identifierFor (name);

        if (type == nullptr)
            return refuse();

        juce::ValueTree element (*type);

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            if (! setAttribute (element, attribute[0], attribute[1]))
                return refuse();

        if (openElements.size() == 1 && namesUnnamedParameter (element))
            ++numParameterChildren;

        if (++numElements - numParameterChildren > maximumXmlElements)
            return refuse();

        if (isRoot)
            root = element;
        else
            openElements.back().appendChild (element, nullptr);

        openElements.push_back (std::move (element));
    }

    // Read as the restore reads it, so that the two agree on which children name a parameter.
    bool namesUnnamedParameter (const juce::ValueTree& child)
    {
        return ! unnamedParameters.empty() && unnamedParameters.erase (child.getProperty (idProperty).toString()) > 0;
    }

    // Expat still reports the end of an empty element whose start was refused.
    void closeElement()
    {
        if (refused)
            return;

        openElements.pop_back();
        rootClosed = openElements.empty();
    }

    // An exception must not unwind through expat's C code; running out of memory refuses the data.
    static void XMLCALL startElement (void* builder, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<TreeBuilder*> (builder);

        try
        {
            self.openElement (name, attributes);
        }
        catch (...)
        {
            self.refuse();
        }
    }

    static void XMLCALL endElement (void* builder, const XML_Char*)
    {
        static_cast<TreeBuilder*> (builder)->closeElement();
    }

    // Entities a document type declares can expand to far more than their text; the product never
    // writes one.
    static void XMLCALL startDoctype (void* builder, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (builder)->refuse();
    }

    static void XMLCALL processingInstruction (void* builder, const XML_Char*, const XML_Char*)
    {
        auto& self = *static_cast<TreeBuilder*> (builder);

        if (! self.openElements.empty() || self.rootClosed)
            self.refuse();
    }

    JUCE_DECLARE_NON_COPYABLE (TreeBuilder)
};

juce::ValueTree readState (const void* data, size_t numBytes, bool acceptsLegacyType, const juce::StringArray& parameterIds)
{
    XmlText text;

    if (! findXmlText (data, numBytes, text))
        return {};

    auto state = TreeBuilder (acceptsLegacyType, parameterIds).build (text);

    if (! state.isValid() || (int) state.getProperty (schemaVersionProperty, currentSchemaVersion) != currentSchemaVersion)
        return {};

    return state;
}

bool namesEachParameterOnce (const juce::ValueTree& state, const juce::StringArray& parameterIds)
{
    std::map<juce::String, int> counts;

    for (const auto& id : parameterIds)
        counts[id] = 0;

    for (const auto& child : state)
    {
        const auto counted = counts.find (child.getProperty (idProperty).toString());

        if (counted == counts.end())
            continue;

        if (! child.hasProperty (valueProperty) || ! std::isfinite ((double) child.getProperty (valueProperty)))
            return false;

        ++counted->second;
    }

    for (const auto& [id, count] : counts)
        if (count != 1)
            return false;

    return true;
}
} // namespace

juce::ValueTree readHostState (const void* data, size_t numBytes, const juce::StringArray& parameterIds)
{
    return readState (data, numBytes, true, parameterIds);
}

juce::ValueTree readPresetState (const void* data, size_t numBytes, const juce::StringArray& parameterIds)
{
    auto state = readState (data, numBytes, false, parameterIds);

    if (! state.isValid() || ! namesEachParameterOnce (state, parameterIds))
        return {};

    return state;
}

void dismantle (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        dismantle (child);
        tree.removeChild (i, nullptr);
    }
}

juce::StringArray parameterIdsOf (juce::AudioProcessor& processor)
{
    juce::StringArray ids;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);

    return ids;
}
