#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// Derives damaged or hostile state blocks from valid ones. Each family aims at one layer of the
// reader: the raw bytes, the block's header, the XML text, the XML tree and the values in it.
// Everything is driven by a seeded generator of its own, so a run is reproducible from its seed.
class StateMutator
{
public:
    enum class Family
    {
        bitFlips,
        byteEdits,
        truncation,
        lengthField,
        xmlValues,
        xmlStructure,
        xmlText,
        randomBytes,
        oversized,
        atLimits,
    };

    using Bytes = std::vector<std::uint8_t>;

    explicit StateMutator (std::uint64_t seed) : state (seed) {}

    // A new block from the seed block; description says what was done, for failure messages.
    Bytes mutate (const Bytes& seedBlock, Family family, std::string& description);

    static const char* nameOf (Family family);

private:
    std::uint64_t state;

    std::uint64_t next() noexcept;
    int below (int n) noexcept;
    bool chance (int percent) noexcept { return below (100) < percent; }

    template <typename Item, size_t N>
    const Item& pick (const Item (&items)[N]) noexcept { return items[(size_t) below ((int) N)]; }

    std::string randomName();
    std::string randomNumberText();
    std::string hostileValueText();

    Bytes flipBits (Bytes block, std::string& description);
    Bytes editBytes (Bytes block, std::string& description);
    Bytes truncate (Bytes block, std::string& description);
    Bytes editLengthField (Bytes block, std::string& description);
    Bytes editValues (const Bytes& block, std::string& description);
    Bytes editStructure (const Bytes& block, std::string& description);
    Bytes editText (const Bytes& block, std::string& description);
    Bytes randomBlock (std::string& description);
    Bytes inflate (const Bytes& block, std::string& description);
    std::string growingPiece (int kind);
    Bytes reachLimits (const Bytes& block, std::string& description);
    void dropAndRepeatParameters (std::string& text, std::string& description);
};

// JUCE's binary XML block around any text, with a correct length field: the text need not be
// well-formed, so that the parser and not the wrapper is what meets it.
StateMutator::Bytes wrapXmlText (const std::string& text);
