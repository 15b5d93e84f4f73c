#pragma once

#include <cmath>

// A one-pole glide updated once every 32 oversampled samples. It snaps to its
// target once within tolerance, so the callers can skip recomputing
// coefficients while nothing moves.
struct SlowSmoother
{
    static constexpr int updateInterval = 32;            // oversampled samples between updates
    static constexpr double timeConstantSeconds = 0.03;

    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
    float tolerance = 0.0f;

    // 30 ms time constant for updates made every 32 samples at oversampledRate (Hz).
    static float coefficientFor (float oversampledRate) noexcept
    {
        return static_cast<float> (1.0 - std::exp (-static_cast<double> (updateInterval)
                                                   / (static_cast<double> (oversampledRate) * timeConstantSeconds)));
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
