#pragma once

#include <cmath>

#include "FastMath.h"

// The engine's shared limiter: unity for |x| <= 1, above that a tanh knee that
// approaches magnitude 1.5 and never exceeds it. NaN stays NaN.
inline float softClip (float x) noexcept
{
    const float magnitude = std::abs (x);
    if (magnitude <= 1.0f)
        return x;

    const float limited = 1.0f + 0.5f * fastTanh (2.0f * (magnitude - 1.0f));
    return x < 0.0f ? -limited : limited;
}
