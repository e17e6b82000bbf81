/*
 * Checks the settings record's sanitising against every float field's own range. Each field in
 * floatFields gives a member pointer, a name, a fallback and a minimum and maximum. The tests
 * write values into a default Settings through that pointer, pass it to sanitiseSettings, and
 * compare the result with sameBits and settingsEqual. Other tests cover listen, the routing and
 * bypass switches, idempotence, and which fields sameGeometry compares.
 */
#include "EngineTestSupport.h"

#include <cstdint>
#include <limits>
#include <string>

using namespace enginetest;

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();

// A value put into one field, and what sanitising must make of it, given that field's range.
struct Probe
{
    // Used only in trace and failure messages.
    const char* name;
    float (*input) (const FloatField&);
    float (*expected) (const FloatField&);
};

// Each probe derives its input and expected output from the field under test, so one table covers
// fields with different ranges. For example, with minimum 0 and maximum 1, "max + range" writes 2
// and expects 1.
const Probe probes[] = {
    { "NaN",               [] (const FloatField&) { return quietNaN; },                                   [] (const FloatField& f) { return f.fallback; } },
    { "+infinity",         [] (const FloatField&) { return infinity; },                                   [] (const FloatField& f) { return f.fallback; } },
    { "-infinity",         [] (const FloatField&) { return -infinity; },                                  [] (const FloatField& f) { return f.fallback; } },
    { "largest float",     [] (const FloatField&) { return std::numeric_limits<float>::max(); },     [] (const FloatField& f) { return f.maximum; } },
    { "lowest float",      [] (const FloatField&) { return std::numeric_limits<float>::lowest(); },  [] (const FloatField& f) { return f.minimum; } },
    { "just above max",    [] (const FloatField& f) { return std::nextafter (f.maximum, infinity); },     [] (const FloatField& f) { return f.maximum; } },
    { "just below min",    [] (const FloatField& f) { return std::nextafter (f.minimum, -infinity); },    [] (const FloatField& f) { return f.minimum; } },
    { "max + range",       [] (const FloatField& f) { return f.maximum + (f.maximum - f.minimum); }, [] (const FloatField& f) { return f.maximum; } },
    { "min - range",       [] (const FloatField& f) { return f.minimum - (f.maximum - f.minimum); }, [] (const FloatField& f) { return f.minimum; } },
    { "exactly max",       [] (const FloatField& f) { return f.maximum; },                           [] (const FloatField& f) { return f.maximum; } },
    { "exactly min",       [] (const FloatField& f) { return f.minimum; },                           [] (const FloatField& f) { return f.minimum; } },
    { "inside the range",  [] (const FloatField& f) { return f.minimum + 0.3f * (f.maximum - f.minimum); },
                           [] (const FloatField& f) { return f.minimum + 0.3f * (f.maximum - f.minimum); } },
    // Subnormals are ordinary finite values: kept where the range allows them, clamped otherwise.
    { "positive subnormal", [] (const FloatField&) { return 1.0e-40f; },
                            [] (const FloatField& f) { return f.minimum > 1.0e-40f ? f.minimum : 1.0e-40f; } },
    { "negative subnormal", [] (const FloatField&) { return -1.0e-40f; },
                            [] (const FloatField& f) { return f.minimum > -1.0e-40f ? f.minimum : -1.0e-40f; } },
};
} // namespace

// A default record must already be sanitised: sanitising it changes nothing.
TEST (Settings, DefaultRecordHoldsTheDefaults)
{
    const Settings s;

    for (const auto& field : floatFields)
        EXPECT_TRUE (sameBits (s.*field.member, field.fallback)) << field.name;

    EXPECT_FALSE (s.routing);
    EXPECT_FALSE (s.bypass);
    EXPECT_EQ (s.listen, 0);
    EXPECT_TRUE (settingsEqual (sanitiseSettings (s), s));
}

