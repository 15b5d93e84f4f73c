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

// The comparisons and choices a formula needs, for a float; the FloatLanes
// forms below do the same in every lane.
inline bool greaterLanes (float a, float b) noexcept { return a > b; }
inline bool lessLanes (float a, float b) noexcept { return a < b; }
inline float selectLanes (bool condition, float ifTrue, float ifFalse) noexcept { return condition ? ifTrue : ifFalse; }
inline float negateLanes (float x) noexcept { return -x; }

#if VOVU_HAS_FLOAT_LANES
// Four single-precision samples in one SSE2 register.
struct FloatLanes
{
    static constexpr int size = 4;

    __m128 v;

    FloatLanes() noexcept : v (_mm_setzero_ps()) {}
    FloatLanes (__m128 lanes) noexcept : v (lanes) {}
    FloatLanes (float broadcast) noexcept : v (_mm_set1_ps (broadcast)) {}

    static FloatLanes load (const float* p) noexcept { return _mm_loadu_ps (p); }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    // Lane 0 first.
    static FloatLanes of (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
    // Two values into lanes 0 and 1, lanes 2 and 3 cleared.
    static FloatLanes loadPair (const float* p) noexcept { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); }
    void storePair (float* p) const noexcept { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }

    float first() const noexcept { return _mm_cvtss_f32 (v); }

    friend FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept { return _mm_add_ps (a.v, b.v); }
    friend FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept { return _mm_sub_ps (a.v, b.v); }
    friend FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept { return _mm_mul_ps (a.v, b.v); }
    friend FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept { return _mm_div_ps (a.v, b.v); }
};

// A lane mask: every bit set where the comparison holds.
struct LaneMask
{
    __m128 v;
    friend LaneMask operator&& (LaneMask a, LaneMask b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    bool any() const noexcept { return _mm_movemask_ps (v) != 0; }
    bool all() const noexcept { return _mm_movemask_ps (v) == 0xf; }
};

// std::clamp keeps NaN; so do max and min with x as their second operand.
inline FloatLanes clampLanes (FloatLanes x, float lo, float hi) noexcept
{
    return _mm_min_ps (_mm_set1_ps (hi), _mm_max_ps (_mm_set1_ps (lo), x.v));
}

// Ordered comparisons: false where either lane is NaN, as for a float.
inline LaneMask greaterLanes (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline LaneMask lessLanes (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
inline LaneMask lessOrEqualLanes (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
inline LaneMask equalLanes (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }
// Not a >= b: true where a < b or either lane is NaN.
inline LaneMask lessLanesOrUnordered (FloatLanes a, FloatLanes b) noexcept { return { _mm_cmpnge_ps (a.v, b.v) }; }

inline FloatLanes selectLanes (LaneMask condition, FloatLanes ifTrue, FloatLanes ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (condition.v, ifTrue.v), _mm_andnot_ps (condition.v, ifFalse.v));
}

// The sign bit flipped, as a float's unary minus.
inline FloatLanes negateLanes (FloatLanes x) noexcept { return _mm_xor_ps (x.v, _mm_set1_ps (-0.0f)); }

// The sign bit cleared, as std::abs of a float.
inline FloatLanes absLanes (FloatLanes x) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v); }

// a < b ? b : a in every lane, as std::max (a, b): a NaN in b leaves a.
inline FloatLanes maxLanes (FloatLanes a, FloatLanes b) noexcept { return _mm_max_ps (b.v, a.v); }

// Lanes 0 and 1 of a, then lanes 0 and 1 of b.
inline FloatLanes lowHalves (FloatLanes a, FloatLanes b) noexcept { return _mm_movelh_ps (a.v, b.v); }
// Lanes 2 and 3 of a in lanes 0 and 1.
inline FloatLanes upperHalf (FloatLanes a) noexcept { return _mm_movehl_ps (a.v, a.v); }
#endif
