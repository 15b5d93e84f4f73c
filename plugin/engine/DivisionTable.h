#pragma once

#include <algorithm>
#include <cmath>

#include "plugin/ParameterTable.h"

// Delay time in ms for a division at a tempo, limited to 1..2000 ms.
inline float syncedDelayMs (double bpm, int divisionIndex) noexcept
{
    constexpr float shortestMs = 1.0f, longestMs = 2000.0f;
    const auto index = std::clamp (divisionIndex, 0, numDivisions - 1);
    if (std::isnan (bpm))
        bpm = 120.0;
    const auto beatMs = static_cast<float> (60000.0 / bpm);
    return std::clamp (beatMs * divisionFacts[index].quarterNotes, shortestMs, longestMs);
}
