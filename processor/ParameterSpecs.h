#pragma once

#include "Settings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <string_view>

// How the editor writes a parameter's value under its knob, together with the parameter's unit,
// and reads a value typed there.
enum class ValueFormat
{
    percent,          // the value as a whole percentage: 0.85 reads "85 %"
    position,         // "CENTER", or the whole percentage to the left or right: -0.3 reads "30 L"
    wholeNumber,      // "90 Hz"
    oneDecimal,       // "10.0 m"
    twoDecimals,      // "1.20 s"
    thousandsOfUnit   // in thousands of the unit with two decimals: 6500 Hz reads "6.50 kHz"
};

// One continuous host parameter: its identity, how hosts and the editor show it, its range and
// the Settings field it feeds. The order of parameterSpecs is the order of the float fields in
// Settings and the order in which hosts list the parameters.
struct ParameterSpec
{
    const char* id;
    const char* name;
    const char* label; // the unit of the plain value, empty when it has none
    float min;
    float max;
    float defaultValue;
    float skew;
    float Settings::*field;
    ValueFormat format;
};

// A row whose range and default are those of its Settings field, so the engine's record is the
// one place they are written.
constexpr ParameterSpec parameterSpec (const char* id, const char* name, const char* label, ValueFormat format,
                                       float skew, float Settings::*field) noexcept
{
    const auto& range = floatRangeOf (field);
    return { id, name, label, range.minimum, range.maximum, Settings{}.*field, skew, field, format };
}

inline constexpr std::array<ParameterSpec, 18> parameterSpecs {{
    parameterSpec ("depth",      "Depth",               "",   ValueFormat::percent,         1.0f,  &Settings::depth),
    parameterSpec ("room",       "Room width",          "m",  ValueFormat::oneDecimal,      1.0f,  &Settings::room),
    parameterSpec ("pan",        "Position L / R",      "",   ValueFormat::position,        1.0f,  &Settings::pan),
    parameterSpec ("spread",     "Source spread",       "",   ValueFormat::percent,         1.0f,  &Settings::spread),
    parameterSpec ("absorption", "Wall absorption",     "",   ValueFormat::percent,         1.0f,  &Settings::absorption),
    parameterSpec ("early",      "Early reflections",   "",   ValueFormat::percent,         1.0f,  &Settings::early),
    parameterSpec ("tail",       "Late field",          "",   ValueFormat::percent,         1.0f,  &Settings::tail),
    parameterSpec ("decay",      "Decay T60 (LF)",      "s",  ValueFormat::twoDecimals,     0.45f, &Settings::decay),
    parameterSpec ("damping",    "Tail damping",        "Hz", ValueFormat::thousandsOfUnit, 0.5f,  &Settings::damping),
    parameterSpec ("lowcut",     "Wet low cut",         "Hz", ValueFormat::wholeNumber,     0.5f,  &Settings::lowcut),
    parameterSpec ("width",      "Wet width",           "",   ValueFormat::percent,         1.0f,  &Settings::width),
    parameterSpec ("lowfocus",   "Bass focus",          "Hz", ValueFormat::wholeNumber,     0.65f, &Settings::lowfocus),
    parameterSpec ("air",        "Air perspective",     "",   ValueFormat::percent,         1.0f,  &Settings::air),
    parameterSpec ("protect",    "Transient protect",   "",   ValueFormat::percent,         1.0f,  &Settings::protect),
    parameterSpec ("motion",     "Field motion",        "",   ValueFormat::percent,         1.0f,  &Settings::motion),
    parameterSpec ("levellock",  "Energy compensation", "",   ValueFormat::percent,         1.0f,  &Settings::levellock),
    parameterSpec ("mix",        "Placement amount",    "",   ValueFormat::percent,         1.0f,  &Settings::mix),
    parameterSpec ("output",     "Output",              "dB", ValueFormat::oneDecimal,      1.0f,  &Settings::output),
}};

//==============================================================================
// A host parameter whose value is the index of one of its choices.
template <std::size_t numChoices>
struct ChoiceSpec
{
    const char* id;
    const char* name;
    std::array<const char*, numChoices> choices; // as hosts show them
    int defaultIndex;
};

// A host parameter that is either off or on.
struct SwitchSpec
{
    const char* id;
    const char* name;
    bool defaultValue;
};

// The discrete parameters. Their defaults are those of a fresh Settings record, as the continuous
// ones' are.
inline constexpr ChoiceSpec<2> routingSpec { "routing", "Routing", {{ "Insert", "Send (wet only)" }},
                                             Settings{}.routing ? 1 : 0 };
inline constexpr ChoiceSpec<numListenModes> listenSpec { "listen", "Listen",
                                                         {{ "Full scene", "Direct", "Early reflections", "Late field" }},
                                                         Settings{}.listen };
inline constexpr SwitchSpec bypassSpec { "bypass", "Bypass", Settings{}.bypass };

//==============================================================================
// The row of a parameter that code names; in a constant expression an id that is not in the
// table stops the build by reading past its end.
constexpr const ParameterSpec& parameterSpecOf (std::string_view id) noexcept
{
    std::size_t i = 0;

    while (id != parameterSpecs[i].id)
        ++i;

    return parameterSpecs[i];
}

// The row of the parameter id; nullptr for an id that is not in the table.
const ParameterSpec* findParameterSpec (const juce::String& id) noexcept;

// The Settings field that a row fills.
inline float& settingsField (Settings& settings, const ParameterSpec& spec) noexcept
{
    return settings.*spec.field;
}

inline float settingsField (const Settings& settings, const ParameterSpec& spec) noexcept
{
    return settings.*spec.field;
}

// Hosts show the number alone with two decimals; the unit comes from the parameter's label.
juce::String valueToText (float value, int maximumStringLength);
