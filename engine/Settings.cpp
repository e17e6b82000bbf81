#include "Settings.h"

#include <cmath>

namespace
{
struct FloatRange
{
    float Settings::*field;
    float minimum, maximum, fallback;
};

constexpr FloatRange floatRanges[] = {
    { &Settings::depth,      0.0f,    1.0f,     0.3f },
    { &Settings::room,       4.0f,    30.0f,    10.0f },
    { &Settings::pan,        -1.0f,   1.0f,     0.0f },
    { &Settings::spread,     0.0f,    1.0f,     0.55f },
    { &Settings::absorption, 0.0f,    1.0f,     0.45f },
    { &Settings::early,      0.0f,    2.0f,     0.85f },
    { &Settings::tail,       0.0f,    1.5f,     0.22f },
    { &Settings::decay,      0.15f,   6.0f,     1.2f },
    { &Settings::damping,    800.0f,  18000.0f, 6500.0f },
    { &Settings::lowcut,     20.0f,   600.0f,   90.0f },
    { &Settings::width,      0.0f,    1.6f,     1.0f },
    { &Settings::lowfocus,   40.0f,   500.0f,   180.0f },
    { &Settings::air,        0.0f,    1.0f,     0.4f },
    { &Settings::protect,    0.0f,    1.0f,     0.35f },
    { &Settings::motion,     0.0f,    1.0f,     0.15f },
    { &Settings::levellock,  0.0f,    1.0f,     1.0f },
    { &Settings::mix,        0.0f,    1.0f,     1.0f },
    { &Settings::output,     -24.0f,  12.0f,    -3.0f },
};
} // namespace

Settings sanitiseSettings (const Settings& settings) noexcept
{
    Settings result = settings;

    for (const auto& range : floatRanges)
    {
        float& value = result.*range.field;

        if (! std::isfinite (value))
            value = range.fallback;
        else if (value > range.maximum)
            value = range.maximum;
        else if (value < range.minimum)
            value = range.minimum;
    }

    if (result.listen < 0 || result.listen > 3)
        result.listen = 0;

    return result;
}

bool sameGeometry (const Settings& a, const Settings& b) noexcept
{
    return a.depth == b.depth && a.room == b.room && a.pan == b.pan
        && a.spread == b.spread && a.absorption == b.absorption;
}
