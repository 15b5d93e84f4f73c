#pragma once

#include <algorithm>
#include <cmath>

#include "plugin/ParameterTable.h"

// The tempo assumed when the host gives none, beats per minute.
inline constexpr double fallbackBpm = 120.0;

// Delay time in ms for a division at a tempo, limited to 1 ms..longestDelayMs.
inline float syncedDelayMs (double bpm, int divisionIndex) noexcept
{
    constexpr float shortestMs = 1.0f;
    const auto index = std::clamp (divisionIndex, 0, numDivisions - 1);
    if (std::isnan (bpm))
        bpm = fallbackBpm;
    const auto beatMs = static_cast<float> (60000.0 / bpm);
    return std::clamp (beatMs * divisionFacts[index].quarterNotes, shortestMs, longestDelayMs);
}
