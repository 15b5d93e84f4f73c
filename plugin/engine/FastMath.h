#pragma once

#include <algorithm>
#include <cstddef>

#include "FloatLanes.h"

// The header stands on its own (no framework header), so that the code built
// for wider lanes (WideKernels) can take its templates without compiling
// anything else for those lanes.
namespace fastMath
{
inline constexpr float pi = static_cast<float> (3.141592653589793238L);
inline constexpr float halfPi = static_cast<float> (3.141592653589793238L / 2);
} // namespace fastMath

// Inline replacements for the two transcendental functions that the engine
// evaluates per oversampled sample. Both keep NaN as NaN, so the engine can
// still tell when a non-finite input has reached its state.

// tanh as a 13/6-degree rational interpolant on [-9, 9], outside of which tanh
// is 1 in single precision. Largest error against std::tanh: 1e-6 absolute
// (checked over the whole float range in the tests), result within [-1, 1].
// One definition for a float and for FloatLanes (four samples at a time).
namespace tanhRational
{
inline constexpr float limit = 9.0f;
// Odd numerator in x^2, highest power first (times x at the end).
inline constexpr float numerator[] = { -2.76076847742355e-16f, 2.00018790482477e-13f, -8.60467152213735e-11f,
                                       5.12229709037114e-08f, 1.48572235717979e-05f, 6.37261928875436e-04f,
                                       4.89352455891786e-03f };
// Even denominator in x^2, highest power first.
inline constexpr float denominator[] = { 1.19825839466702e-06f, 1.18534705686654e-04f, 2.26843463243900e-03f,
                                         4.89352518554385e-03f };
} // namespace tanhRational

template <typename Value>
inline Value fastTanhOf (Value x) noexcept
{
    using namespace tanhRational;
    x = clampLanes (x, -limit, limit);
    const Value x2 = x * x;

    Value p = numerator[0];
    for (size_t k = 1; k < sizeof (numerator) / sizeof (numerator[0]); ++k)
        p = p * x2 + numerator[k];
    p = p * x;

    Value q = denominator[0];
    for (size_t k = 1; k < sizeof (denominator) / sizeof (denominator[0]); ++k)
        q = q * x2 + denominator[k];

    return clampLanes (p / q, -1.0f, 1.0f);
}

inline float fastTanh (float x) noexcept { return fastTanhOf (x); }

// sin of a phase in [0, 2 pi] (radians): sin(x) = -sin(x - pi), folded into
// [-pi/2, pi/2] and evaluated by its Taylor polynomial to degree 11. Largest
// error against std::sin: 5e-7 (tested over the whole range). One definition
// for a float and for FloatLanes.
template <typename Value>
inline Value sinOfPhaseOf (Value phase) noexcept
{
    constexpr float pi = fastMath::pi;
    constexpr float halfPi = fastMath::halfPi;

    // Selects rather than branches, so that loops over many phases vectorise.
    const Value centred = phase - pi; // [-pi, pi]
    const Value upper = selectLanes (greaterLanes (centred, halfPi), pi - centred, centred);
    const Value y = selectLanes (lessLanes (upper, -halfPi), -pi - upper, upper);

    const Value y2 = y * y;
    Value p = -1.0f / 39916800.0f;
    p = p * y2 + 1.0f / 362880.0f;
    p = p * y2 - 1.0f / 5040.0f;
    p = p * y2 + 1.0f / 120.0f;
    p = p * y2 - 1.0f / 6.0f;
    return negateLanes (y + y * y2 * p);
}

inline float sinOfPhase (float phase) noexcept { return sinOfPhaseOf (phase); }
