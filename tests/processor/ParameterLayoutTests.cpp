/*
 * Pins the parameter layout a host sees: count and order, names, labels, ranges, skews, defaults,
 * value text, choice texts, which Settings field each parameter fills, agreement between host
 * defaults and sanitiseSettings fallbacks, and the processor's identity, latency and editor. The
 * expected values sit in a table written here, so any change to the processor's own specs shows up
 * as a failure. Each test gets a fresh processor from ProcessorTest, whose helpers look parameters
 * up in apvts by id and convert between plain and normalised values.
 */
#include "ProcessorTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
// One expected continuous parameter; field is a pointer to member, so a test reads the matching
// member of any record with settings.*field.
struct ExpectedFloatParameter
{
    const char* id;
    const char* name;
    const char* label;
    // A skew below 1 gives the lower part of the range more of the control's travel; 1 is linear.
    float min, max, defaultValue, skew;
    // Text shown for the default value, with two decimals and no unit.
    const char* defaultText;
    float Settings::*field;
};

// What a host is shown, written out independently of the processor's own table.
const ExpectedFloatParameter expectedFloats[] = {
    { "depth",      "Depth",               "",   0.0f,   1.0f,     0.3f,    1.0f,  "0.30",    &Settings::depth },
    { "room",       "Room width",          "m",  4.0f,   30.0f,    10.0f,   1.0f,  "10.00",   &Settings::room },
    { "pan",        "Position L / R",      "",   -1.0f,  1.0f,     0.0f,    1.0f,  "0.00",    &Settings::pan },
    { "spread",     "Source spread",       "",   0.0f,   1.0f,     0.55f,   1.0f,  "0.55",    &Settings::spread },
    { "absorption", "Wall absorption",     "",   0.0f,   1.0f,     0.45f,   1.0f,  "0.45",    &Settings::absorption },
    { "early",      "Early reflections",   "",   0.0f,   2.0f,     0.85f,   1.0f,  "0.85",    &Settings::early },
    { "tail",       "Late field",          "",   0.0f,   1.5f,     0.22f,   1.0f,  "0.22",    &Settings::tail },
    { "decay",      "Decay T60 (LF)",      "s",  0.15f,  6.0f,     1.2f,    0.45f, "1.20",    &Settings::decay },
    { "damping",    "Tail damping",        "Hz", 800.0f, 18000.0f, 6500.0f, 0.5f,  "6500.00", &Settings::damping },
    { "lowcut",     "Wet low cut",         "Hz", 20.0f,  600.0f,   90.0f,   0.5f,  "90.00",   &Settings::lowcut },
    { "width",      "Wet width",           "",   0.0f,   1.6f,     1.0f,    1.0f,  "1.00",    &Settings::width },
    { "lowfocus",   "Bass focus",          "Hz", 40.0f,  500.0f,   180.0f,  0.65f, "180.00",  &Settings::lowfocus },
    { "air",        "Air perspective",     "",   0.0f,   1.0f,     0.4f,    1.0f,  "0.40",    &Settings::air },
    { "protect",    "Transient protect",   "",   0.0f,   1.0f,     0.35f,   1.0f,  "0.35",    &Settings::protect },
    { "motion",     "Field motion",        "",   0.0f,   1.0f,     0.15f,   1.0f,  "0.15",    &Settings::motion },
    { "levellock",  "Energy compensation", "",   0.0f,   1.0f,     1.0f,    1.0f,  "1.00",    &Settings::levellock },
    { "mix",        "Placement amount",    "",   0.0f,   1.0f,     1.0f,    1.0f,  "1.00",    &Settings::mix },
    { "output",     "Output",              "dB", -24.0f, 12.0f,    -3.0f,   1.0f,  "-3.00",   &Settings::output },
};

juce::String idOf (juce::AudioProcessorParameter* p)
{
    // A parameter that is not an AudioProcessorParameterWithID yields an empty id, which fails the
    // comparisons instead of crashing.
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
    return withId != nullptr ? withId->paramID : juce::String();
}
} // namespace

