#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// Modulation depths in oversampled samples for a "wobble" setting (0..1) and
// the BBD model's extra depth (0..0.25): a square law for the slow part (up to
// 3.5 ms) so small settings stay subtle, a linear law for flutter (0.12 ms).
struct WobbleDepths
{
    float slow = 0.0f;
    float fast = 0.0f;

    static WobbleDepths forSetting (float wobble, float bbdBoost, float oversampledRate) noexcept
    {
        const float depth = std::min (1.0f, (1.0f + bbdBoost) * wobble);
        return { depth * depth * 0.0035f * oversampledRate, depth * 0.00012f * oversampledRate };
    }
};

// Tape-like drift of one channel's delay distance: a slow 0.55 Hz sine (wow),
// a small 6.3 Hz sine (flutter) and a wandering random value that picks a new
// goal every quarter second and follows it through a 0.35 Hz one-pole.
struct WobbleLfo
{
    float sampleRate = 96000.0f;
    float slowPhase = 0.0f;   // radians
    float fastPhase = 0.0f;   // radians
    float randomTarget = 0.0f;
    int randomCountdown = 0;  // oversampled samples until the next goal
    juce::Random random;
    float randomSmoothed = 0.0f; // carried across preparations
    float randomCoeff = 0.0f;

    // channel 0 is left, 1 right: the two start at different phases and seeds.
    void prepare (float oversampledRate, int channel) noexcept
    {
        const auto k = static_cast<float> (channel);
        sampleRate = oversampledRate;
        slowPhase = 1.3f * k;
        fastPhase = 1.3f * 1.7f * k;
        random.setSeed (1234 + 77 * channel);
        randomCoeff = std::exp (-2.1991148f / oversampledRate);
        randomTarget = 0.0f;
        randomCountdown = 0;
    }

    // Advances one oversampled sample and returns the offset to add to the
    // delay distance, in oversampled samples.
    float next (float slowDepth, float fastDepth) noexcept
    {
        constexpr float twoPi = 6.2831855f;
        slowPhase += 3.4557521f / sampleRate;
        fastPhase += 39.58407f / sampleRate;
        if (slowPhase > twoPi)
            slowPhase -= twoPi;
        if (fastPhase > twoPi)
            fastPhase -= twoPi;

        if (--randomCountdown <= 0)
        {
            randomTarget = 2.0f * random.nextFloat() - 1.0f;
            randomCountdown = static_cast<int> (sampleRate * 0.25f);
        }

        randomSmoothed = (randomSmoothed - randomTarget) * randomCoeff + randomTarget;

        return slowDepth * (1.0f + 0.65f * std::sin (slowPhase) + 0.7f * randomSmoothed)
               + fastDepth * std::sin (fastPhase);
    }
};
