/*
 * Tests how parameter values become text and how typed text becomes values. formatValue turns an
 * id and a value into display text with the unit and rounding of the parameter's class. parseValue
 * reads text back; it returns false and leaves its result untouched when it rejects the text. Most
 * tests run over tables of cases. Further tests check that parsing formatted text round-trips,
 * that a decimal comma locale set on the process does not change parsing, and that the units shown
 * match the labels in parameterSpecs.
 */
#include "ParameterSpecs.h"
#include "ValueText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using nivola::ui::formatValue;
using nivola::ui::isPercentParameter;
using nivola::ui::parseValue;

namespace
{
// The rejection loop and the percent-class test both walk this list, so a new id added here must
// be rejected by the same strings as the others and is expected to be a percent parameter unless
// it joins that test's exclusion list.
const char* const allIds[] = { "depth", "room", "pan", "spread", "absorption", "early", "tail", "decay", "damping",
                               "lowcut", "width", "lowfocus", "air", "protect", "motion", "levellock", "mix", "output" };

struct FormatCase
{
    const char* id;
    double value;
    const char* expected;
};

// Ties go to the even neighbour; a negative value keeps its sign even when every printed digit
// is zero; pan shows its side and only a magnitude below half a percent as the centre.
const FormatCase formatCases[] = {
    { "depth", 0.3, "30 %" },
    { "depth", 0.125, "12 %" },
    { "depth", 0.375, "38 %" },
    { "depth", 0.0, "0 %" },
    { "early", 2.0, "200 %" },
    { "width", 1.6, "160 %" },
    { "mix", 0.85, "85 %" },
    { "pan", 0.0, "CENTER" },
    { "pan", 0.004, "CENTER" },
    { "pan", -0.004, "CENTER" },
    { "pan", 0.005, "0 R" },
    { "pan", 0.125, "12 R" },
    { "pan", 0.3, "30 R" },
    { "pan", -0.3, "30 L" },
    { "pan", -1.0, "100 L" },
    { "room", 10.0, "10.0 m" },
    { "room", 4.25, "4.2 m" },
    { "decay", 1.2, "1.20 s" },
    { "damping", 6500.0, "6.50 kHz" },
    { "damping", 18000.0, "18.00 kHz" },
    { "damping", 800.0, "0.80 kHz" },
    { "lowcut", 90.0, "90 Hz" },
    { "lowfocus", 180.5, "180 Hz" },
    { "lowfocus", 181.5, "182 Hz" },
    { "output", -3.0, "-3.0 dB" },
    { "output", -0.04, "-0.0 dB" },
    { "output", 12.0, "12.0 dB" },
    { "output", 1234.5, "1234.5 dB" },
};

// expected is compared with EXPECT_DOUBLE_EQ, which also holds for two infinities of the same
// sign, as the overflow cases below need.
struct ParseCase
{
    const char* id;
    const char* text;
    double expected;
};

// A percent value is the typed number divided by 100, so "0.5" on depth gives 0.005, not 0.5.
const ParseCase acceptedCases[] = {
    // A typed number is always a percentage, with or without the sign.
    { "depth", " 50 % ", 0.5 },
    { "depth", "50", 0.5 },
    { "depth", "50%", 0.5 },
    { "depth", "0.5", 0.005 },
    { "depth", "1,5", 0.015 },
    { "depth", "+25", 0.25 },
    { "early", "180 %", 1.8 },
    { "mix", "-10", -0.1 },
    // Only "l" forces the left side; every other form keeps the number's sign.
    { "pan", "CENTER", 0.0 },
    { "pan", "Center ", 0.0 },
    { "pan", "center", 0.0 },
    { "pan", "20L", -0.2 },
    { "pan", "20 l", -0.2 },
    { "pan", "-20 l", -0.2 },
    { "pan", "20 R", 0.2 },
    { "pan", "-20 r", -0.2 },
    { "pan", "20 %", 0.2 },
    { "pan", "-35", -0.35 },
    { "damping", "1,5 k", 1500.0 },
    { "damping", "1.5 KHZ", 1500.0 },
    { "damping", "12kHz", 12000.0 },
    { "damping", "6500 Hz", 6500.0 },
    { "damping", "6.5", 6.5 },
    // Finite as typed, infinite once scaled to hertz: still a number, which the caller limits.
    { "damping", "1e306 k", std::numeric_limits<double>::infinity() },
    { "damping", "-1e306 khz", -std::numeric_limits<double>::infinity() },
    { "room", "12 m", 12.0 },
    { "room", "12M", 12.0 },
    { "room", "50", 50.0 },
    { "decay", "2.5 S", 2.5 },
    { "decay", "0,3", 0.3 },
    { "output", "-3 dB", -3.0 },
    { "output", "+6 DB", 6.0 },
    { "output", "-80", -80.0 },
    { "lowcut", "90hz", 90.0 },
    { "lowcut", "1e3", 1000.0 },
   #if ! JUCE_WINDOWS
    // The C runtime reads hexadecimal on Linux; msvcrt, which the Windows build links, does not.
    { "lowcut", "0x10", 16.0 },
   #endif
    { "lowfocus", "200   HZ", 200.0 },
    { "lowfocus", ".5", 0.5 },
};

struct RejectCase
{
    const char* id;
    const char* text;
};

// Rejected only for the parameter named: a unit of another class ("50 m" on depth, "50%" on room),
// a unit split by a space, or a number such as "1e400" that is already infinite as typed, unlike
// "1e306 k", which overflows only once scaled.
const RejectCase rejectedCases[] = {
    { "depth", "50%%" },
    { "depth", "center" },
    { "depth", "1.5.3" },
    { "depth", "50 m" },
    { "pan", "centre" },
    { "pan", "c" },
    { "pan", "mid" },
    { "pan", "20 lr" },
    { "pan", "center 5" },
    { "room", "50%" },
    { "room", "12 s" },
    { "decay", "2 m" },
    { "lowcut", "12 khz" },
    { "lowfocus", "12 k" },
    { "damping", "12 k hz" },
    { "damping", "12 m" },
    { "output", "3 d b" },
    { "output", "1e400" },
   #if JUCE_WINDOWS
    // msvcrt reads the "0" and leaves "x10", which is no unit.
    { "lowcut", "0x10" },
   #endif
};

// Rejected for every parameter.
const char* const rejectedEverywhere[] = { "", "   ", "abc", "12abc", "%", "-", ".", "inf", "-inf", "nan",
                                           "infinity", "e5", "1e", "--5", "5 5" };
} // namespace

