#include "EngineTestSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace enginetest;

namespace
{
// The script with resets added at the given positions; the settings in force stay as they are.
Script withResets (Script script, std::initializer_list<std::size_t> positions)
{
    for (const auto position : positions)
    {
        Settings inForce;
        for (const auto& event : script)
            if (event.position <= position)
                inForce = event.settings;

        const auto after = std::upper_bound (script.begin(), script.end(), position,
                                             [] (std::size_t p, const ScriptEvent& e) { return p < e.position; });
        script.insert (after, { position, inForce, true });
    }
    return script;
}

std::unique_ptr<ReverbEngine> preparedEngine (double rate)
{
    auto engine = std::make_unique<ReverbEngine>();
    engine->prepare (rate, Settings {});
    return engine;
}

// A few seconds of programme with bad samples, busy automation (crossfades that overlap block
// boundaries and each other) and two resets.
struct Material
{
    StereoSignal input;
    Script script;
};

Material makeMaterial (double rate, double seconds, uint32_t seed, double interval)
{
    const auto n = static_cast<std::size_t> (rate * seconds);
    Material m { makeProgramme (n, rate, seed), {} };
    sprinkleBadSamples (m.input, seed + 1);
    m.script = withResets (makeAutomation (n, rate, seed + 2, interval), { n / 3, (2 * n) / 3 + 17 });
    return m;
}

const double propertySeconds = renderScale < 1.0 ? 0.6 : 1.5;
} // namespace

TEST (WholeEngine, BlockSizesDoNotChangeTheOutput)
{
    const double rate = 48000.0;
    const auto m = makeMaterial (rate, propertySeconds, 101, 0.1);

    auto engine = preparedEngine (rate);
    const auto expected = render (*engine, m.input, m.script, fixedBlocks (4096));
    EXPECT_GT (peak (expected.left), 0.05f);

    const struct
    {
        const char* name;
        BlockSizes sizes;
    } splits[] = { { "1", fixedBlocks (1) },   { "7", fixedBlocks (7) },   { "31", fixedBlocks (31) },
                   { "33", fixedBlocks (33) }, { "64", fixedBlocks (64) }, { "random up to 40", randomBlocks (102, 40) },
                   { "random up to 4096", randomBlocks (103, 4096) } };

    for (const auto& split : splits)
    {
        engine = preparedEngine (rate);
        EXPECT_TRUE (bitIdentical (render (*engine, m.input, m.script, split.sizes), expected)) << "blocks of " << split.name;
    }
}

TEST (WholeEngine, MonoCallEqualsStereoCallWithIdenticalChannels)
{
    const double rate = 44100.0;
    auto m = makeMaterial (rate, propertySeconds, 201, 0.15);
    m.input.right = m.input.left;

    auto stereo = preparedEngine (rate);
    auto mono = preparedEngine (rate);
    EXPECT_TRUE (bitIdentical (render (*mono, m.input, m.script, randomBlocks (202, 700), Buffers::mono),
                               render (*stereo, m.input, m.script, randomBlocks (203, 700), Buffers::separate)));
}

TEST (WholeEngine, InPlaceEqualsSeparateBuffers)
{
    const double rate = 48000.0;
    const auto m = makeMaterial (rate, propertySeconds, 301, 0.15);

    const struct
    {
        Buffers inPlace, separate;
        const char* name;
    } cases[] = { { Buffers::inPlace, Buffers::separate, "stereo" }, { Buffers::monoInPlace, Buffers::mono, "mono" } };

    for (const auto& c : cases)
    {
        auto a = preparedEngine (rate);
        auto b = preparedEngine (rate);
        EXPECT_TRUE (bitIdentical (render (*a, m.input, m.script, randomBlocks (302, 500), c.inPlace),
                                   render (*b, m.input, m.script, randomBlocks (302, 500), c.separate)))
            << c.name;
    }
}

TEST (WholeEngine, EverySupportedRateRunsFinite)
{
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                               176400.0, 192000.0, 352800.0, 384000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const auto m = makeMaterial (rate, 0.3, 401, 0.05);
        auto engine = preparedEngine (rate);
        const auto out = render (*engine, m.input, m.script, randomBlocks (402, 1024));

        EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
        EXPECT_TRUE (engineStateFinite (*engine));
        EXPECT_GT (peak (out.left) + peak (out.right), 0.05f);
        EXPECT_LT (peak (out.left) + peak (out.right), 100.0f);
    }
}

TEST (WholeEngine, MatchesThePerSampleReference)
{
    const struct
    {
        double rate, seconds;
    } cases[] = { { 44100.0, 10.0 }, { 48000.0, 10.0 }, { 8000.0, 4.0 }, { 22050.0, 4.0 }, { 96000.0, 4.0 }, { 192000.0, 2.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        const auto m = makeMaterial (c.rate, c.seconds * renderScale, 501, 0.25);

        auto engine = preparedEngine (c.rate);
        auto expected = std::make_unique<reference::ReferenceEngine>();
        expected->prepare (c.rate, Settings {});

        const auto out = render (*engine, m.input, m.script, randomBlocks (502, 2048));
        const auto ref = render (*expected, m.input, m.script, fixedBlocks (512));

        EXPECT_GT (peak (ref.left), 0.05f);
        EXPECT_LT (maxAbsDifference (out.left, ref.left), 1.0e-5f);
        EXPECT_LT (maxAbsDifference (out.right, ref.right), 1.0e-5f);

        EXPECT_EQ (engine->activeBank, expected->activeBank);
        EXPECT_EQ (engine->crossfadeRemaining, expected->crossfadeRemaining);
        EXPECT_EQ (engine->coefficientCounter, expected->coefficientCounter);
        for (int r = 0; r < ReverbEngine::numRamps; ++r)
            EXPECT_TRUE (sameBits (engine->ramps[r].current, expected->ramps[r].current)) << "ramp " << r;
        for (int b = 0; b < 2; ++b)
            EXPECT_TRUE (settingsEqual (engine->banks[b].params, expected->banks[b].params)) << "bank " << b;
    }
}
