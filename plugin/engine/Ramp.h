#pragma once

#include <algorithm>

// Moves `value` by `step` towards `target` and stops exactly there: down when
// the target is at or below the value, up otherwise.
inline float rampTowards (float value, float target, float step) noexcept
{
    return target <= value ? std::max (target, value - step) : std::min (target, value + step);
}
