/*
 * Repairs a Settings record against the engine's float ranges and listen-mode count, and compares
 * the five fields that shape the early reflections of two records.
 */
#include "Settings.h"

#include <cmath>

Settings sanitiseSettings (const Settings& settings) noexcept
{
    static constexpr Settings defaults {};
    Settings result = settings;

    for (const auto& range : floatRanges)
    {
        float& value = result.*range.field;

        // A non-finite value takes its default rather than a limit: room 40 clamps to 30, while a
        // NaN room becomes 10.
        if (! std::isfinite (value))
            value = defaults.*range.field;
        else if (value > range.maximum)
            value = range.maximum;
        else if (value < range.minimum)
            value = range.minimum;
    }

    if (result.listen < 0 || result.listen >= numListenModes)
        result.listen = 0;

    return result;
}

bool sameGeometry (const Settings& a, const Settings& b) noexcept
{
    return a.depth == b.depth && a.room == b.room && a.pan == b.pan
        && a.spread == b.spread && a.absorption == b.absorption;
}
