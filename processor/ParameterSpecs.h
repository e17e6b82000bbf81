#pragma once

#include "Settings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// One continuous host parameter: its identity, how hosts show it, its range and the Settings
// field it feeds. The order of parameterSpecs is the order of the float fields in Settings and
// the order in which hosts list the parameters.
struct ParameterSpec
{
    const char* id;
    const char* name;
    const char* label;
    float min;
    float max;
    float defaultValue;
    float skew;
    float Settings::*field;
};

inline constexpr std::array<ParameterSpec, 18> parameterSpecs {{
    { "depth",      "Depth",               "",   0.0f,    1.0f,     0.3f,    1.0f,  &Settings::depth },
    { "room",       "Room width",          "m",  4.0f,    30.0f,    10.0f,   1.0f,  &Settings::room },
    { "pan",        "Position L / R",      "",   -1.0f,   1.0f,     0.0f,    1.0f,  &Settings::pan },
    { "spread",     "Source spread",       "",   0.0f,    1.0f,     0.55f,   1.0f,  &Settings::spread },
    { "absorption", "Wall absorption",     "",   0.0f,    1.0f,     0.45f,   1.0f,  &Settings::absorption },
    { "early",      "Early reflections",   "",   0.0f,    2.0f,     0.85f,   1.0f,  &Settings::early },
    { "tail",       "Late field",          "",   0.0f,    1.5f,     0.22f,   1.0f,  &Settings::tail },
    { "decay",      "Decay T60 (LF)",      "s",  0.15f,   6.0f,     1.2f,    0.45f, &Settings::decay },
    { "damping",    "Tail damping",        "Hz", 800.0f,  18000.0f, 6500.0f, 0.5f,  &Settings::damping },
    { "lowcut",     "Wet low cut",         "Hz", 20.0f,   600.0f,   90.0f,   0.5f,  &Settings::lowcut },
    { "width",      "Wet width",           "",   0.0f,    1.6f,     1.0f,    1.0f,  &Settings::width },
    { "lowfocus",   "Bass focus",          "Hz", 40.0f,   500.0f,   180.0f,  0.65f, &Settings::lowfocus },
    { "air",        "Air perspective",     "",   0.0f,    1.0f,     0.4f,    1.0f,  &Settings::air },
    { "protect",    "Transient protect",   "",   0.0f,    1.0f,     0.35f,   1.0f,  &Settings::protect },
    { "motion",     "Field motion",        "",   0.0f,    1.0f,     0.15f,   1.0f,  &Settings::motion },
    { "levellock",  "Energy compensation", "",   0.0f,    1.0f,     1.0f,    1.0f,  &Settings::levellock },
    { "mix",        "Placement amount",    "",   0.0f,    1.0f,     1.0f,    1.0f,  &Settings::mix },
    { "output",     "Output",              "dB", -24.0f,  12.0f,    -3.0f,   1.0f,  &Settings::output },
}};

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
