/*
 * Tests the reverb engine's lifecycle and sample path. prepare sizes the delay lines, the
 * crossfade and the glides from a clamped sample rate. setParameters sanitises settings and starts
 * linear per-parameter glides or a bank crossfade, process renders blocks, and reset settles
 * everything back to the prepared state. Tests read engine fields such as ramps, banks,
 * activeBank, crossfadeRemaining and coefficientCounter, and compare them with values rebuilt from
 * computeBank and onePoleCoefficient. The PreparedEngine fixture follows the host's call order by
 * sending its settings before every block, so unchanged settings sent again must not disturb a
 * running glide.
 */
#include "EngineTestSupport.h"

#include "EngineMath.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace enginetest;

namespace
{
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Checks every tap's delay, both gains, low-pass coefficient and filter state, then the late delay
// and the stored params, and returns false at the first mismatch.
bool sameBank (const EarlyReflectionBank& a, const EarlyReflectionBank& b)
{
    for (int t = 0; t < EarlyReflectionBank::numTaps; ++t)
        if (! sameBits (a.delaySamples[t], b.delaySamples[t]) || ! sameBits (a.gainLeft[t], b.gainLeft[t])
            || ! sameBits (a.gainRight[t], b.gainRight[t]) || ! sameBits (a.lowpassCoef[t], b.lowpassCoef[t])
            || ! sameBits (a.lowpassState[t], b.lowpassState[t]))
            return false;

    return sameBits (a.lateDelaySamples, b.lateDelaySamples) && settingsEqual (a.params, b.params);
}

// Builds a bank straight from computeBank at a given rate; the engine's own banks are checked
// against this reference.
EarlyReflectionBank freshBank (const Settings& settings, double rate)
{
    EarlyReflectionBank bank;
    computeBank (bank, settings, rate);
    return bank;
}

// Returns the first index where either channel is non-zero, or size() when the whole signal is
// silent, so an all-zero render never looks like an early onset.
std::size_t firstNonZero (const StereoSignal& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s.left[i] != 0.0f || s.right[i] != 0.0f)
            return i;
    return s.size();
}

// An engine prepared at 48 kHz; `feed` plays noise into it block by block, handing it the
// fixture's settings before every block as the processor does.
class PreparedEngine : public ::testing::Test
{
protected:
    void SetUp() override { engine->prepare (48000.0, settings); }

    // Each call draws new noise from the next seed and cuts the last block to the samples left,
    // e.g. n 100 with block 64 gives blocks of 64 and 36.
    StereoSignal feed (std::size_t n, int block = 64)
    {
        const auto in = makeNoiseSignal (n, seed++);
        StereoSignal out (n);
        for (std::size_t pos = 0; pos < n; pos += (std::size_t) block)
        {
            const auto count = std::min<int> (block, (int) (n - pos));
            // Sending unchanged settings before each block is the host's pattern; the glide and
            // crossfade tests rely on this restarting neither.
            engine->setParameters (settings);
            engine->process (in.left.data() + pos, in.right.data() + pos, out.left.data() + pos, out.right.data() + pos, count);
        }
        return out;
    }

    // Edits the fixture's settings and pushes them at once, so the glide or crossfade starts
    // before the next feed and later feeds keep sending the edited values.
    void change (const std::function<void (Settings&)>& edit)
    {
        edit (settings);
        engine->setParameters (settings);
    }

    // Returns a reference into the engine, so a read after later feeds sees the live ramp; tests
    // copy it when they need a snapshot.
    LinearRamp& ramp (ReverbEngine::Ramp r) { return engine->ramps[r]; }

    std::unique_ptr<ReverbEngine> engine = std::make_unique<ReverbEngine>();
    Settings settings;
    uint32_t seed = 1;
};
} // namespace

