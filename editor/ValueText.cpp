#include "ValueText.h"

#include <cmath>
#include <locale.h>
#include <stdlib.h>

namespace nivola::ui
{
namespace
{
// Typed numbers always use "." whatever locale the host has switched the process to, so the
// number is read under the C locale rather than the current one.
double readNumber (const char* text, char** end)
{
   #if JUCE_WINDOWS
    static const _locale_t cLocale = _create_locale (LC_NUMERIC, "C");
    return _strtod_l (text, end, cLocale);
   #else
    static const locale_t cLocale = newlocale (LC_NUMERIC_MASK, "C", static_cast<locale_t> (nullptr));
    return strtod_l (text, end, cLocale);
   #endif
}

juce::String wholeNumber (double value)
{
    return juce::String (juce::roundToInt (value));
}
} // namespace

bool isPercentParameter (const juce::String& parameterId)
{
    return parameterId != "room" && parameterId != "decay" && parameterId != "damping"
        && parameterId != "lowcut" && parameterId != "lowfocus" && parameterId != "output"
        && parameterId != "pan";
}

juce::String formatValue (const juce::String& parameterId, double plainValue)
{
    if (parameterId == "pan")
    {
        if (std::abs (plainValue) < 0.005)
            return "CENTER";

        return wholeNumber (std::abs (plainValue) * 100.0) + (plainValue < 0.0 ? " L" : " R");
    }

    if (parameterId == "room")
        return juce::String (plainValue, 1) + " m";

    if (parameterId == "decay")
        return juce::String (plainValue, 2) + " s";

    if (parameterId == "damping")
        return juce::String (plainValue / 1000.0, 2) + " kHz";

    if (parameterId == "lowcut" || parameterId == "lowfocus")
        return wholeNumber (plainValue) + " Hz";

    if (parameterId == "output")
        return juce::String (plainValue, 1) + " dB";

    return wholeNumber (plainValue * 100.0) + " %";
}

bool parseValue (const juce::String& parameterId, juce::String text, double& result)
{
    text = text.trim().toLowerCase().replace (",", ".");

    if (parameterId == "pan" && text == "center")
    {
        result = 0.0;
        return true;
    }

    // The UTF-8 copy ends in a zero byte, so reading the number cannot run past the text.
    const char* const utf8 = text.toRawUTF8();
    char* end = nullptr;
    const double number = readNumber (utf8, &end);

    if (end == utf8 || ! std::isfinite (number))
        return false;

    const auto unit = juce::String::fromUTF8 (end).trim();
    double value = 0.0;

    if (isPercentParameter (parameterId))
    {
        if (unit.isNotEmpty() && unit != "%")
            return false;

        value = number / 100.0;
    }
    else if (parameterId == "pan")
    {
        if (unit == "l")
            value = -std::abs (number) / 100.0;
        else if (unit.isEmpty() || unit == "r" || unit == "%")
            value = number / 100.0;
        else
            return false;
    }
    else if (parameterId == "damping")
    {
        if (unit == "khz" || unit == "k")
            value = number * 1000.0;
        else if (unit.isEmpty() || unit == "hz")
            value = number;
        else
            return false;
    }
    else
    {
        const char* const accepted = parameterId == "room"     ? "m"
                                   : parameterId == "decay"    ? "s"
                                   : parameterId == "output"   ? "db"
                                                               : "hz";
        if (unit.isNotEmpty() && unit != accepted)
            return false;

        value = number;
    }

    // A huge number typed in kilohertz may overflow to infinity once scaled; it stays accepted,
    // and the caller limits it to the range like any other value beyond it.
    result = value;
    return true;
}
} // namespace nivola::ui
