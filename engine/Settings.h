#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The listen modes in the order of their numbers: the full scene, the direct sound alone, the
// early reflections alone and the late field alone.
inline constexpr int32_t numListenModes = 4;

// One complete set of effect parameters, passed by value between the processor, the engine,
// the factory presets and the editor. Field order is the parameter table's order. The values
// below are the defaults everywhere: of a fresh record, of the host parameters and of a field
// that sanitising has to replace.
struct Settings
{
    float depth = 0.3f;
    float room = 10.0f;
    float pan = 0.0f;
    float spread = 0.55f;
    float absorption = 0.45f;
    float early = 0.85f;
    float tail = 0.22f;
    float decay = 1.2f;
    float damping = 6500.0f;
    float lowcut = 90.0f;
    float width = 1.0f;
    float lowfocus = 180.0f;
    float air = 0.4f;
    float protect = 0.35f;
    float motion = 0.15f;
    float levellock = 1.0f;
    float mix = 1.0f;
    float output = -3.0f;
    bool routing = false; // true = send (wet only)
    bool bypass = false;
    int32_t listen = 0;   // one of the numListenModes listen modes
};

// The limits of one float field. They belong to the engine, so that they hold for records that
// never came from a host parameter; the host parameters take their ranges from here.
struct FloatRange
{
    float Settings::*field;
    float minimum, maximum;
};

inline constexpr std::array<FloatRange, 18> floatRanges {{
    { &Settings::depth,      0.0f,    1.0f },
    { &Settings::room,       4.0f,    30.0f },
    { &Settings::pan,        -1.0f,   1.0f },
    { &Settings::spread,     0.0f,    1.0f },
    { &Settings::absorption, 0.0f,    1.0f },
    { &Settings::early,      0.0f,    2.0f },
    { &Settings::tail,       0.0f,    1.5f },
    { &Settings::decay,      0.15f,   6.0f },
    { &Settings::damping,    800.0f,  18000.0f },
    { &Settings::lowcut,     20.0f,   600.0f },
    { &Settings::width,      0.0f,    1.6f },
    { &Settings::lowfocus,   40.0f,   500.0f },
    { &Settings::air,        0.0f,    1.0f },
    { &Settings::protect,    0.0f,    1.0f },
    { &Settings::motion,     0.0f,    1.0f },
    { &Settings::levellock,  0.0f,    1.0f },
    { &Settings::mix,        0.0f,    1.0f },
    { &Settings::output,     -24.0f,  12.0f },
}};

// The range of a float field. Used in constant expressions, where a field without a range
// stops the build by reading past the end of the table.
constexpr const FloatRange& floatRangeOf (float Settings::*field) noexcept
{
    std::size_t i = 0;

    while (floatRanges[i].field != field)
        ++i;

    return floatRanges[i];
}

// Replaces non-finite floats by their defaults, clamps every float to its range and repairs an
// out-of-range listen mode.
Settings sanitiseSettings (const Settings& settings) noexcept;

// True when the five fields that shape the early reflections are exactly equal.
bool sameGeometry (const Settings& a, const Settings& b) noexcept;