//==============================================================================
TEST (ReverbEngine, PrepareAt44100SizesEverythingAndSettlesEveryGlide)
{
    auto engine = std::make_unique<ReverbEngine>();
    engine->prepare (44100.0, Settings {});

    EXPECT_TRUE (engine->prepared);
    EXPECT_EQ (engine->sampleRate, 44100.0);
    for (const auto& line : engine->inputLines)
    {
        // Both input history lines share one length that depends only on the rate; the clamping
        // table below lists the same kind of sizes for other rates.
        EXPECT_EQ (line.size(), 55133);
        EXPECT_EQ (line.writePos, 0);
    }
    // 2646 samples is 60 ms at 44.1 kHz, the same 6% of the rate that every row of the clamping
    // table keeps (2880 at 48 kHz, 480 at 8 kHz).
    EXPECT_EQ (engine->crossfadeLength, 2646);
    EXPECT_EQ (engine->late.sampleRate, 44100.0);
    EXPECT_EQ (engine->late.lengths[0], 1013);
    EXPECT_EQ (engine->activeBank, 0);
    EXPECT_EQ (engine->crossfadeRemaining, 0);
    EXPECT_EQ (engine->coefficientCounter, 0);

    // Expected settled values of all ramps for default settings, in ramp index order; each must
    // sit exactly on its target with nothing left to run.
    const float targets[ReverbEngine::numRamps] = { 0.3f, 0.85f, 0.22f, 1.0f, 0.35f, 1.0f, 0.70795f, 0.0f, 0.0f, 0.0f,
                                                    0.4f, 1.0f, 90.0f, 180.0f, 1.2f, 6500.0f, 0.15f, 1.0f, 1.0f, 1.0f };
    for (int r = 0; r < ReverbEngine::numRamps; ++r)
    {
        const auto& ramp = engine->ramps[r];
        // The tolerance scales with the target, so large values such as 6500 get a proportionate
        // margin instead of a fixed 1e-5.
        EXPECT_NEAR (ramp.current, targets[r], 1.0e-5f * std::max (1.0f, targets[r])) << "ramp " << r;
        EXPECT_EQ (ramp.current, ramp.target) << "ramp " << r;
        EXPECT_EQ (ramp.remaining, 0) << "ramp " << r;
    }

    // Both banks are computed from the same settings, so prepare leaves no crossfade pending.
    const auto expectedBank = freshBank (Settings {}, 44100.0);
    EXPECT_TRUE (sameBank (engine->banks[0], expectedBank));
    EXPECT_TRUE (sameBank (engine->banks[1], expectedBank));

    // The transient detector's time constants: 1, 25, 40 and 160 ms.
    const double taus[] = { 0.001, 0.025, 0.040, 0.160 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (engine->detectorCoefs[i], std::exp (-1.0 / (taus[i] * 44100.0)), 1.0e-6) << i;

    // The coefficients were computed by the reset at the end of prepare.
    EXPECT_FLOAT_EQ (engine->airCoef, onePoleCoefficient (20000.0f / (0.4f * 0.3f * 5.0f + 1.0f), 44100.0));
    EXPECT_EQ (engine->lowCutCoef, onePoleCoefficient (90.0f, 44100.0));
    EXPECT_EQ (engine->bassFocusCoef, onePoleCoefficient (180.0f, 44100.0));
    EXPECT_EQ (engine->late.dampCoef, onePoleCoefficient (6500.0f, 44100.0));
    EXPECT_FALSE (engine->late.snap);

    // A mix change starts a 1323-sample glide, 30 ms at 44.1 kHz, the same duration as the 1440
    // samples seen at 48 kHz.
    Settings quieter;
    quieter.mix = 0.5f;
    engine->setParameters (quieter);
    EXPECT_EQ (engine->ramps[ReverbEngine::mixRamp].remaining, 1323);
}

TEST (ReverbEngine, SampleRateIsClampedAndNonFiniteRatesMean48k)
{
    // Rates below 8 kHz, including zero and negatives, clamp to 8 kHz, and rates above 384 kHz
    // clamp to 384 kHz. NaN and infinities of either sign fall back to 48 kHz, and every derived
    // length follows the rate actually used.
    const struct
    {
        double requested, used;
        int32_t history, crossfade, firstLine;
    } cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), 48000.0, 60008, 2880, 1103 },
        { std::numeric_limits<double>::infinity(), 48000.0, 60008, 2880, 1103 },
        { -std::numeric_limits<double>::infinity(), 48000.0, 60008, 2880, 1103 },
        { 1000.0, 8000.0, 10008, 480, 184 },
        { 0.0, 8000.0, 10008, 480, 184 },
        { -44100.0, 8000.0, 10008, 480, 184 },
        { 1.0e6, 384000.0, 480008, 23040, 8824 },
        { 8000.0, 8000.0, 10008, 480, 184 },
        { 384000.0, 384000.0, 480008, 23040, 8824 },
        { 22050.0, 22050.0, 27570, 1323, 507 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "requested " << c.requested << " Hz");
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (c.requested, Settings {});

        EXPECT_EQ (engine->sampleRate, c.used);
        EXPECT_EQ (engine->late.sampleRate, c.used);
        EXPECT_EQ (engine->inputLines[0].size(), c.history);
        EXPECT_EQ (engine->inputLines[1].size(), c.history);
        EXPECT_EQ (engine->crossfadeLength, c.crossfade);
        EXPECT_EQ (engine->late.lengths[0], c.firstLine);
        // The bank must equal one computed at the used rate, so no stage keeps the requested rate.
        EXPECT_TRUE (sameBank (engine->banks[0], freshBank (Settings {}, c.used)));
    }
}

TEST (ReverbEngine, SettingsBeforePrepareAreOnlyStored)
{
    auto engine = std::make_unique<ReverbEngine>();
    Settings early;
    early.mix = quietNaN;
    early.room = 20.0f;
    early.decay = 0.01f;
    engine->setParameters (early);

    // The stored params are already sanitised before prepare: the NaN mix becomes the default 1.0,
    // the in-range room 20 is kept and decay 0.01 is raised to 0.15.
    EXPECT_EQ (engine->params.mix, 1.0f);
    EXPECT_EQ (engine->params.room, 20.0f);
    EXPECT_EQ (engine->params.decay, 0.15f);
    EXPECT_EQ (engine->crossfadeRemaining, 0);
    // Every ramp stays at zero, so setParameters before prepare starts no glide.
    for (const auto& ramp : engine->ramps)
        EXPECT_TRUE (ramp.current == 0.0f && ramp.target == 0.0f && ramp.step == 0.0f && ramp.remaining == 0);
    EXPECT_EQ (engine->banks[0].tap (0, 0).delaySamples, 1.0f);

    // Neither reset nor process does anything yet; the outputs stay as they were.
    engine->reset();
    EXPECT_EQ (engine->banks[0].tap (0, 0).delaySamples, 1.0f);
    // Outputs are pre-filled with 7 so that any write by process would show.
    std::vector<float> in (64, 0.5f), outL (64, 7.0f), outR (64, 7.0f);
    engine->process (in.data(), in.data(), outL.data(), outR.data(), 64);
    EXPECT_EQ (outL, std::vector<float> (64, 7.0f));
    EXPECT_EQ (outR, std::vector<float> (64, 7.0f));

    // prepare works from its own argument, not from what came before.
    engine->prepare (48000.0, Settings {});
    EXPECT_TRUE (settingsEqual (engine->params, Settings {}));
    EXPECT_EQ (engine->banks[0].params.room, 10.0f);
    EXPECT_EQ (engine->banks[1].params.room, 10.0f);
    // Glides begin settled at the values from prepare's own argument, mix 1 and decay 1.2.
    EXPECT_EQ (engine->ramps[ReverbEngine::mixRamp].current, 1.0f);
    EXPECT_EQ (engine->ramps[ReverbEngine::decayRamp].current, 1.2f);
}

