#include "StateReader.h"

#include "StateNames.h"
#include "XmlBlockWriter.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
constexpr const char* binaryPrefix = XmlBlockWriter::binaryPrefix;

struct XmlText
{
    const char* start = nullptr;
    size_t size = 0;
};

// The text getXmlFromBinary would parse: the length field is read as a signed integer and the text
// ends at the block's end or at its first zero byte, whichever comes first. Mirrors
// AudioProcessor::getXmlFromBinary in juce_audio_processors/processors/juce_AudioProcessor.cpp of
// JUCE 7.0.5.
bool findXmlText (const void* data, size_t numBytes, XmlText& text)
{
    if (data == nullptr || numBytes <= 8 || numBytes > maximumStateSize
        || juce::ByteOrder::littleEndianInt (data) != XmlBlockWriter::magic)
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

// Names are a few characters long: a loop of its own costs less than a call.
bool isSameText (const char* a, const char* b) noexcept
{
    for (; *a == *b; ++a, ++b)
        if (*a == 0)
            return true;

    return false;
}

// JUCE's base-64 form is the number of bytes in decimal, a dot, then six bits in each character
// from '+' to 'z', other characters skipped, as MemoryBlock::fromBase64Encoding in
// juce_core/memory/juce_MemoryBlock.cpp of JUCE 7.0.5 reads it. That reader allocates the number
// it finds before the dot without looking at what follows, so a value is only taken in that form
// when its characters fill every byte it declares: what any value can then cost is bounded by its
// own length.
bool holdsItsDeclaredSize (const char* value) noexcept
{
    const char* dot = std::strchr (value, '.');

    if (dot == nullptr || dot == value)
        return false;

    size_t numCharacters = 0;

    for (const char* c = dot + 1; *c != 0; ++c)
        numCharacters += (*c >= '+' && *c <= 'z') ? 1 : 0;

    const size_t capacity = numCharacters * 6 / 8;
    size_t declared = 0;

    for (const char* digit = value; digit != dot; ++digit)
    {
        if (*digit < '0' || *digit > '9')
            return false;

        declared = declared * 10 + (size_t) (*digit - '0');

        if (declared > capacity)
            return false;
    }

    return true;
}

const char* textOf (const juce::Identifier& name) noexcept
{
    return name.getCharPointer().getAddress();
}

// The names the product writes itself never count against maximumForeignNames, so that what the
// product adds to restored data when saving it cannot push the saved data over the limit.
bool isOwnName (const std::string& name)
{
    for (const auto* own : stateNames::ownNames)
        if (name == textOf (*own))
            return true;

    return false;
}

// Where the data comes from: a host's project, which may hold the earlier format and children that
// repeat a parameter, or a preset file, which may not.
enum class Source
{
    host,
    presetFile,
};

// Builds the tree while expat reads the text. Only the root and, for each parameter, the last
// child whose "id" names it become nodes, as restoring keeps no other child for a parameter. Every
// other element is written, as XmlBlockWriter writes elements, into the foreignContentProperty of
// the nearest node above it: a node costs allocations and a search among the properties before
// each new one, where text costs a copy. Children naming a parameter are held as their attributes
// and content until the root ends, so that those a later one replaces never become nodes.
class TreeBuilder
{
public:
    // The text is read as UTF-8 whatever its declaration says, as JUCE reads it.
    TreeBuilder (Source dataSource, const juce::StringArray& parameterIds)
        : source (dataSource),
          parser (XML_ParserCreate ("UTF-8"))
    {
        for (const auto& id : parameterIds)
            parameterChildren[id.toStdString()];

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
        rootContent.reserve (text.size);

        if (parser != nullptr && XML_Parse (parser, text.start, (int) text.size, XML_TRUE) == XML_STATUS_OK && ! refused)
            return root;

        return {};
    }

private:
    // A name met in the data, at the address expat gave it.
    struct KnownName
    {
        const char* address = nullptr;
        const juce::Identifier* identifier = nullptr;
        std::string attributeStart; // the name as a written attribute begins
    };

    struct OpenElement
    {
        bool isText = true;
        bool hasChildren = false;
    };

    // The last child so far that names one parameter, with the content below it.
    struct ParameterChild
    {
        const juce::Identifier* type = nullptr;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::string content;
        int position = -1; // among the root's children; -1 while no child names the parameter
    };

    Source source;
    XML_Parser parser;
    bool refused = false;
    bool rootClosed = false;
    juce::ValueTree root;
    std::vector<OpenElement> openElements;
    std::string rootContent;
    std::map<std::string, ParameterChild, std::less<>> parameterChildren;
    ParameterChild* openChild = nullptr;
    int numRootChildren = 0;
    std::unordered_map<std::string, juce::Identifier> identifiers;
    static constexpr int addressSlotBits = 10;
    std::vector<KnownName> namesByAddress = std::vector<KnownName> (1 << addressSlotBits);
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
    // which takes a lock and a binary search for each. Expat hands over each attribute name from
    // a table of its own, at the same address each time, so a name is first looked for by its
    // address; the text decides. Null once there are too many names.
    const KnownName* knownNameFor (const char* name)
    {
        // Names lie a few bytes apart: a multiplicative hash spreads neighbours over the slots.
        const auto slot = ((std::uint64_t) reinterpret_cast<std::uintptr_t> (name) * 0x9e3779b97f4a7c15u) >> (64 - addressSlotBits);
        auto& known = namesByAddress[(size_t) slot];

        if (known.address == name && isSameText (known.identifier->getCharPointer().getAddress(), name))
            return &known;

        const auto* identifier = identifierForText (name);

        if (identifier == nullptr)
            return nullptr;

        known.address = name;
        known.identifier = identifier;
        known.attributeStart.assign (1, ' ').append (name).append ("=\"");
        return &known;
    }

    const juce::Identifier* identifierFor (const char* name)
    {
        const auto* known = knownNameFor (name);
        return known != nullptr ? known->identifier : nullptr;
    }

    const juce::Identifier* identifierForText (const char* name)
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
        return tag.equalsIgnoreCase (stateNames::stateType.toString())
            || (source == Source::host && tag.equalsIgnoreCase (stateNames::legacyStateType));
    }

    static bool hasBinaryPrefix (const char* name) noexcept
    {
        return name[0] == binaryPrefix[0] && std::strncmp (name, binaryPrefix, std::strlen (binaryPrefix)) == 0
            && name[std::strlen (binaryPrefix)] != 0;
    }

    // An attribute named "base64:x" whose value is in JUCE's base-64 form is the binary property
    // "x"; any other value stays text, as it came.
    static bool isBinary (const char* name, const char* value, juce::MemoryBlock& bytes)
    {
        return hasBinaryPrefix (name) && holdsItsDeclaredSize (value)
            && bytes.fromBase64Encoding (juce::String::fromUTF8 (value));
    }

    // The same where the bytes are not wanted; the prefix is looked at first, as most names lack it.
    static bool isBinary (const char* name, const char* value)
    {
        if (! hasBinaryPrefix (name))
            return false;

        juce::MemoryBlock bytes;
        return isBinary (name, value, bytes);
    }

    // The name an attribute takes as a property; null once there are too many names.
    const juce::Identifier* propertyNameOf (const char* name, const char* value)
    {
        return identifierFor (isBinary (name, value) ? name + std::strlen (binaryPrefix) : name);
    }

    bool setAttribute (juce::ValueTree& element, const char* name, const char* value)
    {
        juce::MemoryBlock bytes;
        const bool binary = isBinary (name, value, bytes);
        const auto* identifier = identifierFor (binary ? name + std::strlen (binaryPrefix) : name);

        if (identifier == nullptr)
            return false;

        if (binary)
            element.setProperty (*identifier, std::move (bytes), nullptr);
        else
            element.setProperty (*identifier, juce::String::fromUTF8 (value), nullptr);

        return true;
    }

    // The text of the "id" property the attributes make, or null when they make none or a
    // binary one, which never names a parameter.
    static const char* textIdOf (const char** attributes)
    {
        const char* const idName = textOf (stateNames::id);
        const char* id = nullptr;

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            const auto* name = attribute[0];

            if (isSameText (name, idName))
                id = attribute[1];
            else if (hasBinaryPrefix (name) && isSameText (name + std::strlen (binaryPrefix), idName) && isBinary (name, attribute[1]))
                id = nullptr;
        }

        return id;
    }

    std::string& contentOfNearestNode()
    {
        return openChild != nullptr ? openChild->content : rootContent;
    }

    static void moveContent (std::string& content, juce::ValueTree& node)
    {
        if (content.empty())
            return;

        node.setProperty (foreignContentProperty, juce::String::fromUTF8 (content.data(), (int) content.size()), nullptr);
        content.clear();
    }

    bool openRoot (const char** attributes)
    {
        root = juce::ValueTree (stateNames::stateType);

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            if (! setAttribute (root, attribute[0], attribute[1]))
                return false;

        return true;
    }

    bool openParameterChild (ParameterChild& child, const juce::Identifier& type, const char** attributes)
    {
        child.type = &type;
        child.attributes.clear();
        child.content.clear();
        child.position = numRootChildren;

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            if (propertyNameOf (attribute[0], attribute[1]) == nullptr)
                return false;

            child.attributes.emplace_back (attribute[0], attribute[1]);
        }

        openChild = &child;
        return true;
    }

    bool openText (const char* name, const char** attributes)
    {
        auto& content = contentOfNearestNode();
        content.append (1, '<').append (name);

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            const auto* attributeName = attribute[0];

            if (isBinary (attributeName, attribute[1]))
            {
                if (identifierFor (attributeName + std::strlen (binaryPrefix)) == nullptr)
                    return false;

                content.append (1, ' ').append (attributeName).append ("=\"");
            }
            else if (const auto* known = knownNameFor (attributeName))
            {
                content += known->attributeStart;
            }
            else
            {
                return false;
            }

            XmlBlockWriter::appendEscaped (content, attribute[1]);
            content.append (1, '"');
        }

        return true;
    }

    // The child of the root that these attributes make a parameter's, or null.
    ParameterChild* parameterChildFor (const char** attributes)
    {
        const auto* id = textIdOf (attributes);

        if (id == nullptr)
            return nullptr;

        const auto found = parameterChildren.find (std::string_view (id));
        return found != parameterChildren.end() ? &found->second : nullptr;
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

        const auto* type = isRoot ? &stateNames::stateType : identifierFor (name);

        if (type == nullptr)
            return refuse();

        auto* parameterChild = openElements.size() == 1 ? parameterChildFor (attributes) : nullptr;

        if (parameterChild != nullptr && parameterChild->position >= 0 && source == Source::presetFile)
            return refuse();

        // Restoring keeps one child for each parameter named, so the first child naming it is
        // free of the element limit.
        if (parameterChild != nullptr && parameterChild->position < 0)
            ++numParameterChildren;

        if (++numElements - numParameterChildren > maximumXmlElements)
            return refuse();

        if (! isRoot)
        {
            auto& parent = openElements.back();

            if (parent.isText && ! parent.hasChildren)
                contentOfNearestNode() += '>';

            parent.hasChildren = true;
        }

        const bool opened = isRoot                     ? openRoot (attributes)
                          : parameterChild != nullptr ? openParameterChild (*parameterChild, *type, attributes)
                                                      : openText (name, attributes);

        if (! opened)
            return refuse();

        if (openElements.size() == 1)
            ++numRootChildren;

        openElements.push_back ({ ! isRoot && parameterChild == nullptr });
    }

    // The children naming parameters, each the last naming its parameter, in the order in which
    // they came.
    bool appendParameterChildren()
    {
        std::vector<ParameterChild*> kept;

        for (auto& [id, child] : parameterChildren)
            if (child.position >= 0)
                kept.push_back (&child);

        std::sort (kept.begin(), kept.end(), [] (auto* a, auto* b) { return a->position < b->position; });

        for (auto* child : kept)
        {
            juce::ValueTree node (*child->type);

            for (const auto& [name, value] : child->attributes)
                if (! setAttribute (node, name.c_str(), value.c_str()))
                    return false;

            moveContent (child->content, node);
            root.appendChild (node, nullptr);
        }

        return true;
    }

    // Expat still reports the end of an empty element whose start was refused.
    void closeElement (const char* name)
    {
        if (refused)
            return;

        const auto element = openElements.back();
        openElements.pop_back();

        if (element.isText)
        {
            auto& content = contentOfNearestNode();

            if (element.hasChildren)
                content.append ("</").append (name) += '>';
            else
                content += "/>";
        }
        else if (! openElements.empty())
        {
            openChild = nullptr;
        }
        else
        {
            rootClosed = true;

            if (! appendParameterChildren())
                return refuse();

            moveContent (rootContent, root);
        }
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

    static void XMLCALL endElement (void* builder, const XML_Char* name)
    {
        auto& self = *static_cast<TreeBuilder*> (builder);

        try
        {
            self.closeElement (name);
        }
        catch (...)
        {
            self.refuse();
        }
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

juce::ValueTree readState (const void* data, size_t numBytes, Source source, const juce::StringArray& parameterIds)
{
    XmlText text;

    if (! findXmlText (data, numBytes, text))
        return {};

    auto state = TreeBuilder (source, parameterIds).build (text);

    if (! state.isValid() || (int) state.getProperty (stateNames::schemaVersion, stateNames::currentSchemaVersion)
                                 != stateNames::currentSchemaVersion)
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
        const auto counted = counts.find (child.getProperty (stateNames::id).toString());

        if (counted == counts.end())
            continue;

        if (! child.hasProperty (stateNames::value) || ! std::isfinite ((double) child.getProperty (stateNames::value)))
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
    return readState (data, numBytes, Source::host, parameterIds);
}

juce::ValueTree readPresetState (const void* data, size_t numBytes, const juce::StringArray& parameterIds)
{
    auto state = readState (data, numBytes, Source::presetFile, parameterIds);

    if (! state.isValid() || ! namesEachParameterOnce (state, parameterIds))
        return {};

    return state;
}

juce::StringArray parameterIdsOf (juce::AudioProcessor& processor)
{
    juce::StringArray ids;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);

    return ids;
}
