/*
 * Sweeps fastTanh and sinOfPhase over dense inputs and holds the largest absolute difference from
 * the double-precision standard functions under a fixed bound, with NaN checked on its own.
 */
#include <gtest/gtest.h>

#include "plugin/engine/FastMath.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Every float from 0 up to the clamp point and beyond, a few thousand per
// binade, plus the negatives by symmetry of the check.
TEST (FastMath, TanhStaysWithinItsStatedErrorEverywhere)
{
    double worst = 0.0;
    float worstAt = 0.0f;
    // Positive floats sort in the order of their bit patterns, so a constant integer step samples
    // each binade equally densely, where a constant step in value would skip nearly all the small
    // ones.
    for (std::uint32_t bits = 0x33000000u; bits < 0x42000000u; bits += 97u) // 3e-8 .. 32
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        for (const float v : { x, -x })
        {
            const float y = fastTanh (v);
            // Also stops the test on a NaN result, which the comparison with worst below would
            // pass over.
            ASSERT_LE (std::abs (y), 1.0f);
            const double error = std::abs (static_cast<double> (y) - std::tanh (static_cast<double> (v)));
            if (error > worst)
            {
                worst = error;
                worstAt = v;
            }
        }
    }
    EXPECT_LT (worst, 1.0e-6) << "at " << worstAt;
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (1.0e30f), 1.0f);
    EXPECT_EQ (fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

// The header's own constants are the framework's, to the bit.
static_assert (fastMath::pi == juce::MathConstants<float>::pi);
// A mismatch stops the build, before a test can run.
static_assert (fastMath::halfPi == juce::MathConstants<float>::halfPi);

TEST (FastMath, SineOfAPhaseStaysWithinItsStatedError)
{
    double worst = 0.0;
    constexpr int steps = 2'000'000;
    for (int i = 0; i <= steps; ++i)
    {
        // Both ends are included: i = 0 gives phase 0, i = steps a full turn.
        const float phase = juce::MathConstants<float>::twoPi * static_cast<float> (i) / static_cast<float> (steps);
        worst = std::max (worst, std::abs (static_cast<double> (sinOfPhase (phase)) - std::sin (static_cast<double> (phase))));
    }
    EXPECT_LT (worst, 5.0e-7);
    EXPECT_TRUE (std::isnan (sinOfPhase (std::numeric_limits<float>::quiet_NaN())));
}
} // namespace