TEST_F (PreparedEngine, DegenerateCallsTouchNeitherOutputsNorState)
{
    // Feeding 100 samples first moves the write positions and the coefficient counter off zero, so
    // an unwanted advance would be visible.
    feed (100);

    std::vector<float> in (64, 0.5f);
    // Each degenerate call must return before touching outputs or any state: a null pointer in one
    // of the three checked slots, or a count of zero or less down to INT32_MIN.
    const struct
    {
        const char* name;
        bool nullInLeft, nullOutLeft, nullOutRight;
        int32_t count;
    } cases[] = { { "null left input", true, false, false, 64 },
                  { "null left output", false, true, false, 64 },
                  { "null right output", false, false, true, 64 },
                  { "zero samples", false, false, false, 0 },
                  { "negative count", false, false, false, -5 },
                  { "most negative count", false, false, false, std::numeric_limits<int32_t>::min() } };

    for (const auto& c : cases)
    {
        std::vector<float> outL (64, 7.0f), outR (64, 7.0f);
        const auto writePos = engine->inputLines[0].writePos;
        const auto counter = engine->coefficientCounter;
        const auto lateWritePos = engine->late.lines[0].writePos;

        engine->process (c.nullInLeft ? nullptr : in.data(), in.data(), c.nullOutLeft ? nullptr : outL.data(),
                         c.nullOutRight ? nullptr : outR.data(), c.count);

        EXPECT_EQ (outL, std::vector<float> (64, 7.0f)) << c.name;
        EXPECT_EQ (outR, std::vector<float> (64, 7.0f)) << c.name;
        EXPECT_EQ (engine->inputLines[0].writePos, writePos) << c.name;
        EXPECT_EQ (engine->coefficientCounter, counter) << c.name;
        EXPECT_EQ (engine->late.lines[0].writePos, lateWritePos) << c.name;
    }
}

//==============================================================================
TEST_F (PreparedEngine, MixGlideLandsExactlyAndARetargetRestartsFromWhereItIs)
{
    change ([] (Settings& s) { s.mix = 0.0f; });
    EXPECT_EQ (ramp (ReverbEngine::mixRamp).target, 0.0f);
    // Only the mix ramp starts a glide, 1440 samples (30 ms at 48 kHz); every other ramp keeps
    // zero remaining.
    for (int r = 0; r < ReverbEngine::numRamps; ++r)
        EXPECT_EQ (engine->ramps[r].remaining, r == ReverbEngine::mixRamp ? 1440 : 0) << "ramp " << r;

    // Blocks of 37 check that the glide advances per sample, not per block: after 500 samples, 940
    // remain.
    feed (500, 37);
    const auto before = ramp (ReverbEngine::mixRamp);
    // Sending the same target again leaves current bit-identical and remaining unchanged, so the
    // host's per-block calls never restart a glide.
    engine->setParameters (settings);
    EXPECT_TRUE (sameBits (ramp (ReverbEngine::mixRamp).current, before.current));
    EXPECT_EQ (ramp (ReverbEngine::mixRamp).remaining, 940);
    // Linear progress from 1 toward 0: 1 - 500/1440 ≈ 0.6528.
    EXPECT_NEAR (before.current, 1.0f - 500.0f / 1440.0f, 1.0e-5f);

    // After 939 more samples one step remains and the value is still above zero; the final sample
    // lands exactly on the target instead of on an accumulated sum.
    feed (939, 100);
    EXPECT_GT (ramp (ReverbEngine::mixRamp).current, 0.0f);
    feed (1);
    EXPECT_EQ (ramp (ReverbEngine::mixRamp).current, 0.0f);
    EXPECT_EQ (ramp (ReverbEngine::mixRamp).remaining, 0);

    // Half-way through a new glide the target changes: a full new glide from the value reached.
    change ([] (Settings& s) { s.mix = 1.0f; });
    // 720 of 1440 samples on the way from 0 to 1 gives 0.5.
    feed (720);
    const float reached = ramp (ReverbEngine::mixRamp).current;
    EXPECT_NEAR (reached, 0.5f, 1.0e-5f);

    // Retargeting keeps the reached value and starts a full 1440-sample glide, with step (0.8 -
    // 0.5) / 1440 ≈ 2.08e-4.
    change ([] (Settings& s) { s.mix = 0.8f; });
    EXPECT_EQ (ramp (ReverbEngine::mixRamp).current, reached);
    EXPECT_EQ (ramp (ReverbEngine::mixRamp).remaining, 1440);
    EXPECT_FLOAT_EQ (ramp (ReverbEngine::mixRamp).step, (0.8f - reached) / 1440.0f);
    // Blocks of 33 don't divide 1440, yet the glide still lands exactly on 0.8.
    feed (1440, 33);
    EXPECT_EQ (ramp (ReverbEngine::mixRamp).current, 0.8f);
}

