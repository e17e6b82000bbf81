#pragma once

#include <cstdint>

// One complete set of effect parameters, passed by value between the processor, the engine,
// the factory presets and the editor. Field order is the parameter table's order.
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
    int32_t listen = 0;   // 0 full scene, 1 direct, 2 early reflections, 3 late field
};

// Replaces non-finite floats by their defaults, clamps every float to its range and repairs an
// out-of-range listen mode. The ranges live here, not in the host parameter table, so that the
// engine's limits hold for records that never came from a host parameter.
Settings sanitiseSettings (const Settings& settings) noexcept;

// True when the five fields that shape the early reflections are exactly equal.
bool sameGeometry (const Settings& a, const Settings& b) noexcept;
