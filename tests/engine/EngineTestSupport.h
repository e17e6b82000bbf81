#pragma once

#include "ReferenceEngine.h"
#include "ReverbEngine.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace enginetest
{
// Long renders are cut down in unoptimised (sanitiser) builds so the suite stays quick there.
#ifdef NDEBUG
constexpr double renderScale = 1.0;
#else
constexpr double renderScale = 0.2;
#endif

//==============================================================================
// The float fields of Settings with their ranges and defaults, written out independently of
// the engine's own table.
struct FloatField
{
    const char* name;
    float Settings::*member;
    float minimum, maximum, fallback;
};

inline const FloatField floatFields[] = {
    { "depth",      &Settings::depth,      0.0f,    1.0f,     0.3f },
    { "room",       &Settings::room,       4.0f,    30.0f,    10.0f },
    { "pan",        &Settings::pan,        -1.0f,   1.0f,     0.0f },
    { "spread",     &Settings::spread,     0.0f,    1.0f,     0.55f },
    { "absorption", &Settings::absorption, 0.0f,    1.0f,     0.45f },
    { "early",      &Settings::early,      0.0f,    2.0f,     0.85f },
    { "tail",       &Settings::tail,       0.0f,    1.5f,     0.22f },
    { "decay",      &Settings::decay,      0.15f,   6.0f,     1.2f },
    { "damping",    &Settings::damping,    800.0f,  18000.0f, 6500.0f },
    { "lowcut",     &Settings::lowcut,     20.0f,   600.0f,   90.0f },
    { "width",      &Settings::width,      0.0f,    1.6f,     1.0f },
    { "lowfocus",   &Settings::lowfocus,   40.0f,   500.0f,   180.0f },
    { "air",        &Settings::air,        0.0f,    1.0f,     0.4f },
    { "protect",    &Settings::protect,    0.0f,    1.0f,     0.35f },
    { "motion",     &Settings::motion,     0.0f,    1.0f,     0.15f },
    { "levellock",  &Settings::levellock,  0.0f,    1.0f,     1.0f },
    { "mix",        &Settings::mix,        0.0f,    1.0f,     1.0f },
    { "output",     &Settings::output,     -24.0f,  12.0f,    -3.0f },
};

inline bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

inline ::testing::AssertionResult settingsEqual (const Settings& a, const Settings& b)
{
    for (const auto& field : floatFields)
        if (! sameBits (a.*field.member, b.*field.member))
            return ::testing::AssertionFailure() << field.name << ": " << a.*field.member << " vs " << b.*field.member;

    if (a.routing != b.routing || a.bypass != b.bypass || a.listen != b.listen)
        return ::testing::AssertionFailure() << "routing/bypass/listen differ";

    return ::testing::AssertionSuccess();
}

//==============================================================================
// A small deterministic generator, so that signals do not depend on the standard library's
// distribution algorithms.
class Noise
{
public:
    explicit Noise (uint32_t seed) : state (seed * 2654435761u + 0x9e3779b9u) {}

    uint32_t nextBits()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Uniform in [-1, 1).
    float next() { return static_cast<float> (nextBits() >> 8) * (2.0f / 16777216.0f) - 1.0f; }

    // Uniform in [0, 1).
    float unit() { return static_cast<float> (nextBits() >> 8) * (1.0f / 16777216.0f); }

    int between (int lo, int hi) { return lo + static_cast<int> (nextBits() % static_cast<uint32_t> (hi - lo + 1)); }

private:
    uint32_t state;
};

inline std::vector<float> makeNoise (std::size_t n, uint32_t seed, float amplitude = 1.0f)
{
    Noise noise (seed);
    std::vector<float> v (n);
    for (auto& x : v)
        x = amplitude * noise.next();
    return v;
}

struct StereoSignal
{
    std::vector<float> left, right;

    explicit StereoSignal (std::size_t n = 0) : left (n, 0.0f), right (n, 0.0f) {}
    std::size_t size() const { return left.size(); }
};

inline StereoSignal makeNoiseSignal (std::size_t n, uint32_t seed)
{
    StereoSignal s (n);
    s.left = makeNoise (n, seed);
    s.right = makeNoise (n, seed + 1000);
    return s;
}

// Full-scale programme material: noise bursts of changing level and stereo balance, silences long
// enough for the tails to decay into the flush threshold, isolated impulses and a low tone.
inline StereoSignal makeProgramme (std::size_t n, double sampleRate, uint32_t seed)
{
    StereoSignal s (n);
    Noise noise (seed);
    const auto segment = static_cast<std::size_t> (0.35 * sampleRate) + 1;

    for (std::size_t start = 0, index = 0; start < n; start += segment, ++index)
    {
        const auto end = std::min (n, start + segment);
        const float level = 0.25f + 0.75f * noise.unit();
        const float balance = noise.next();

        for (std::size_t i = start; i < end; ++i)
        {
            switch (index % 5)
            {
                case 0:
                case 3:
                    s.left[i] = level * (1.0f - std::max (balance, 0.0f)) * noise.next();
                    s.right[i] = level * (1.0f + std::min (balance, 0.0f)) * noise.next();
                    break;
                case 1:
                    s.left[i] = s.right[i] = (i - start) % 4000 == 0 ? 1.0f : 0.0f;
                    break;
                case 2:
                    s.left[i] = 0.9f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 110.0 * (double) i / sampleRate));
                    s.right[i] = -s.left[i];
                    break;
                default:
                    break; // silence
            }
        }
    }

    return s;
}