// Depth, room, pan, spread and absorption count as geometry; every other setting glides or
// switches without touching the banks.
TEST (ReverbEngine, OnlyAGeometryChangeStartsACrossfade)
{
    const struct
    {
        const char* name;
        std::function<void (Settings&)> edit;
        bool geometry;
    } cases[] = {
        { "depth", [] (Settings& s) { s.depth = 0.31f; }, true },
        { "room", [] (Settings& s) { s.room = 10.5f; }, true },
        { "pan", [] (Settings& s) { s.pan = -0.01f; }, true },
        { "spread", [] (Settings& s) { s.spread = 0.6f; }, true },
        { "absorption", [] (Settings& s) { s.absorption = 0.9f; }, true },
        { "early", [] (Settings& s) { s.early = 1.5f; }, false },
        { "decay", [] (Settings& s) { s.decay = 3.0f; }, false },
        { "mix", [] (Settings& s) { s.mix = 0.2f; }, false },
        { "output", [] (Settings& s) { s.output = 6.0f; }, false },
        { "listen", [] (Settings& s) { s.listen = 3; }, false },
        { "routing and bypass", [] (Settings& s) { s.routing = s.bypass = true; }, false },
        { "non-finite depth, repaired to the same", [] (Settings& s) { s.depth = quietNaN; }, false },
        { "room beyond the range", [] (Settings& s) { s.room = 1000.0f; }, true },
    };

    for (const auto& c : cases)
    {
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (48000.0, Settings {});
        // A NaN depth is sanitised back to the default, so it is no geometry change. Room 1000 is
        // clamped but still differs from the default room.
        Settings s;
        c.edit (s);
        engine->setParameters (s);

        // A geometry change starts a 2880-sample crossfade (60 ms at 48 kHz) into bank 1, which is
        // rebuilt from the sanitised settings while bank 0 stays active; otherwise bank 1 keeps
        // the default geometry.
        EXPECT_EQ (engine->crossfadeRemaining, c.geometry ? 2880 : 0) << c.name;
        EXPECT_EQ (engine->activeBank, 0) << c.name;
        EXPECT_TRUE (sameBank (engine->banks[1], freshBank (c.geometry ? sanitiseSettings (s) : Settings {}, 48000.0))) << c.name;
    }
}

TEST_F (PreparedEngine, GeometryChangesDuringACrossfadeAreTakenUpOnceWhenItEnds)
{
    // The new geometry goes into bank 1, while bank 0 keeps room 10 and stays active.
    change ([] (Settings& s) { s.room = 12.0f; });
    EXPECT_EQ (engine->crossfadeRemaining, 2880);
    EXPECT_EQ (engine->banks[0].params.room, 10.0f);
    EXPECT_EQ (engine->banks[1].params.room, 12.0f);

    feed (1000, 37);
    // After 1000 samples in blocks of 37, 1880 of the 2880 remain.
    EXPECT_EQ (engine->crossfadeRemaining, 1880);
    EXPECT_EQ (engine->activeBank, 0);

    // Two more geometries arrive; the crossfade neither restarts nor recomputes its bank.
    change ([] (Settings& s) { s.room = 13.0f; });
    feed (10);
    change ([] (Settings& s) { s.room = 15.0f; s.pan = 0.5f; });
    feed (10);
    // Twenty samples later 1860 remain and bank 1 still holds room 12: geometries that arrive
    // mid-crossfade are held, not applied.
    EXPECT_EQ (engine->crossfadeRemaining, 1860);
    EXPECT_EQ (engine->banks[1].params.room, 12.0f);

    // The end falls inside a block: the next crossfade starts on the very next sample, towards
    // the latest geometry, with the faded-out bank recomputed.
    feed (1900, 1900);
    // The crossfade ends after 1860 of the 1900 samples. Bank 1 becomes active, and the next
    // crossfade toward the rebuilt bank 0 has already run 40 samples, leaving 2840.
    EXPECT_EQ (engine->activeBank, 1);
    EXPECT_EQ (engine->crossfadeRemaining, 2880 - 40);
    EXPECT_EQ (engine->banks[0].params.room, 15.0f);
    EXPECT_EQ (engine->banks[0].params.pan, 0.5f);
    EXPECT_EQ (engine->banks[1].params.room, 12.0f);

    // 2839 more samples leave exactly one; the last sample hands activeBank back to 0.
    feed (2839, 128);
    EXPECT_EQ (engine->crossfadeRemaining, 1);
    EXPECT_EQ (engine->activeBank, 1);
    feed (1);
    EXPECT_EQ (engine->crossfadeRemaining, 0);
    EXPECT_EQ (engine->activeBank, 0);

    // The latest geometry is now active, so no further crossfade starts even though every block
    // sends the settings again.
    feed (6000);
    EXPECT_EQ (engine->crossfadeRemaining, 0);
    EXPECT_EQ (engine->activeBank, 0);
}

TEST_F (PreparedEngine, ResetDuringACrossfadeAbandonsIt)
{
    change ([] (Settings& s) { s.room = 12.0f; });
    feed (500);
    change ([] (Settings& s) { s.room = 20.0f; s.absorption = 0.1f; });
    feed (10);
    // Two geometry changes leave a crossfade running with a second geometry still pending.
    ASSERT_GT (engine->crossfadeRemaining, 0);

    // Reset drops the crossfade and the pending geometry, rebuilds both banks from the current
    // settings and settles every ramp.
    engine->reset();
    EXPECT_EQ (engine->activeBank, 0);
    EXPECT_EQ (engine->crossfadeRemaining, 0);
    EXPECT_TRUE (sameBank (engine->banks[0], freshBank (settings, 48000.0)));
    EXPECT_TRUE (sameBank (engine->banks[1], freshBank (settings, 48000.0)));
    for (const auto& r : engine->ramps)
        EXPECT_EQ (r.remaining, 0);

    // No crossfade follows, since both banks already match the settings being sent.
    feed (3000);
    EXPECT_EQ (engine->crossfadeRemaining, 0);
}

