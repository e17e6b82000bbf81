#pragma once

#include <array>

// The processor stores the interface size with its state and repairs unknown ones; the editor
// scales its face to it.
namespace nivola::layout
{
// Interface sizes in percent of the design size, smallest first. Each keeps the design's 5:4
// aspect ratio in whole pixels.
inline constexpr std::array<int, 4> interfaceSizes { 75, 100, 125, 150 };

constexpr bool isInterfaceSize (int percent) noexcept
{
    for (const int size : interfaceSizes)
        if (size == percent)
            return true;

    return false;
}
} // namespace nivola::layout
