#pragma once

#include <cmath>
#include <cstddef>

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

#if VOVU_HAS_FLOAT_LANES
// The same limiter on four samples at once, each lane the bits of softClip.
inline FloatLanes softClip (FloatLanes x) noexcept
{
    const FloatLanes magnitude = absLanes (x);
    const LaneMask within = lessOrEqualLanes (magnitude, 1.0f);
    if (within.all()) // the usual case: nothing to limit, and no tanh to pay for
        return x;
    const FloatLanes limited = 1.0f + 0.5f * fastTanhOf (2.0f * (magnitude - 1.0f));
    const FloatLanes signedLimited = selectLanes (lessLanes (x, 0.0f), negateLanes (limited), limited);
    return selectLanes (within, x, signedLimited); // NaN: limited, as above
}

// Limits data[0, count) in place, four at a time and the rest one by one, and
// returns the sum of the limited values (the rest first, then the four lane
// sums in order), which the callers' denormal and silence checks read.
inline float softClipInPlaceAndSum (float* data, size_t count) noexcept
{
    constexpr size_t lanes = FloatLanes::size;
    FloatLanes laneSums = 0.0f;
    size_t j = 0;
    for (; j + lanes <= count; j += lanes)
    {
        const FloatLanes limited = softClip (FloatLanes::load (data + j));
        limited.store (data + j);
        laneSums = laneSums + limited;
    }
    float sum = 0.0f;
    for (; j < count; ++j)
    {
        data[j] = softClip (data[j]);
        sum += data[j];
    }
    float v[lanes];
    laneSums.store (v);
    for (const float x : v)
        sum += x;
    return sum;
}
#endif