//==============================================================================
TEST_F (PreparedEngine, CoefficientsUpdateOnEvery32ndSampleWhateverTheBlockSizes)
{
    // Each update advances the motion oscillator by one step; counting steps counts updates.
    const double step = 5.44 / 48000.0;
    // The -1 discounts one oscillator step already present right after reset, since the check that
    // follows each reset expects zero updates.
    const auto updatesSinceReset = [&] { return (int) std::lround (engine->late.lfoPhase / step) - 1; };

    // Four ways of splitting 31 samples into blocks; the counter must carry across block
    // boundaries so that none of them triggers an update before sample 32.
    const std::vector<int> splitsOf31[] = { { 31 }, std::vector<int> (31, 1), { 10, 21 }, { 5, 7, 19 } };
    for (const auto& split : splitsOf31)
    {
        engine->reset();
        EXPECT_EQ (updatesSinceReset(), 0);
        for (int block : split)
            feed ((std::size_t) block, block);
        EXPECT_EQ (updatesSinceReset(), 0) << "after 31 samples in " << split.size() << " blocks";
        EXPECT_EQ (engine->coefficientCounter, 31);

        feed (1);
        EXPECT_EQ (updatesSinceReset(), 1);
        EXPECT_EQ (engine->coefficientCounter, 0);
    }

    // Counting from 0, updates fall on samples 32 and 64 (3 in all), then on 96, 128 and 160
    // within the next 100, leaving the counter at 100 - 96 = 4. Twenty-seven more reach 31 without
    // an update, and one more makes the seventh.
    feed (64, 64);
    EXPECT_EQ (updatesSinceReset(), 3);
    feed (100, 100);
    EXPECT_EQ (updatesSinceReset(), 6);
    EXPECT_EQ (engine->coefficientCounter, 4);
    feed (27, 27);
    EXPECT_EQ (updatesSinceReset(), 6);
    feed (1, 1);
    EXPECT_EQ (updatesSinceReset(), 7);

    // A reset restarts the count.
    feed (20);
    // After 20 more samples, reset restarts the count, so 31 samples in blocks of 13, 13 and 5
    // give no update.
    engine->reset();
    feed (31, 13);
    EXPECT_EQ (updatesSinceReset(), 0);
    feed (1);
    EXPECT_EQ (updatesSinceReset(), 1);
}

TEST_F (PreparedEngine, FilterCoefficientsFollowTheirGlidesInStepsOf32)
{
    // Five glides start at once, covering low cut, bass focus, damping and both inputs of the air
    // cutoff.
    change ([] (Settings& s) {
        s.lowcut = 600.0f;
        s.lowfocus = 400.0f;
        s.damping = 1000.0f;
        s.air = 1.0f;
        s.depth = 0.9f;
    });

    const auto coefficients = [&] {
        return std::vector<float> { engine->lowCutCoef, engine->bassFocusCoef, engine->airCoef, engine->late.dampCoef };
    };
    auto previous = coefficients();

    // The glides last 1440 samples, 45 updates.
    for (int n = 1; n <= 1440; ++n)
    {
        feed (1);
        const auto now = coefficients();
        // Between updates every coefficient stays frozen, even though the ramps move on every
        // sample.
        if (n % 32 != 0)
        {
            ASSERT_EQ (now, previous) << "changed on sample " << n;
            continue;
        }

        const auto value = [&] (ReverbEngine::Ramp r) { return engine->ramps[r].current; };
        ASSERT_NE (now, previous) << "no update on sample " << n;
        ASSERT_EQ (now[0], onePoleCoefficient (value (ReverbEngine::lowcutRamp), 48000.0)) << n;
        ASSERT_EQ (now[1], onePoleCoefficient (value (ReverbEngine::lowfocusRamp), 48000.0)) << n;
        // The air cutoff is 20000 / (air * depth * 5 + 1), e.g. 20000 / 5.5 ≈ 3636 Hz at the
        // targets air 1 and depth 0.9. It is compared only to float precision, while the other
        // coefficients must match exactly.
        ASSERT_FLOAT_EQ (now[2], onePoleCoefficient (20000.0f / (value (ReverbEngine::airRamp) * value (ReverbEngine::depthRamp) * 5.0f + 1.0f), 48000.0)) << n;
        ASSERT_EQ (now[3], onePoleCoefficient (value (ReverbEngine::dampingRamp), 48000.0)) << n;
        previous = now;
    }

    // Once the glides have landed the coefficients sit at their targets.
    EXPECT_EQ (engine->lowCutCoef, onePoleCoefficient (600.0f, 48000.0));
    // 1440 is 45 × 32, so the last update falls on the glide's final sample.
    EXPECT_EQ (engine->late.dampCoef, onePoleCoefficient (1000.0f, 48000.0));
}