using ParameterLayoutTest = ProcessorTest;

TEST_F (ParameterLayoutTest, HostSeesTwentyOneParametersInLayoutOrder)
{
    const auto& params = processor->getParameters();
    // ASSERT keeps the later reads of params[18] to params[20] from running on a shorter list.
    ASSERT_EQ (params.size(), 21);

    // The first 18 host parameters are the continuous ones, in the order of expectedFloats; the
    // three discrete ones follow.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (idOf (params[i]), expectedFloats[i].id) << "index " << i;

    EXPECT_EQ (idOf (params[18]), "routing");
    EXPECT_EQ (idOf (params[19]), "listen");
    EXPECT_EQ (idOf (params[20]), "bypass");

    for (auto* p : params)
    {
        // Every parameter, continuous or discrete, must have version hint 1, be automatable and be
        // a generic parameter.
        EXPECT_EQ (p->getVersionHint(), 1) << idOf (p);
        EXPECT_TRUE (p->isAutomatable()) << idOf (p);
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter) << idOf (p);
    }
}

TEST_F (ParameterLayoutTest, ContinuousParametersShowNameLabelRangeAndDefault)
{
    for (const auto& expected : expectedFloats)
    {
        SCOPED_TRACE (expected.id);
        auto& p = parameter (expected.id);
        const auto& range = p.getNormalisableRange();

        EXPECT_EQ (p.getName (1024), expected.name);
        EXPECT_EQ (p.getLabel(), expected.label);
        // Exact equality: the bounds and skew must be the very floats from the table.
        EXPECT_EQ (range.start, expected.min);
        EXPECT_EQ (range.end, expected.max);
        EXPECT_EQ (range.skew, expected.skew);
        // Interval 0 means no snapping to steps.
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is checked twice: the normalised default mapped back to plain, and the live
        // raw value of a fresh processor.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (plainValue (expected.id), expected.defaultValue);
        // Exact string, so both the two decimals and the missing unit are enforced.
        EXPECT_EQ (p.getCurrentValueAsText(), expected.defaultText);
    }
}

TEST_F (ParameterLayoutTest, ValueTextHasTwoDecimalsAndNoUnit)
{
    struct Case { const char* id; float plain; const char* text; };
    // 0.127 must show 0.13 and 0.123 must show 0.12, so the text rounds rather than truncates;
    // both ends of the output range are covered.
    const Case cases[] = {
        { "output", -24.0f, "-24.00" },
        { "output", 12.0f, "12.00" },
        { "damping", 18000.0f, "18000.00" },
        { "depth", 0.127f, "0.13" },
        { "depth", 0.123f, "0.12" },
        { "pan", -0.5f, "-0.50" },
        { "decay", 0.15f, "0.15" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        // Goes through the normalised value first, as a host does, so the text comes from the
        // round trip through the range.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 2), c.text) << c.id << " " << c.plain;
    }
}

TEST_F (ParameterLayoutTest, SkewGivesTheLowerRangeMoreTravel)
{
    // With skew 0.5, normalised 0.5 maps to 800 + 17200 * 0.5^(1/0.5) = 800 + 17200 * 0.25 = 5100
    // Hz.
    EXPECT_NEAR (parameter ("damping").convertFrom0to1 (0.5f), 5100.0f, 0.01f);
    // Same skew for lowcut: 20 + 580 * 0.25 = 165 Hz.
    EXPECT_NEAR (parameter ("lowcut").convertFrom0to1 (0.5f), 20.0f + 580.0f * 0.25f, 0.01f);
    // Skew 0.45: 0.5^(1/0.45) is about 0.214, so the midpoint is about 0.15 + 5.85 * 0.214 = 1.40
    // s.
    EXPECT_NEAR (parameter ("decay").convertFrom0to1 (0.5f),
                 0.15f + 5.85f * std::pow (0.5f, 1.0f / 0.45f), 1.0e-4f);
    // Room is linear: 4 + 26 * 0.5 = 17 m.
    EXPECT_NEAR (parameter ("room").convertFrom0to1 (0.5f), 17.0f, 1.0e-4f);
}

TEST_F (ParameterLayoutTest, DiscreteParametersUseJuceTexts)
{
    auto& routing = parameter ("routing");
    auto& listen = parameter ("listen");
    auto& bypass = parameter ("bypass");

    EXPECT_EQ (routing.getName (1024), "Routing");
    EXPECT_EQ (listen.getName (1024), "Listen");
    EXPECT_EQ (bypass.getName (1024), "Bypass");

    // None of the discrete parameters has a unit, and each defaults to normalised 0, which is
    // Insert, Full scene and Off.
    for (auto* p : { &routing, &listen, &bypass })
    {
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->getDefaultValue(), 0.0f);
    }

    // Choice texts must match in count and order: two for routing, four for listen.
    EXPECT_EQ (routing.getAllValueStrings(), juce::StringArray ({ "Insert", "Send (wet only)" }));
    EXPECT_EQ (listen.getAllValueStrings(),
               juce::StringArray ({ "Full scene", "Direct", "Early reflections", "Late field" }));
    EXPECT_EQ (routing.getCurrentValueAsText(), "Insert");
    EXPECT_EQ (listen.getCurrentValueAsText(), "Full scene");
    // Bypass uses JUCE's boolean texts for normalised 0 and 1.
    EXPECT_EQ (bypass.getText (0.0f, 16), "Off");
    EXPECT_EQ (bypass.getText (1.0f, 16), "On");
    EXPECT_TRUE (bypass.isBoolean());
}

