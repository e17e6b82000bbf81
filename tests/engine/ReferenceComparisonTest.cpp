/*
 * Runs the whole reverb engine on programme material with bad samples, busy automation and resets.
 * The tests check that the output depends on neither block size, mono nor in-place buffers, stays
 * finite at every listed rate, and tracks a per-sample reference within 1e-6 on each
 * instruction-set path. After rendering, the engine's crossfade, ramp and bank state must also
 * match the reference's. makeMaterial builds the shared input and script. makeRoomWalk builds
 * bursts and silences under fast room moves, and statesFlushed is checked during that render. Each
 * render starts from a freshly prepared engine, because bit-identical comparisons need identical
 * starting state.
 */
#include "EngineTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace enginetest;

namespace
{
// The script with resets added at the given positions; the settings in force stay as they are.
Script withResets (Script script, std::initializer_list<std::size_t> positions)
{
    // Needs the script sorted by position. Each reset carries the settings of the last event at or
    // before its position, or default Settings if none comes before it.
    for (const auto position : positions)
    {
        Settings inForce;
        for (const auto& event : script)
            if (event.position <= position)
                inForce = event.settings;

        // upper_bound puts the reset after every event at the same position, so a change scheduled
        // there comes first in the script.
        const auto after = std::upper_bound (script.begin(), script.end(), position,
                                             [] (std::size_t p, const ScriptEvent& e) { return p < e.position; });
        script.insert (after, { position, inForce, true });
    }
    return script;
}

std::unique_ptr<ReverbEngine> preparedEngine (double rate, SimdPath path = fastestSimdPath())
{
    auto engine = std::make_unique<ReverbEngine>();
    engine->prepare (rate, Settings {}, path);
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
    // Programme, bad samples and automation draw on seeds seed, seed + 1 and seed + 2.
    Material m { makeProgramme (n, rate, seed), {} };
    sprinkleBadSamples (m.input, seed + 1);
    // The resets land at one third of the length and 17 samples past two thirds.
    m.script = withResets (makeAutomation (n, rate, seed + 2, interval), { n / 3, (2 * n) / 3 + 17 });
    return m;
}

// Loud bursts, each followed by a silence long enough for the whole scene to decay through the
// flush threshold, under a room that moves every few tens of milliseconds, mostly while the
// previous move's crossfade still runs, with loud early reflections and a short late field.
Material makeRoomWalk (double rate, double seconds, uint32_t seed)
{
    const auto n = static_cast<std::size_t> (rate * seconds);
    Material m { StereoSignal (n), {} };
    Noise noise (seed);
    const auto burst = static_cast<std::size_t> (0.2 * rate);
    // Each cycle is 0.2 s of noise followed by 2.3 s of silence, 2.5 s in all.
    const auto silence = static_cast<std::size_t> (2.3 * rate);

    for (std::size_t start = 0; start < n; start += burst + silence)
        for (std::size_t i = start; i < std::min (n, start + burst); ++i)
        {
            m.input.left[i] = 0.9f * noise.next();
            m.input.right[i] = 0.9f * noise.next();
        }

    Settings s;
    s.early = 2.0f;
    s.tail = 0.6f;
    s.output = 0.0f;

    // Moves start at 10 ms and follow one another every 15 to 85 ms, mostly shorter than a
    // crossfade as the comment above describes.
    for (auto pos = static_cast<std::size_t> (0.01 * rate); pos < n;
         pos += static_cast<std::size_t> ((0.015 + 0.07 * noise.unit()) * rate))
    {
        s.room = 4.0f + 26.0f * noise.unit();
        s.depth = noise.unit();
        s.pan = noise.next();
        s.spread = noise.unit();
        s.absorption = noise.unit();
        // Decays of 0.15 to 0.25 s are short next to the 2.3 s silences, so states reach the flush
        // threshold within each silence.
        s.decay = 0.15f + 0.1f * noise.unit();
        s.damping = 800.0f + 17200.0f * noise.unit();
        s.lowcut = 20.0f + 580.0f * noise.unit();
        s.lowfocus = 40.0f + 460.0f * noise.unit();
        s.air = noise.unit();
        s.listen = noise.between (0, 3) == 0 ? 2 : 0;
        m.script.push_back ({ pos, s });
    }

    return m;
}

// Every filter state that the engine stores is either exactly zero or above the flush threshold:
// decaying states must stop before they reach the slow subnormal range.
::testing::AssertionResult statesFlushed (const ReverbEngine& e)
{
    // 1e-25 lies far above the smallest normal float, about 1.2e-38.
    const auto flushed = [] (float x) { return x == 0.0f || std::fabs (x) > 1.0e-25f; };

    std::vector<std::pair<const char*, float>> states = { { "air", e.airState[0] },        { "air", e.airState[1] },
                                                          { "low cut", e.lowCutState[0] }, { "low cut", e.lowCutState[1] },
                                                          { "bass focus", e.bassFocusState } };
    for (const auto x : e.late.dampState)
        states.push_back ({ "late damping", x });
    for (const auto& bank : e.banks)
        for (const auto x : bank.lowpassState)
            states.push_back ({ "reflection low-pass", x });

    // Only the first failing state is reported, by its name and value.
    for (const auto& [name, x] : states)
        if (! flushed (x))
            return ::testing::AssertionFailure() << name << " state holds " << x;

    return ::testing::AssertionSuccess();
}

const double propertySeconds = renderScale < 1.0 ? 0.6 : 1.5;

// Each instruction-set path of the engine on its own; paths the processor lacks are skipped.
class EachPath : public ::testing::TestWithParam<SimdPath>
{
protected:
    void SetUp() override
    {
        if (! simdPathAvailable (GetParam()))
            GTEST_SKIP() << "this processor has no " << simdPathName (GetParam());
    }
};
} // namespace