//==============================================================================
TEST (ReverbEngine, ListenModeSelectsTheHeardComponents)
{
    // Listen 0 hears everything, 1 only direct, 2 only early and 3 only the tail; a value outside
    // these, such as 7, behaves like 0.
    const struct
    {
        int32_t listen;
        float direct, early, tail;
    } cases[] = { { 0, 1, 1, 1 }, { 1, 1, 0, 0 }, { 2, 0, 1, 0 }, { 3, 0, 0, 1 }, { 7, 1, 1, 1 } };

    for (const auto& c : cases)
    {
        Settings s;
        s.listen = c.listen;
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (48000.0, s);
        EXPECT_EQ (engine->ramps[ReverbEngine::listenDirectRamp].current, c.direct) << c.listen;
        EXPECT_EQ (engine->ramps[ReverbEngine::listenEarlyRamp].current, c.early) << c.listen;
        EXPECT_EQ (engine->ramps[ReverbEngine::listenTailRamp].current, c.tail) << c.listen;
    }
}

TEST_F (PreparedEngine, SwitchingToEarlyReflectionsGlidesDirectAndTailOut)
{
    change ([] (Settings& s) { s.listen = 2; });
    // Moving from listen 0 to 2 glides direct and tail to zero over 1440 samples; early is already
    // at 1 and does not glide.
    EXPECT_EQ (ramp (ReverbEngine::listenDirectRamp).remaining, 1440);
    EXPECT_EQ (ramp (ReverbEngine::listenTailRamp).remaining, 1440);
    EXPECT_EQ (ramp (ReverbEngine::listenEarlyRamp).remaining, 0);

    feed (720);
    EXPECT_NEAR (ramp (ReverbEngine::listenDirectRamp).current, 0.5f, 1.0e-5f);
    EXPECT_NEAR (ramp (ReverbEngine::listenTailRamp).current, 0.5f, 1.0e-5f);
    EXPECT_EQ (ramp (ReverbEngine::listenEarlyRamp).current, 1.0f);

    feed (720);
    EXPECT_EQ (ramp (ReverbEngine::listenDirectRamp).current, 0.0f);
    EXPECT_EQ (ramp (ReverbEngine::listenTailRamp).current, 0.0f);
    EXPECT_EQ (ramp (ReverbEngine::listenEarlyRamp).current, 1.0f);
}

TEST (ReverbEngine, SettledBypassOutputsTheFlushedInputWhateverTheGain)
{
    Settings s;
    s.bypass = true;
    s.output = 12.0f;
    auto engine = std::make_unique<ReverbEngine>();
    engine->prepare (48000.0, s);

    // Bad samples are sprinkled in, and the settled bypass output must be the flushed input bit
    // for bit, without the +12 dB output gain.
    auto in = makeNoiseSignal (20000, 5);
    sprinkleBadSamples (in, 6);
    // Block size 97 doesn't divide 20000, so a short final block is covered too.
    const auto out = render (*engine, in, { { 0, s } }, fixedBlocks (97));

    for (std::size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_TRUE (sameBits (out.left[i], flushSample (in.left[i]))) << i;
        ASSERT_TRUE (sameBits (out.right[i], flushSample (in.right[i]))) << i;
    }

    // In the mono buffer layout, the right output must carry the flushed left input.
    const auto mono = render (*engine, in, { { 0, s } }, fixedBlocks (97), Buffers::mono);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_TRUE (sameBits (mono.right[i], flushSample (in.left[i]))) << i;
}

TEST (ReverbEngine, BypassGlideBlendsLinearlyFromProcessedToDry)
{
    auto processed = std::make_unique<ReverbEngine>();
    auto switching = std::make_unique<ReverbEngine>();
    processed->prepare (48000.0, Settings {});
    switching->prepare (48000.0, Settings {});

    const auto in = makeNoiseSignal (5000, 8);
    Settings bypassed;
    bypassed.bypass = true;
    // Both scripts send settings at sample 1000, so the two engines differ only in the bypass
    // flag.
    const Script script = { { 0, Settings {} }, { 1000, Settings {} } };
    const Script switchAt1000 = { { 0, Settings {} }, { 1000, bypassed } };

    // The bypass ramp touches nothing but the final blend, so the processed signal of the
    // switching engine is that of the other one.
    const auto wet = render (*processed, in, script, fixedBlocks (100));
    const auto out = render (*switching, in, switchAt1000, fixedBlocks (100));

    // The reference ramp is advanced once per sample before it is used, so at sample 1000 the
    // blend has already moved by one step.
    LinearRamp b;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        if (i == 1000)
            b.setTarget (1.0f, 1440);
        b.advance();

        const auto blend = [&] (float y, float x) { return flushSample (y + (x - y) * b.current); };
        // Once the ramp reaches exactly 1, the expected output is the flushed dry sample itself
        // rather than the blend formula.
        const float expectedLeft = b.current == 1.0f ? flushSample (in.left[i]) : blend (wet.left[i], in.left[i]);
        const float expectedRight = b.current == 1.0f ? flushSample (in.right[i]) : blend (wet.right[i], in.right[i]);
        ASSERT_TRUE (sameBits (out.left[i], expectedLeft)) << i;
        ASSERT_TRUE (sameBits (out.right[i], expectedRight)) << i;
    }
}

TEST (ReverbEngine, MixZeroInsertIsTheScaledInputWhileTheWetPathKeepsRunning)
{
    Settings s;
    s.mix = 0.0f;
    s.output = -6.0f;
    auto engine = std::make_unique<ReverbEngine>();
    engine->prepare (48000.0, s);

    auto in = makeNoiseSignal (9600, 9);
    sprinkleBadSamples (in, 10);
    const auto out = render (*engine, in, { { 0, s } }, fixedBlocks (128));
    // An output of -6 dB gives 10^(-6/20) ≈ 0.501187.
    const float gain = engine->ramps[ReverbEngine::outputGainRamp].current;
    EXPECT_NEAR (gain, 0.501187f, 1.0e-6f);

    for (std::size_t i = 0; i < in.size(); ++i)
    {
        // With mix 0, each output sample is exactly the gain times the flushed input, bad samples
        // included.
        ASSERT_EQ (out.left[i], gain * flushSample (in.left[i])) << i;
        ASSERT_EQ (out.right[i], gain * flushSample (in.right[i])) << i;
    }

    // The wet path still runs: the late line holds signal and the low-cut state has moved away
    // from zero.
    EXPECT_GT (peak (engine->late.lines[0].buffer), 0.0f);
    EXPECT_NE (engine->lowCutState[0], 0.0f);
}