// Puts NaN, infinities and values of flushable magnitude into a signal here and there.
inline void sprinkleBadSamples (StereoSignal& s, uint32_t seed)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e-26f, -1.0e-30f, 1.0e-40f,
                          std::numeric_limits<float>::denorm_min() };
    Noise noise (seed);
    for (std::size_t i = (std::size_t) noise.between (0, 500); i < s.size(); i += (std::size_t) noise.between (200, 3000))
    {
        const auto value = bad[noise.between (0, (int) std::size (bad) - 1)];
        (noise.between (0, 1) == 0 ? s.left : s.right)[i] = value;
    }
}

//==============================================================================
// One scripted event: from `position` on, the settings in force are `settings`; with `reset`
// the engine is reset first.
struct ScriptEvent
{
    std::size_t position;
    Settings settings;
    bool reset = false;
};

using Script = std::vector<ScriptEvent>;
using BlockSizes = std::function<int()>;

inline BlockSizes fixedBlocks (int size)
{
    return [size] { return size; };
}

inline BlockSizes randomBlocks (uint32_t seed, int largest)
{
    return [noise = Noise (seed), largest]() mutable { return noise.between (1, largest); };
}

// How the channel buffers are handed to process.
enum class Buffers
{
    separate,    // stereo input, separate output buffers
    mono,        // left input only (null right input), separate output buffers
    inPlace,     // stereo, the outputs are the input buffers
    monoInPlace  // left input only, the left output is the input buffer
};

// Renders `input` through `engine` as a host would: blocks of the sizes given, each preceded by
// setParameters with the settings in force, and a block boundary at every scripted event. The
// engine must already be prepared with the defaults or with the script's first settings.
// `afterEachBlock`, when given, looks at the engine between blocks.
template <typename Engine>
StereoSignal render (Engine& engine, const StereoSignal& input, const Script& script,
                     const BlockSizes& nextBlockSize, Buffers buffers = Buffers::separate,
                     const std::function<void()>& afterEachBlock = {})
{
    const bool mono = buffers == Buffers::mono || buffers == Buffers::monoInPlace;
    const bool inPlace = buffers == Buffers::inPlace || buffers == Buffers::monoInPlace;

    StereoSignal out (input.size());
    if (inPlace)
        out.left = input.left;
    if (buffers == Buffers::inPlace)
        out.right = input.right;

    Settings current;
    std::size_t nextEvent = 0;

    for (std::size_t pos = 0; pos < input.size();)
    {
        while (nextEvent < script.size() && script[nextEvent].position <= pos)
        {
            current = script[nextEvent].settings;
            if (script[nextEvent].reset)
                engine.reset();
            ++nextEvent;
        }

        auto length = std::min<std::size_t> (static_cast<std::size_t> (std::max (1, nextBlockSize())), input.size() - pos);
        if (nextEvent < script.size())
            length = std::min (length, script[nextEvent].position - pos);

        const float* inLeft = (inPlace ? out.left : input.left).data() + pos;
        const float* inRight = mono ? nullptr : (inPlace ? out.right : input.right).data() + pos;

        engine.setParameters (current);
        engine.process (inLeft, inRight, out.left.data() + pos, out.right.data() + pos, static_cast<int> (length));
        pos += length;

        if (afterEachBlock)
            afterEachBlock();
    }

    return out;
}

