#pragma once

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define VOVU_HAS_FLOAT_LANES 1
#else
 #define VOVU_HAS_FLOAT_LANES 0
#endif

// The engine's formulas are written once, as templates over the value type:
// `float` for the per-sample path, `FloatLanes` for four samples at a time.
// Both types offer the same operations, so a formula evaluates to the same
// bits on either.

// Clamps x to [lo, hi]; NaN stays NaN.
inline float clampLanes (float x, float lo, float hi) noexcept { return std::clamp (x, lo, hi); }

#if VOVU_HAS_FLOAT_LANES
// Four single-precision samples in one SSE2 register.
struct FloatLanes
{
    static constexpr int size = 4;

    __m128 v;

    FloatLanes (__m128 lanes) noexcept : v (lanes) {}
    FloatLanes (float broadcast) noexcept : v (_mm_set1_ps (broadcast)) {}

    static FloatLanes load (const float* p) noexcept { return _mm_loadu_ps (p); }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept { return _mm_add_ps (a.v, b.v); }
    friend FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept { return _mm_sub_ps (a.v, b.v); }
    friend FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept { return _mm_mul_ps (a.v, b.v); }
    friend FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept { return _mm_div_ps (a.v, b.v); }
};

// std::clamp keeps NaN; so do max and min with x as their second operand.
inline FloatLanes clampLanes (FloatLanes x, float lo, float hi) noexcept
{
    return _mm_min_ps (_mm_set1_ps (hi), _mm_max_ps (_mm_set1_ps (lo), x.v));
}
#endif