TEST (ReverbEngine, SendRoutingRemovesTheDirectAndDrySignals)
{
    const struct
    {
        const char* name;
        int32_t listen;
        float mix;
    } silent[] = { { "direct only", 1, 1.0f }, { "dry only", 0, 0.0f }, { "direct only, half dry", 1, 0.5f } };

    // In send routing, direct only and dry only both render as pure zeros, as does listen 1 with a
    // half-dry mix.
    for (const auto& c : silent)
    {
        Settings s;
        s.routing = true;
        s.listen = c.listen;
        s.mix = c.mix;
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (48000.0, s);
        const auto out = render (*engine, makeNoiseSignal (9600, 11), { { 0, s } }, fixedBlocks (256));
        EXPECT_EQ (peak (out.left) + peak (out.right), 0.0f) << c.name;
    }

    // A full scene in send routing stays silent until the first reflection (the floor image,
    // 227.94 samples) reaches the output; in insert routing the direct sound is there at once.
    for (const bool send : { true, false })
    {
        Settings s;
        s.routing = send;
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (48000.0, s);
        StereoSignal impulse (2000);
        impulse.left[0] = impulse.right[0] = 1.0f;
        const auto out = render (*engine, impulse, { { 0, s } }, fixedBlocks (64));
        EXPECT_EQ (firstNonZero (out), send ? 227u : 0u) << (send ? "send" : "insert");
    }
}

TEST (ReverbEngine, DirectSoundGainFollowsDistanceAndLevelCompensation)
{
    // Direct sound only, no air: the output is the input times outputGain * F * gd.
    const struct
    {
        const char* name;
        float depth, early, tail, levellock, air, expectedGain;
    } cases[] = {
        { "defaults: gd 0.4545, F 1.7727", 0.3f, 0.85f, 0.22f, 1.0f, 0.0f, 0.45455f * 1.7727f },
        { "far and dry: energy floor, F 5", 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.2f * 5.0f },
        { "closest: gd 1, no air at all", 0.0f, 0.85f, 0.22f, 1.0f, 1.0f, 0.994495f },
        { "no level lock: F 1", 0.3f, 0.85f, 0.22f, 0.0f, 0.0f, 0.45455f },
        { "half level lock", 0.3f, 0.85f, 0.22f, 0.5f, 0.0f, 0.45455f * 1.38635f },
    };

    // The half-lock row's F of 1.38635 lies midway between 1 and 1.7727, so levellock blends F
    // linearly from 1. The far-and-dry row expects F 5 with gd 0.2.
    for (const auto& c : cases)
    {
        Settings s;
        s.listen = 1;
        s.output = 0.0f;
        s.depth = c.depth;
        s.early = c.early;
        s.tail = c.tail;
        s.levellock = c.levellock;
        s.air = c.air;
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (48000.0, s);

        const auto in = makeNoiseSignal (4800, 12);
        const auto out = render (*engine, in, { { 0, s } }, fixedBlocks (64));
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            // The tolerance is 2e-4 of the input plus 1e-7, so samples near zero still get a
            // margin.
            ASSERT_NEAR (out.left[i], c.expectedGain * in.left[i], 2.0e-4f * std::fabs (in.left[i]) + 1.0e-7f) << c.name << ", sample " << i;
            ASSERT_NEAR (out.right[i], c.expectedGain * in.right[i], 2.0e-4f * std::fabs (in.right[i]) + 1.0e-7f) << c.name << ", sample " << i;
        }
    }
}

TEST (ReverbEngine, AirDarkensTheDirectSoundWithDistance)
{
    // A tone at the Nyquist frequency through the direct path only, at full distance: with full
    // air it passes the 3333 Hz one-pole, whose gain there is (1 - c) / (1 + c).
    const auto level = [] (float air)
    {
        Settings s;
        s.listen = 1;
        s.output = 0.0f;
        s.depth = 1.0f;
        s.levellock = 0.0f;
        s.air = air;
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (48000.0, s);

        // Alternating ±1 is a tone at half the sample rate; the last of 4800 samples is read,
        // after the filter has settled.
        StereoSignal in (4800);
        for (std::size_t i = 0; i < in.size(); ++i)
            in.left[i] = in.right[i] = (i % 2) ? -1.0f : 1.0f;
        const auto out = render (*engine, in, { { 0, s } }, fixedBlocks (64));
        return std::fabs (out.left.back());
    };

    // c belongs to a cutoff of 20000 / 6 ≈ 3333 Hz, giving c ≈ 0.646 and a gain of about 0.215, so
    // full air should yield about 0.043 against the plain 0.2.
    const double c = std::exp (-2.0 * 3.141592653589793 * (20000.0 / 6.0) / 48000.0);
    EXPECT_NEAR (level (0.0f), 0.2f, 1.0e-6f);
    EXPECT_NEAR (level (1.0f), 0.2 * (1.0 - c) / (1.0 + c), 1.0e-4);
}

