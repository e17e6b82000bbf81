/*
 * Checks the factory preset table from makeFactoryPresets: numbered unique names, contiguous
 * category blocks, sentence-shaped descriptions, legal values with fixed fields, where routing and
 * pan differ from the rest, and a sample of rows compared field by field. Each test builds a fresh
 * table. Settings are compared through sameSettings, which walks parameterSpecs with settingsField
 * for the continuous values and then compares the three discrete fields. Indices are zero-based
 * while names start at 01, so row i carries number i + 1.
 */
#include "FactoryPresets.h"
#include "ParameterSpecs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace
{
// Exact equality over every continuous field listed in parameterSpecs plus routing, bypass and
// listen; a member outside those is not compared.
bool sameSettings (const Settings& a, const Settings& b)
{
    for (const auto& spec : parameterSpecs)
        if (settingsField (a, spec) != settingsField (b, spec))
            return false;

    return a.routing == b.routing && a.bypass == b.bypass && a.listen == b.listen;
}
} // namespace

TEST (FactoryPresets, NamesAreNumberedInTableOrder)
{
    const auto presets = makeFactoryPresets();
    std::set<std::string> titles;

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const std::string name = presets[i].name;
        // Leading zero only below ten: i = 8 gives "09 - ", i = 9 gives "10 - ".
        const std::string prefix = (i < 9 ? "0" : "") + std::to_string (i + 1) + " - ";
        // rfind with start position 0 can only match at the front, so this is a starts-with test.
        EXPECT_EQ (name.rfind (prefix, 0), 0u) << name;
        // Requires a non-empty title after the prefix.
        EXPECT_GT (name.size(), prefix.size()) << name;
        titles.insert (name.substr (prefix.size()));
    }

    // The set drops repeats, so any duplicate title makes its size smaller than the preset count.
    EXPECT_EQ (titles.size(), presets.size()) << "titles must be unique";
}

TEST (FactoryPresets, SevenContiguousCategoriesInOrder)
{
    struct Range { const char* category; size_t first, last; };
    // Inclusive ranges that meet without gaps from 0 through 49, so the table must hold at least
    // 50 rows.
    const Range ranges[] = {
        { "Essentials", 0, 6 },
        { "Vocals", 7, 14 },
        { "Drums & Percussion", 15, 22 },
        { "Guitars & Keys", 23, 30 },
        { "Ensemble & Stage", 31, 36 },
        { "Post & Perspective", 37, 42 },
        { "Aux Returns", 43, 49 },
    };

    const auto presets = makeFactoryPresets();

    for (const auto& r : ranges)
        for (size_t i = r.first; i <= r.last; ++i)
            EXPECT_STREQ (presets[i].category, r.category) << presets[i].name;
}

TEST (FactoryPresets, DescriptionsAreSentences)
{
    for (const auto& preset : makeFactoryPresets())
    {
        const std::string text = preset.description;
        // ASSERT ends this iteration's checks at an empty description, before back() and front()
        // touch an empty string.
        ASSERT_FALSE (text.empty()) << preset.name;
        EXPECT_EQ (text.back(), '.') << preset.name;
        // The cast keeps bytes above 127 from reaching std::isupper as negative values, which it
        // does not accept.
        EXPECT_TRUE (std::isupper ((unsigned char) text.front())) << preset.name;
    }
}

TEST (FactoryPresets, ValuesAreLegalAndLeaveTheFixedFieldsAlone)
{
    for (const auto& preset : makeFactoryPresets())
    {
        SCOPED_TRACE (preset.name);
        const Settings& s = preset.settings;

        // sanitiseSettings changes nothing in a record whose every value is inside its range.
        EXPECT_TRUE (sameSettings (sanitiseSettings (s), s));
        // Presets never switch bypass or listen on, and hold levellock at exactly 1 and output at
        // exactly -3 dB.
        EXPECT_FALSE (s.bypass);
        EXPECT_EQ (s.listen, 0);
        EXPECT_EQ (s.levellock, 1.0f);
        EXPECT_EQ (s.output, -3.0f);
    }
}