TEST_F (ParameterLayoutTest, EachRowFillsTheSettingsFieldOfItsName)
{
    // A distinct in-range value per parameter: a row pointing at the wrong field shows up as a
    // value in the wrong place.
    for (const auto& expected : expectedFloats)
        setPlainValue (expected.id, expected.min + (expected.max - expected.min) * 0.25f);

    // buildSettings must carry each plain value into the field the row's member pointer names.
    const Settings settings = processor->buildSettings();

    for (const auto& expected : expectedFloats)
        EXPECT_NEAR (settings.*expected.field, plainValue (expected.id), 1.0e-6f * std::abs (expected.max))
            << expected.id;
}

TEST_F (ParameterLayoutTest, DefaultsAgreeWithTheEngineFallbacks)
{
    // sanitiseSettings replaces a non-finite field by the engine's own default; the host default
    // must be the same number or a damaged record would restore differently from a fresh one.
    for (const auto& expected : expectedFloats)
    {
        Settings broken;
        // Only one field is NaN per pass, so the check sees that field's fallback alone.
        broken.*expected.field = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ (sanitiseSettings (broken).*expected.field, expected.defaultValue) << expected.id;
        // A default-constructed Settings must hold the same number as the host default.
        EXPECT_EQ (Settings().*expected.field, expected.defaultValue) << expected.id;
    }
}

TEST_F (ParameterLayoutTest, ProcessorIdentity)
{
    EXPECT_EQ (processor->getName(), "Nivola");
    // Tail length is 9 s here and still 9 s after prepareToPlay.
    EXPECT_EQ (processor->getTailLengthSeconds(), 9.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor->hasEditor());
    // The host's bypass parameter must be the very object apvts holds under "bypass".
    EXPECT_EQ (processor->getBypassParameter(), processor->apvts.getParameter ("bypass"));
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor->getMainBusNumOutputChannels(), 2);
}

TEST_F (ParameterLayoutTest, EveryPrepareReportsZeroLatency)
{
    // A non-zero latency is set first, so the check fails if prepareToPlay leaves the earlier
    // value in place.
    processor->setLatencySamples (64);
    processor->prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_EQ (processor->getTailLengthSeconds(), 9.0);
}

TEST_F (ParameterLayoutTest, EditorCanBeCreatedAndDeleted)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (editor, nullptr);
    // The processor is told before the editor is destroyed, in the order a host uses.
    processor->editorBeingDeleted (editor.get());
    editor.reset();
}