TEST (ReverbEngine, PanAttenuatesOnlyTheFarChannelOfTheDirectSound)
{
    const struct
    {
        float pan, left, right;
    } cases[] = { { 1.0f, 0.0f, 1.0f }, { -1.0f, 1.0f, 0.0f }, { 0.0f, 1.0f, 1.0f },
                  { 0.5f, 0.70710678f, 1.0f }, { -0.5f, 1.0f, 0.70710678f } };

    // Pan 0.5 scales the far left channel by 0.7071 (1/√2) while the near right channel stays at
    // 1; pan ±1 silences the far side.
    for (const auto& c : cases)
    {
        Settings s;
        s.listen = 1;
        s.output = 0.0f;
        s.depth = 0.0f;
        s.levellock = 0.0f;
        s.pan = c.pan;
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (48000.0, s);

        const auto in = makeNoiseSignal (2000, 13);
        const auto out = render (*engine, in, { { 0, s } }, fixedBlocks (64));
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_NEAR (out.left[i], c.left * in.left[i], 1.0e-6f) << "pan " << c.pan << ", sample " << i;
            ASSERT_NEAR (out.right[i], c.right * in.right[i], 1.0e-6f) << "pan " << c.pan << ", sample " << i;
        }
    }
}

//==============================================================================
TEST (ReverbEngine, BadInputSamplesBehaveExactlyLikeSilence)
{
    // At least half a second, scaled up by renderScale.
    const auto n = static_cast<std::size_t> (48000 * std::max (0.5, renderScale));
    auto clean = makeProgramme (n, 48000.0, 14);
    auto dirty = clean;

    // Single bad samples in either channel, and a whole block of them.
    const float bad[] = { quietNaN, infinity, -infinity, 1.0e-26f, -1.0e-25f, 1.0e-40f, -std::numeric_limits<float>::denorm_min() };
    // From sample 50, one bad value goes in every 1234 samples, every third one in the right
    // channel, cycling through the seven values; the clean copy gets a zero at the same spot.
    // Small normal values such as 1e-26 must also act as silence.
    for (std::size_t i = 50, k = 0; i < n; i += 1234, ++k)
    {
        auto& channel = k % 3 == 0 ? dirty.right : dirty.left;
        channel[i] = bad[k % std::size (bad)];
        (k % 3 == 0 ? clean.right : clean.left)[i] = 0.0f;
    }
    for (std::size_t i = 1000; i < 1100; ++i)
    {
        dirty.left[i] = quietNaN;
        dirty.right[i] = -infinity;
        clean.left[i] = clean.right[i] = 0.0f;
    }

    auto script = makeAutomation (n, 48000.0, 15);
    auto a = std::make_unique<ReverbEngine>();
    auto b = std::make_unique<ReverbEngine>();
    a->prepare (48000.0, Settings {});
    b->prepare (48000.0, Settings {});

    // Both engines get the same automation and block size, so any output difference can only come
    // from the bad samples.
    const auto fromDirty = render (*a, dirty, script, fixedBlocks (256));
    const auto fromClean = render (*b, clean, script, fixedBlocks (256));

    EXPECT_TRUE (bitIdentical (fromDirty, fromClean));
    EXPECT_TRUE (engineStateFinite (*a));

    for (std::size_t i = 0; i < n; ++i)
    {
        // Besides matching the clean render, no output sample may be subnormal.
        ASSERT_NE (std::fpclassify (fromDirty.left[i]), FP_SUBNORMAL) << i;
        ASSERT_NE (std::fpclassify (fromDirty.right[i]), FP_SUBNORMAL) << i;
    }
}

TEST (ReverbEngine, ResetAndPrepareAgainEqualAFreshEngine)
{
    const auto n = static_cast<std::size_t> (24000 * std::max (1.0, 2.0 * renderScale));
    const auto warmUp = makeProgramme (n, 48000.0, 16);

    Settings later;
    later.room = 21.0f;
    later.decay = 4.0f;
    later.mix = 0.7f;
    later.listen = 3;

    auto used = std::make_unique<ReverbEngine>();
    used->prepare (48000.0, Settings {});
    render (*used, warmUp, makeAutomation (n, 48000.0, 17), fixedBlocks (100));

    // Leave a glide and a crossfade running, then reset.
    used->setParameters (later);
    const std::vector<float> tiny (10, 0.1f);
    std::vector<float> ignored (10);
    // Ten samples advance the crossfade, so the reset interrupts it mid-way.
    used->process (tiny.data(), tiny.data(), ignored.data(), ignored.data(), 10);
    ASSERT_GT (used->crossfadeRemaining, 0);
    used->reset();

    const auto programme = makeProgramme (n, 48000.0, 18);
    const Script script = { { 0, later } };
    {
        auto fresh = std::make_unique<ReverbEngine>();
        fresh->prepare (48000.0, later);
        // After reset, the used engine must render bit-identically to a new engine prepared with
        // the same settings.
        EXPECT_TRUE (bitIdentical (render (*used, programme, script, fixedBlocks (64)),
                                   render (*fresh, programme, script, fixedBlocks (64))))
            << "after reset";
    }

    for (const double rate : { 96000.0, 22050.0 })
    {
        // Preparing again at a new rate, higher or lower, must also discard all earlier history.
        used->prepare (rate, later);
        auto fresh = std::make_unique<ReverbEngine>();
        fresh->prepare (rate, later);
        EXPECT_TRUE (bitIdentical (render (*used, programme, script, fixedBlocks (64)),
                                   render (*fresh, programme, script, fixedBlocks (64))))
            << "after prepare at " << rate;
    }
}