INSTANTIATE_TEST_SUITE_P (WholeEngine, EachPath, ::testing::Values (SimdPath::sse2, SimdPath::avx2, SimdPath::avx512),
                          [] (const auto& info) { return std::string (simdPathName (info.param)); });

TEST_P (EachPath, BlockSizesDoNotChangeTheOutput)
{
    const double rate = 48000.0;
    const auto m = makeMaterial (rate, propertySeconds, 101, 0.1);

    auto engine = preparedEngine (rate, GetParam());
    ASSERT_EQ (engine->simdPath, GetParam());
    // Rendering in 4096-sample blocks gives the baseline. The peak check stops an all-silent
    // render from passing every comparison.
    const auto expected = render (*engine, m.input, m.script, fixedBlocks (4096));
    EXPECT_GT (peak (expected.left), 0.05f);

    const struct
    {
        const char* name;
        BlockSizes sizes;
    } splits[] = { { "1", fixedBlocks (1) },   { "7", fixedBlocks (7) },   { "31", fixedBlocks (31) },
                   { "33", fixedBlocks (33) }, { "64", fixedBlocks (64) }, { "random up to 40", randomBlocks (102, 40) },
                   { "random up to 4096", randomBlocks (103, 4096) } };

    // Sizes 31 and 33 fall on either side of 32, and the random splits use their own seeds. Each
    // split gets a fresh engine so that all renders start alike.
    for (const auto& split : splits)
    {
        engine = preparedEngine (rate, GetParam());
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
    // The two renders use different block splits (seeds 202 and 203), so this also relies on
    // output not depending on block size.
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
        // Both renders use seed 302, so only the buffer arrangement differs.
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
        // Summed peaks must be above 0.05 and below 100.
        EXPECT_GT (peak (out.left) + peak (out.right), 0.05f);
        EXPECT_LT (peak (out.left) + peak (out.right), 100.0f);
    }
}

TEST_P (EachPath, MatchesThePerSampleReference)
{
    const struct
    {
        double rate, seconds;
    } cases[] = { { 44100.0, 10.0 }, { 48000.0, 10.0 }, { 8000.0, 4.0 }, { 22050.0, 4.0 }, { 96000.0, 4.0 }, { 192000.0, 2.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        const auto m = makeMaterial (c.rate, c.seconds * renderScale, 501, 0.25);

        auto engine = preparedEngine (c.rate, GetParam());
        auto expected = std::make_unique<reference::ReferenceEngine>();
        expected->prepare (c.rate, Settings {});

        // The engine renders in random blocks of up to 2048 samples and the reference in fixed
        // 512-sample blocks. Afterwards the active bank, counters, each ramp's bits and both
        // banks' parameters must agree as well.
        const auto out = render (*engine, m.input, m.script, randomBlocks (502, 2048));
        const auto ref = render (*expected, m.input, m.script, fixedBlocks (512));

        EXPECT_GT (peak (ref.left), 0.05f);
        EXPECT_LT (maxAbsDifference (out.left, ref.left), 1.0e-6f);
        EXPECT_LT (maxAbsDifference (out.right, ref.right), 1.0e-6f);

        EXPECT_EQ (engine->activeBank, expected->activeBank);
        EXPECT_EQ (engine->crossfadeRemaining, expected->crossfadeRemaining);
        EXPECT_EQ (engine->coefficientCounter, expected->coefficientCounter);
        for (int r = 0; r < ReverbEngine::numRamps; ++r)
            EXPECT_TRUE (sameBits (engine->ramps[r].current, expected->ramps[r].current)) << "ramp " << r;
        for (int b = 0; b < 2; ++b)
            EXPECT_TRUE (settingsEqual (engine->banks[b].params, expected->banks[b].params)) << "bank " << b;
    }
}

TEST_P (EachPath, FollowsThePerSampleReferenceThroughRoomMovesAndSilences)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        // 8 × renderScale + 2.5 s always covers at least one whole burst and its silence.
        const auto m = makeRoomWalk (rate, 8.0 * renderScale + 2.5, 601);

        auto engine = preparedEngine (rate, GetParam());
        auto expected = std::make_unique<reference::ReferenceEngine>();
        expected->prepare (rate, Settings {});

        // Small blocks, so that the states are looked at all the way down every decay.
        auto flushedSoFar = ::testing::AssertionSuccess();
        // The check runs inside render. Once it fails it is not run again, so the first failing
        // state is the one reported.
        const auto out = render (*engine, m.input, m.script, randomBlocks (602, 48), Buffers::separate, [&]
        {
            if (flushedSoFar)
                flushedSoFar = statesFlushed (*engine);
        });
        const auto ref = render (*expected, m.input, m.script, fixedBlocks (512));

        EXPECT_TRUE (flushedSoFar);
        EXPECT_GT (peak (ref.left), 0.5f);
        EXPECT_LT (maxAbsDifference (out.left, ref.left), 1.0e-6f);
        EXPECT_LT (maxAbsDifference (out.right, ref.right), 1.0e-6f);
        EXPECT_EQ (engine->crossfadeRemaining, expected->crossfadeRemaining);
    }
}
