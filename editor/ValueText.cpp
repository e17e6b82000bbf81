#include "ValueText.h"

#include <cmath>
#include <locale.h>
#include <optional>
#include <stdlib.h>
#include <utility>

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

// The format and unit of a parameter as its row gives them; an id outside the table is shown as
// a percentage.
struct TextForm
{
    ValueFormat format = ValueFormat::percent;
    juce::String unit;
};

TextForm textFormOf (const ParameterSpec& parameter)
{
    return { parameter.format, parameter.label };
}

TextForm textFormOf (const juce::String& parameterId)
{
    if (const auto* spec = findParameterSpec (parameterId))
        return textFormOf (*spec);

    return {};
}

// The plain value a typed number means with the unit typed after it, or nothing for a unit the
// format does not take. Units are compared in lower case.
std::optional<double> plainValueOf (const TextForm& form, double number, const juce::String& typedUnit)
{
    const auto unit = form.unit.toLowerCase();

    switch (form.format)
    {
        case ValueFormat::percent:
            if (typedUnit.isEmpty() || typedUnit == "%")
                return number / 100.0;
            break;

        case ValueFormat::position:
            if (typedUnit == "l")
                return -std::abs (number) / 100.0;
            if (typedUnit.isEmpty() || typedUnit == "r" || typedUnit == "%")
                return number / 100.0;
            break;

        case ValueFormat::thousandsOfUnit:
            if (typedUnit == "k" + unit || typedUnit == "k")
                return number * 1000.0;
            if (typedUnit.isEmpty() || typedUnit == unit)
                return number;
            break;

        case ValueFormat::wholeNumber:
        case ValueFormat::oneDecimal:
        case ValueFormat::twoDecimals:
            if (typedUnit.isEmpty() || typedUnit == unit)
                return number;
            break;
    }

    return std::nullopt;
}

juce::String formatText (const TextForm& form, double plainValue)
{
    switch (form.format)
    {
        case ValueFormat::position:
            if (std::abs (plainValue) < 0.005)
                return "CENTER";

            return wholeNumber (std::abs (plainValue) * 100.0) + (plainValue < 0.0 ? " L" : " R");

        case ValueFormat::wholeNumber:     return wholeNumber (plainValue) + " " + form.unit;
        case ValueFormat::oneDecimal:      return juce::String (plainValue, 1) + " " + form.unit;
        case ValueFormat::twoDecimals:     return juce::String (plainValue, 2) + " " + form.unit;
        case ValueFormat::thousandsOfUnit: return juce::String (plainValue / 1000.0, 2) + " k" + form.unit;
        case ValueFormat::percent:         break;
    }

    return wholeNumber (plainValue * 100.0) + " %";
}

bool parseText (const TextForm& form, juce::String text, double& result)
{
    text = text.trim().toLowerCase().replace (",", ".");

    if (form.format == ValueFormat::position && text == "center")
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

    const auto value = plainValueOf (form, number, juce::String::fromUTF8 (end).trim());

    if (! value.has_value())
        return false;

    // A huge number typed in thousands may overflow to infinity once scaled; it stays accepted,
    // and the caller limits it to the range like any other value beyond it.
    result = *value;
    return true;
}
} // namespace

bool isPercentParameter (const juce::String& parameterId)
{
    return textFormOf (parameterId).format == ValueFormat::percent;
}

juce::String formatValue (const ParameterSpec& parameter, double plainValue)
{
    return formatText (textFormOf (parameter), plainValue);
}

juce::String formatValue (const juce::String& parameterId, double plainValue)
{
    return formatText (textFormOf (parameterId), plainValue);
}

bool parseValue (const ParameterSpec& parameter, juce::String text, double& result)
{
    return parseText (textFormOf (parameter), std::move (text), result);
}

bool parseValue (const juce::String& parameterId, juce::String text, double& result)
{
    return parseText (textFormOf (parameterId), std::move (text), result);
}
} // namespace nivola::ui
