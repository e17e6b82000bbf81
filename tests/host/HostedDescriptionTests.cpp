/*
 * Checks what a host learns about the plug-in, first from the scanned description and then from a
 * live instance: format, names, version, category, channel counts and the class-ID hash that
 * sessions refer to; then the tail and latency at several sample rates, the order of the host's
 * parameters, their display texts and the bypass parameter. The first test reads the shared scan
 * from PluginHost, while the rest get a fresh instance per test from HostedPluginTest.
 */
#include "HostedPluginTest.h"

#include <cstdint>

namespace
{
// JUCE's host identifies a VST3 class by a hash of its class ID's four 32-bit words; sessions
// refer to the plug-in by it, so it must not drift. Mirrors getHashForRange in
// juce_audio_processors/format_types/juce_VST3PluginFormat.cpp over getNormalisedTUID in
// juce_VST3Common.h beside it, of JUCE 7.0.5.
int hashOfClassId (std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    // Each word is folded in order as hash * 31 + word, in unsigned arithmetic so overflow wraps;
    // words 1, 2, 3, 4 give ((1 * 31 + 2) * 31 + 3) * 31 + 4 = 31810.
    std::uint32_t hash = 0;

    for (auto word : { a, b, c, d })
        hash = hash * 31u + word;

    // The wrapped 32-bit value is returned with the same bits as an int, so a hash with its top
    // bit set compares as a negative uniqueId.
    return (int) hash;
}

std::uint32_t fourCharCode (const char (&code)[5])
{
    // Packs the four characters big-endian, first character in the top byte, so "ABCD" gives
    // 0x41424344; casting through unsigned char keeps a character above 127 from sign-extending
    // into the higher bytes.
    return ((std::uint32_t) (unsigned char) code[0] << 24) | ((std::uint32_t) (unsigned char) code[1] << 16)
         | ((std::uint32_t) (unsigned char) code[2] << 8) | (std::uint32_t) (unsigned char) code[3];
}
} // namespace

TEST (HostedDescription, BundleHoldsOneEffectDescribedAsTheProduct)
{
    const auto& descriptions = PluginHost::get().descriptions();
    // Stops before dereferencing the first entry, and prints the bundle's path so that a wrong or
    // stale bundle shows in the failure.
    ASSERT_EQ (descriptions.size(), 1) << PluginHost::bundle().getFullPathName();

    const auto& d = *descriptions.getFirst();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "Nivola");
    EXPECT_EQ (d.manufacturerName, "DROVASK AUDIO");
    EXPECT_EQ (d.version, "1.1.2");
    EXPECT_EQ (d.category, "Fx|Reverb|Spatial");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    // Any change to the two fixed words or the two four-character codes changes the ID under which
    // saved sessions look the plug-in up.
    EXPECT_EQ (d.uniqueId, hashOfClassId (0xABCDEF01u, 0x9182FAEBu, fourCharCode ("Hwtb"), fourCharCode ("Jyvo")));
}

TEST_F (HostedPluginTest, InstanceReportsNameTailLatencyAndNoMidi)
{
    EXPECT_EQ (plugin->getName(), "Nivola");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    // Tail and latency are read after each prepareToPlay, so a value that depends on the rate
    // would show, and releasing between rates gives each prepare a released instance.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        plugin->prepareToPlay (rate, 256);
        EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 9.0) << rate;
        EXPECT_EQ (plugin->getLatencySamples(), 0) << rate;
        plugin->releaseResources();
    }
}

TEST_F (HostedPluginTest, HostSeesTheParametersInLayoutOrderThenTheProgramParameter)
{
    const auto& parameters = plugin->getParameters();
    // The 21 product parameters plus the program parameter at the end.
    ASSERT_EQ (parameters.size(), 22);

    for (int i = 0; i < 21; ++i)
    {
        // Only a HostedAudioProcessorParameter exposes getParameterID, so each of the first 21
        // must be one and must carry the ID hostIdFor gives for its product ID.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), hostIdFor (parameterIds[i])) << "index " << i << ": " << parameterIds[i];
    }

    // The program parameter is identified only by its name.
    EXPECT_EQ (parameters[21]->getName (100), "Program");
}

TEST_F (HostedPluginTest, ParametersShowNameLabelAndTexts)
{
    struct Row
    {
        const char* id;
        const char* name;
        const char* label;
        const char* atDefault;
        const char* atMinimum;
        float probe;
        const char* atProbe;
        const char* atMaximum;
    };

    // The middle of the control travel shows the skew: 0.5 of a skewed range lies far below the
    // arithmetic middle. Discrete parameters are probed away from the boundaries between steps.
    const Row rows[] = {
        { "depth",     "Depth",               "",   "0.30",       "0.00",       0.5f,  "0.50",    "1.00" },
        { "room",      "Room width",          "m",  "10.00",      "4.00",       0.5f,  "17.00",   "30.00" },
        { "pan",       "Position L / R",      "",   "0.00",       "-1.00",      0.5f,  "0.00",    "1.00" },
        { "decay",     "Decay T60 (LF)",      "s",  "1.20",       "0.15",       0.5f,  "1.40",    "6.00" },
        { "damping",   "Tail damping",        "Hz", "6500.00",    "800.00",     0.5f,  "5100.00", "18000.00" },
        { "lowcut",    "Wet low cut",         "Hz", "90.00",      "20.00",      0.5f,  "165.00",  "600.00" },
        { "lowfocus",  "Bass focus",          "Hz", "180.00",     "40.00",      0.5f,  "198.36",  "500.00" },
        { "width",     "Wet width",           "",   "1.00",       "0.00",       0.5f,  "0.80",    "1.60" },
        { "levellock", "Energy compensation", "",   "1.00",       "0.00",       0.5f,  "0.50",    "1.00" },
        { "output",    "Output",              "dB", "-3.00",      "-24.00",     0.5f,  "-6.00",   "12.00" },
        { "routing",   "Routing",             "",   "Insert",     "Insert",     0.8f,  "Send (wet only)", "Send (wet only)" },
        { "listen",    "Listen",              "",   "Full scene", "Full scene", 0.4f,  "Direct",  "Late field" },
        { "bypass",    "Bypass",              "",   "Off",        "Off",        0.8f,  "On",      "On" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& p = parameter (row.id);
        EXPECT_EQ (p.getName (100), row.name);
        EXPECT_EQ (p.getLabel(), row.label);
        EXPECT_EQ (p.getCurrentValueAsText(), row.atDefault);
        // The default text is checked both from the current value and from getDefaultValue, so a
        // fresh instance must sit at its default.
        EXPECT_EQ (p.getText (p.getDefaultValue(), 100), row.atDefault);
        EXPECT_EQ (p.getText (0.0f, 100), row.atMinimum);
        // For room (4 to 30 m), 0.5 shows 17.00, the arithmetic middle, whereas for decay (0.15 to
        // 6 s) 0.5 shows 1.40, far below 3.075.
        EXPECT_EQ (p.getText (row.probe, 100), row.atProbe);
        EXPECT_EQ (p.getText (1.0f, 100), row.atMaximum);
    }
}

TEST_F (HostedPluginTest, BypassParameterIsTheProductsOwn)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The host's bypass parameter must be the very object reached by the "bypass" ID.
    EXPECT_EQ (bypass, &parameter ("bypass"));
    EXPECT_EQ (bypass->getName (100), "Bypass");
}