// A busy automation script: every ~`interval` seconds some parameters move, including the room
// geometry (often while a crossfade still runs), switches and glides that overlap.
inline Script makeAutomation (std::size_t n, double sampleRate, uint32_t seed, double interval = 0.2)
{
    Script script;
    Noise noise (seed);
    Settings s;
    const auto step = static_cast<std::size_t> (interval * sampleRate);

    for (std::size_t pos = step / 3; pos < n; pos += step / 2 + static_cast<std::size_t> (noise.unit() * (double) step))
    {
        switch (noise.between (0, 7))
        {
            case 0: s.room = 4.0f + 26.0f * noise.unit(); s.depth = noise.unit(); break;
            case 1: s.pan = noise.next(); s.spread = noise.unit(); s.absorption = noise.unit(); break;
            case 2: s.decay = 0.15f + 5.85f * noise.unit(); s.damping = 800.0f + 17200.0f * noise.unit(); break;
            case 3: s.mix = noise.unit(); s.levellock = noise.unit(); s.output = -12.0f * noise.unit(); break;
            case 4: s.listen = noise.between (0, 3); s.routing = noise.between (0, 3) == 0; break;
            case 5: s.bypass = ! s.bypass && noise.between (0, 2) == 0; s.lowcut = 20.0f + 580.0f * noise.unit(); break;
            case 6: s.lowfocus = 40.0f + 460.0f * noise.unit(); s.width = 1.6f * noise.unit(); s.air = noise.unit(); break;
            default: s.early = 2.0f * noise.unit(); s.tail = 1.5f * noise.unit(); s.protect = noise.unit(); s.motion = noise.unit(); break;
        }

        script.push_back ({ pos, s });

        // A second geometry change soon after, so that a change arrives during a crossfade.
        if (noise.between (0, 2) == 0)
        {
            s.room = 4.0f + 26.0f * noise.unit();
            script.push_back ({ pos + static_cast<std::size_t> (0.02 * sampleRate), s });
        }
    }

    return script;
}

//==============================================================================
inline ::testing::AssertionResult bitIdentical (const StereoSignal& a, const StereoSignal& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "lengths differ";

    for (std::size_t i = 0; i < a.size(); ++i)
        if (! sameBits (a.left[i], b.left[i]) || ! sameBits (a.right[i], b.right[i]))
            return ::testing::AssertionFailure() << "first difference at sample " << i << ": (" << a.left[i] << ", "
                                                 << a.right[i] << ") vs (" << b.left[i] << ", " << b.right[i] << ")";

    return ::testing::AssertionSuccess();
}

inline float maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::fabs (a[i] - b[i]));
    return worst;
}

inline bool allFinite (const float* x, std::size_t n)
{
    return std::all_of (x, x + n, [] (float v) { return std::isfinite (v); });
}

inline bool allFinite (const std::vector<float>& v)
{
    return allFinite (v.data(), v.size());
}

inline float peak (const std::vector<float>& v)
{
    float p = 0.0f;
    for (auto x : v)
        p = std::max (p, std::fabs (x));
    return p;
}

// Every stored float of the engine, its banks and its late field is finite.
inline ::testing::AssertionResult engineStateFinite (const ReverbEngine& e)
{
    const auto check = [] (const char* what, const float* x, std::size_t n) -> std::string
    {
        return allFinite (x, n) ? std::string() : std::string (what);
    };

    std::string bad;
    for (const auto& line : e.inputLines)
        bad += check ("inputLines ", line.buffer.data(), line.buffer.size());
    for (const auto& bank : e.banks)
        bad += check ("tap states ", bank.lowpassState, EarlyReflectionBank::numTaps);
    for (const auto& line : e.late.lines)
        bad += check ("late lines ", line.buffer.data(), line.buffer.size());
    for (int k = 0; k < LateField::numDiffusers; ++k)
    {
        bad += check ("diffusers ", e.late.diffuserLeft[k].line.buffer.data(), e.late.diffuserLeft[k].line.buffer.size());
        bad += check ("diffusers ", e.late.diffuserRight[k].line.buffer.data(), e.late.diffuserRight[k].line.buffer.size());
    }
    bad += check ("dampState ", e.late.dampState, LateField::numLines);

    const float scalars[] = { e.airState[0], e.airState[1], e.lowCutState[0], e.lowCutState[1],
                              e.bassFocusState, e.fastEnvelope, e.slowEnvelope };
    bad += check ("filter states ", scalars, std::size (scalars));

    for (const auto& ramp : e.ramps)
        bad += check ("ramps ", &ramp.current, 1);

    if (bad.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "non-finite values in: " << bad;
}
} // namespace enginetest
