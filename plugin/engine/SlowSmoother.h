#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

// A one-pole glide updated once every 32 oversampled samples. It snaps to its
// target once within tolerance, so the callers can skip recomputing
// coefficients while nothing moves.
struct SlowSmoother
{
    static constexpr int updateIntervalSamples = 32;     // oversampled samples between updates
    static constexpr double timeConstantSeconds = 0.03;

    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
    float tolerance = 0.0f;  // in the value's own units

    // 30 ms time constant for updates made every 32 samples at oversampledRate (Hz).
    static float coefficientFor (float oversampledRate) noexcept
    {
        return static_cast<float> (1.0 - std::exp (-static_cast<double> (updateIntervalSamples)
                                                   / (static_cast<double> (oversampledRate) * timeConstantSeconds)));
    }

    // For updates every 32 samples at spec.sampleRate (the oversampled rate,
    // Hz); a value closer to its target than snapTolerance lands on it.
    void prepare (const juce::dsp::ProcessSpec& spec, float snapTolerance) noexcept
    {
        coefficient = coefficientFor (static_cast<float> (spec.sampleRate));
        tolerance = snapTolerance;
    }

    void snapTo (float value) noexcept { current = target = value; }

    // Returns true when the value moved.
    bool update() noexcept
    {
        if (current == target)
            return false;

        current += (target - current) * coefficient;
        if (std::abs (target - current) < tolerance)
            current = target;
        return true;
    }
};
