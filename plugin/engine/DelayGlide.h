#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

// The glide of the echo distance (oversampled samples) towards its target: a
// one-pole approach with a 120 ms time constant. It is kept as an offset from
// the target that decays towards zero, so the distance lands exactly on the
// target instead of stalling a rounding step short of it. The last sample of
// the way is covered at the speed the one-pole has there, so every glide ends.
struct DelayGlide
{
    static constexpr float timeConstantSeconds = 0.12f;
    static constexpr float finishSpanSamples = 1.0f;

    float target = 0.0f;
    float offset = 0.0f;      // distance minus target
    float coefficient = 0.0f; // per oversampled sample
    float finishStep = 0.0f;  // speed of the last sample of the way, samples per sample

    // For spec.sampleRate, the oversampled rate (Hz).
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        const auto oversampledRate = static_cast<float> (spec.sampleRate);
        coefficient = std::exp (-1.0f / (timeConstantSeconds * oversampledRate));
        finishStep = finishSpanSamples * (1.0f - coefficient);
        target = offset = 0.0f;
    }

    // Sets the distance with no glide.
    void jumpTo (float distance) noexcept
    {
        target = distance;
        offset = 0.0f;
    }

    // A new target: the distance carries on from where it is.
    void setTarget (float newTarget) noexcept
    {
        if (newTarget == target)
            return;
        offset = (target + offset) - newTarget;
        target = newTarget;
    }

    float current() const noexcept { return target + offset; }

    // Advances one oversampled sample and returns the distance.
    float next() noexcept
    {
        if (offset != 0.0f)
        {
            const float remaining = std::abs (offset);
            if (remaining > finishSpanSamples)
                offset *= coefficient;
            else
                offset = remaining <= finishStep ? 0.0f : offset - std::copysign (finishStep, offset);
        }
        return target + offset;
    }
};
