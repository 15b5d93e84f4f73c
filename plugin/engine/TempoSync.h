#pragma once

#include <algorithm>
#include <cmath>

#include "EngineParameters.h"

// Delay time in ms for a note division at a tempo (beats per minute), limited
// to 1 ms..longestDelayMs. A division index outside the table takes the
// nearest end; a NaN tempo counts as the fallback tempo.
inline float syncedDelayMs (double bpm, int divisionIndex) noexcept
{
    constexpr float shortestMs = 1.0f;
    const auto index = std::clamp (divisionIndex, 0, numDivisions - 1);
    if (std::isnan (bpm))
        bpm = fallbackBpm;
    const auto beatMs = static_cast<float> (60000.0 / bpm);
    return std::clamp (beatMs * divisionQuarterNotes[index], shortestMs, longestDelayMs);
}
