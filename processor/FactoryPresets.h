#pragma once

#include "Settings.h"

#include <array>

// One factory preset. Owns nothing: every text is a string literal.
struct FactoryPreset
{
    const char* name;        // "NN - Title", NN being the 1-based position in the table
    Settings settings;
    const char* category;
    const char* description;
};

inline constexpr int numFactoryPresets = 50;

// Builds the whole table on the caller's stack each time: no allocation, no shared state, so it
// is safe to call from any thread, including a host's program-change thread.
std::array<FactoryPreset, numFactoryPresets> makeFactoryPresets() noexcept;