TEST (FactoryPresets, SendRoutingOnlyForTheChamberSendAndTheAuxReturns)
{
    const auto presets = makeFactoryPresets();

    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].settings.routing, i == 5 || i >= 43) << presets[i].name;
}

TEST (FactoryPresets, OnlyThePercussionSideRoomMovesThePan)
{
    const auto presets = makeFactoryPresets();

    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].settings.pan, i == 20 ? 0.22f : 0.0f) << presets[i].name;
}

TEST (FactoryPresets, ThePlacementIsTheDefaults)
{
    // Row 0 must equal a default-constructed Settings in every compared field.
    EXPECT_TRUE (sameSettings (makeFactoryPresets()[0].settings, Settings()));
}

TEST (FactoryPresets, SampleRowsHoldTheirValues)
{
    // A few rows spread over the table, each checked field by field, so that a row shifted or
    // merged with its neighbour is caught.
    const auto presets = makeFactoryPresets();

    // Starts from default Settings and sets only what the row changes, so every field left unset
    // must keep its default in the preset.
    Settings lead;
    lead.depth = 0.08f;
    lead.room = 5.5f;
    lead.absorption = 0.72f;
    lead.early = 0.45f;
    lead.tail = 0.04f;
    lead.decay = 0.45f;
    lead.lowcut = 160.0f;
    lead.lowfocus = 250.0f;
    lead.air = 0.15f;
    lead.protect = 0.8f;
    EXPECT_STREQ (presets[7].name, "08 - Lead Vocal Front");
    EXPECT_TRUE (sameSettings (presets[7].settings, lead));

    Settings glue;
    glue.depth = 0.22f;
    glue.room = 7.0f;
    glue.early = 0.6f;
    glue.tail = 0.12f;
    glue.decay = 0.65f;
    glue.lowcut = 200.0f;
    glue.lowfocus = 320.0f;
    glue.protect = 0.88f;
    glue.mix = 0.45f;
    EXPECT_STREQ (presets[21].name, "22 - Drum Bus Glue");
    EXPECT_TRUE (sameSettings (presets[21].settings, glue));

    Settings pad;
    pad.depth = 0.8f;
    pad.room = 22.0f;
    pad.spread = 0.9f;
    pad.early = 0.7f;
    pad.tail = 0.6f;
    pad.decay = 3.6f;
    pad.damping = 3700.0f;
    pad.lowcut = 200.0f;
    pad.width = 1.3f;
    pad.air = 0.8f;
    pad.protect = 0.1f;
    pad.motion = 0.5f;
    EXPECT_STREQ (presets[30].name, "31 - Synth Pad Horizon");
    EXPECT_TRUE (sameSettings (presets[30].settings, pad));

    Settings compare;
    compare.depth = 0.5f;
    compare.early = 1.0f;
    compare.tail = 0.0f;
    compare.lowcut = 120.0f;
    compare.air = 0.35f;
    compare.protect = 0.5f;
    compare.mix = 0.5f;
    EXPECT_STREQ (presets[42].name, "43 - Early Placement Compare");
    EXPECT_TRUE (sameSettings (presets[42].settings, compare));

    Settings tailOnly;
    tailOnly.depth = 0.4f;
    tailOnly.room = 18.0f;
    tailOnly.early = 0.0f;
    tailOnly.tail = 0.85f;
    tailOnly.decay = 2.4f;
    tailOnly.damping = 5200.0f;
    tailOnly.lowcut = 190.0f;
    tailOnly.protect = 0.4f;
    tailOnly.motion = 0.25f;
    tailOnly.routing = true;
    EXPECT_STREQ (presets[49].name, "50 - Tail Only Return");
    EXPECT_TRUE (sameSettings (presets[49].settings, tailOnly));
    // The last row's description is compared word for word as well.
    EXPECT_STREQ (presets[49].description,
                  "Wet-only diffuse tail with early level at zero; combine with separate placement inserts.");
}