TEST (Settings, EveryFloatIsRepairedOrClampedAndNoOtherFieldMoves)
{
    for (const auto& field : floatFields)
        for (const auto& probe : probes)
        {
            // The trace names the field and the probe, so a failure inside the double loop can be
            // told apart.
            SCOPED_TRACE (std::string (field.name) + " = " + probe.name);

            Settings in;
            // Only one field differs from the defaults, so any other change in the output comes
            // from sanitising.
            in.*field.member = probe.input (field);
            const auto out = sanitiseSettings (in);

            EXPECT_TRUE (sameBits (out.*field.member, probe.expected (field)))
                << "got " << out.*field.member << ", expected " << probe.expected (field);

            Settings expected;
            // Copying just the tested field into a default record makes settingsEqual check that
            // every other field kept its default.
            expected.*field.member = out.*field.member;
            EXPECT_TRUE (settingsEqual (out, expected));
        }
}

TEST (Settings, ListenOutsideZeroToThreeBecomesFullScene)
{
    const struct
    {
        // Values from 4 up, and any negative value down to the int32 minimum, must map to 0.
        int32_t in, out;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 0 }, { 100, 0 }, { -1, 0 },
                  { std::numeric_limits<int32_t>::min(), 0 }, { std::numeric_limits<int32_t>::max(), 0 } };

    for (const auto& c : cases)
    {
        Settings s;
        s.listen = c.in;
        EXPECT_EQ (sanitiseSettings (s).listen, c.out) << "listen " << c.in;
    }
}

TEST (Settings, RoutingAndBypassPassThroughWhileEverythingElseIsRepaired)
{
    for (const bool routing : { false, true })
        for (const bool bypass : { false, true })
        {
            Settings s;
            for (const auto& field : floatFields)
                s.*field.member = quietNaN;
            s.routing = routing;
            s.bypass = bypass;
            // -7 is out of range and must come back as 0, the default, so the whole-record
            // comparison below can use a default record.
            s.listen = -7;

            const auto out = sanitiseSettings (s);
            EXPECT_EQ (out.routing, routing);
            EXPECT_EQ (out.bypass, bypass);

            Settings expected;
            expected.routing = routing;
            expected.bypass = bypass;
            EXPECT_TRUE (settingsEqual (out, expected));
        }
}

TEST (Settings, SanitisedRecordsAreInRangeAndSanitisingAgainChangesNothing)
{
    Noise noise (17);
    const float unusual[] = { quietNaN, infinity, -infinity, 1.0e-40f, -1.0e-40f, 0.0f, -0.0f, 1.0e30f, -1.0e30f };

    for (int record = 0; record < 200; ++record)
    {
        Settings s;
        for (const auto& field : floatFields)
        {
            const int pick = noise.between (0, 12);
            // Picks 0 to 8 take one of the unusual values. Higher picks take a random value
            // reaching 10 beyond each end of the range: for minimum 0 and maximum 1, that is -10
            // to 11.
            s.*field.member = pick < 9 ? unusual[pick] : (field.minimum - 10.0f) + (field.maximum - field.minimum + 20.0f) * noise.unit();
        }
        s.routing = noise.between (0, 1) == 1;
        s.bypass = noise.between (0, 1) == 1;
        // The span -3 to 6 puts listen out of range on both sides.
        s.listen = noise.between (-3, 6);

        const auto once = sanitiseSettings (s);
        // A sanitised record must pass through a second sanitise unchanged.
        EXPECT_TRUE (settingsEqual (sanitiseSettings (once), once)) << "record " << record;

        for (const auto& field : floatFields)
        {
            const float v = once.*field.member;
            EXPECT_TRUE (v >= field.minimum && v <= field.maximum) << field.name << " = " << v;
        }
        EXPECT_TRUE (once.listen >= 0 && once.listen <= 3);
    }
}

TEST (Settings, GeometryIsExactlyTheFirstFiveFields)
{
    const std::string geometry[] = { "depth", "room", "pan", "spread", "absorption" };
    const Settings base;

    for (const auto& field : floatFields)
    {
        Settings changed = base;
        // A one-step nextafter nudge is the smallest possible change, so sameGeometry must catch
        // even that for the five geometry fields and ignore it for every other field.
        changed.*field.member = std::nextafter (base.*field.member, infinity);
        const bool isGeometry = std::find (std::begin (geometry), std::end (geometry), field.name) != std::end (geometry);
        EXPECT_EQ (sameGeometry (base, changed), ! isGeometry) << field.name;
    }

    Settings switches = base;
    switches.routing = true;
    switches.bypass = true;
    switches.listen = 2;
    EXPECT_TRUE (sameGeometry (base, switches));
}