TEST (ValueText, FormatsEachClassWithItsUnitAndRounding)
{
    for (const auto& c : formatCases)
        EXPECT_EQ (formatValue (c.id, c.value), juce::String (c.expected)) << c.id << " " << c.value;
}

TEST (ValueText, AcceptsNumbersWithTheirClassUnitsInAnyLetterCase)
{
    for (const auto& c : acceptedCases)
    {
        // Seeded with a value no case expects, so a parse that returns true without writing its
        // result fails the equality check.
        double result = 123.0;
        EXPECT_TRUE (parseValue (c.id, c.text, result)) << c.id << " '" << c.text << "'";
        EXPECT_DOUBLE_EQ (result, c.expected) << c.id << " '" << c.text << "'";
    }
}

TEST (ValueText, RejectsWithoutTouchingTheResult)
{
    for (const auto& c : rejectedCases)
    {
        // A rejected parse must leave the 123 in place, so it cannot write a partial value before
        // failing.
        double result = 123.0;
        EXPECT_FALSE (parseValue (c.id, c.text, result)) << c.id << " '" << c.text << "'";
        EXPECT_EQ (result, 123.0) << c.id << " '" << c.text << "'";
    }

    // Every id against every string in rejectedEverywhere: 18 ids times 15 strings, 270 checks.
    for (const auto* id : allIds)
    {
        for (const auto* text : rejectedEverywhere)
        {
            double result = 123.0;
            EXPECT_FALSE (parseValue (id, text, result)) << id << " '" << text << "'";
            EXPECT_EQ (result, 123.0) << id << " '" << text << "'";
        }
    }
}

TEST (ValueText, ParsesWhatItFormats)
{
    // The expected text is unused here. These values survive formatting exactly: 4250 shows as
    // "4.25 kHz" and reads back as 4250, and -0.42 shows as "42 L" and reads back as -0.42.
    const FormatCase values[] = { { "depth", 0.42, "" }, { "pan", -0.42, "" }, { "pan", 0.42, "" },
                                  { "room", 12.3, "" }, { "decay", 2.15, "" }, { "damping", 4250.0, "" },
                                  { "lowcut", 120.0, "" }, { "output", -7.5, "" } };

    for (const auto& v : values)
    {
        double result = 0.0;
        ASSERT_TRUE (parseValue (v.id, formatValue (v.id, v.value), result)) << v.id;
        // 1e-9 rather than exact equality, because 42 / 100 need not give the same bits as the
        // literal 0.42.
        EXPECT_NEAR (result, v.value, 1e-9) << v.id;
    }
}

