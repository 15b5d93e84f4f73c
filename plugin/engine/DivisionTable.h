#pragma once

#include <algorithm>
#include <cmath>

// Note length of each tempo-sync division, in quarter notes, in the order of
// the "division" choices: straight values are 4 / denominator, triplets two
// thirds of that, dotted values one and a half times.
inline constexpr float divisionQuarterNotes[14] = {
    0.125f,        // 1/32
    1.0f / 6.0f,   // 1/16T
    0.25f,         // 1/16
    0.375f,        // 1/16D
    1.0f / 3.0f,   // 1/8T
    0.5f,          // 1/8
    0.75f,         // 1/8D
    2.0f / 3.0f,   // 1/4T
    1.0f,          // 1/4
    1.5f,          // 1/4D
    4.0f / 3.0f,   // 1/2T
    2.0f,          // 1/2
    3.0f,          // 1/2D
    4.0f,          // 1/1
};

// Delay time in ms for a division at a tempo, limited to 1..2000 ms.
inline float syncedDelayMs (double bpm, int divisionIndex) noexcept
{
    const auto index = std::clamp (divisionIndex, 0, 13);
    if (std::isnan (bpm))
        bpm = 120.0;
    const auto beatMs = static_cast<float> (60000.0 / bpm);
    return std::clamp (beatMs * divisionQuarterNotes[index], 1.0f, 2000.0f);
}