namespace
{
// Switches LC_NUMERIC to a locale whose decimal point is a comma (Windows names it differently),
// compiling one with localedef into a temporary folder where none is installed. False when
// neither works.
bool useDecimalCommaLocale ([[maybe_unused]] const juce::File& scratch)
{
    // setlocale changes LC_NUMERIC whenever it succeeds, so a check that finds no comma can still
    // leave the locale switched; the test restores the saved locale whatever happens.
    auto hasDecimalComma = [] (const char* name)
    {
        return std::setlocale (LC_NUMERIC, name) != nullptr && std::strcmp (std::localeconv()->decimal_point, ",") == 0;
    };

    // The first name is the POSIX form, the second the Windows form.
    if (hasDecimalComma ("de_DE.UTF-8") || hasDecimalComma ("German_Germany.1252"))
        return true;

   #if JUCE_WINDOWS
    return false;
   #else
    // Compiles the de_DE locale with the UTF-8 charmap into the scratch folder; LOCPATH then makes
    // the C library look for locales there.
    juce::ChildProcess localedef;

    if (! localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                               scratch.getChildFile ("de_DE.UTF-8").getFullPathName() }))
        return false;

    // The wait's result is not checked; the final hasDecimalComma call decides whether the locale
    // is usable.
    localedef.waitForProcessToFinish (60000);
    setenv ("LOCPATH", scratch.getFullPathName().toRawUTF8(), 1);
    return hasDecimalComma ("de_DE.UTF-8");
   #endif
}
} // namespace

TEST (ValueText, ReadsAPointWhateverTheProcessLocale)
{
    // Copied into a std::string because later setlocale calls may overwrite the buffer the
    // returned pointer refers to.
    const std::string previous = std::setlocale (LC_NUMERIC, nullptr);
    const juce::TemporaryFile scratch;
    ASSERT_TRUE (scratch.getFile().createDirectory());

    const bool switched = useDecimalCommaLocale (scratch.getFile());
    double point = 0.0, comma = 0.0;
    // Both parses run while the comma locale is in effect, and their results are checked only
    // after the locale, LOCPATH and the folder are restored, so a skip or failure never leaves the
    // process switched.
    const bool pointAccepted = parseValue ("decay", "2.5 s", point);
    const bool commaAccepted = parseValue ("decay", "2,5 s", comma);

    std::setlocale (LC_NUMERIC, previous.c_str());
   #if ! JUCE_WINDOWS
    unsetenv ("LOCPATH");
   #endif
    scratch.getFile().deleteRecursively();

    if (! switched)
        GTEST_SKIP() << "no locale with a decimal comma could be made";

    // Each spelling must read as 2.5: the point in spite of the locale, the comma as it is read in
    // any locale ("1,5" above).
    EXPECT_TRUE (pointAccepted);
    EXPECT_DOUBLE_EQ (point, 2.5);
    EXPECT_TRUE (commaAccepted);
    EXPECT_DOUBLE_EQ (comma, 2.5);
}

TEST (ValueText, PercentClassIsEveryParameterWithoutAPhysicalUnit)
{
    for (const auto* id : allIds)
    {
        const juce::String s (id);
        // The seven parameters with a physical unit, plus pan, which shows a side.
        const bool expected = ! (s == "room" || s == "decay" || s == "damping" || s == "lowcut"
                                 || s == "lowfocus" || s == "output" || s == "pan");
        EXPECT_EQ (isPercentParameter (id), expected) << id;
    }

    // Matching is case-sensitive, so "Room" is not room, and an unknown id falls into the percent
    // class.
    EXPECT_TRUE (isPercentParameter ("Room"));
    EXPECT_TRUE (isPercentParameter ("anything"));
}

TEST (ValueText, ShowsAndTakesTheUnitHostsShow)
{
    // The editor's text and the host's label come from one row: a unit changed in the table
    // changes both, or this fails.
    for (const auto& spec : parameterSpecs)
    {
        const juce::String unit (spec.label);

        // Parameters without a label have no unit to compare.
        if (unit.isEmpty())
            continue;

        const auto shown = formatValue (spec.id, spec.defaultValue);
        // The " k" form admits a value shown with a kilo prefix, as damping is (6500 shows as
        // "6.50 kHz").
        EXPECT_TRUE (shown.endsWith (" " + unit) || shown.endsWith (" k" + unit)) << spec.id << " " << shown;

        double result = 0.0;
        EXPECT_TRUE (parseValue (spec.id, juce::String (spec.defaultValue) + " " + unit, result)) << spec.id;
        // The expected value is read from the same text that was parsed, so rounding in
        // juce::String's conversion of the default cannot cause a mismatch.
        EXPECT_DOUBLE_EQ (result, (double) juce::String (spec.defaultValue).getDoubleValue()) << spec.id;
    }
}
