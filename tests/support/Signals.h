#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Test signals and measurements shared by the processor- and host-level tests.

// A smooth raised-cosine pulse of `width` samples whose centre is at `centre`.
inline std::vector<float> pulse (int length, double centre, int width, float amplitude = 0.5f)
{
    std::vector<float> x (static_cast<size_t> (length), 0.0f);
    for (int i = 0; i < length; ++i)
    {
        const double t = (i - centre) / width;
        if (std::abs (t) < 0.5)
            x[static_cast<size_t> (i)] = amplitude * static_cast<float> (0.5 + 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * t));
    }
    return x;
}

// Position of the largest magnitude in [from, to), refined with a parabola
// through its neighbours.
inline double peakPosition (const std::vector<float>& x, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[static_cast<size_t> (i)]) > std::abs (x[static_cast<size_t> (best)]))
            best = i;
    const double a = std::abs (x[static_cast<size_t> (best - 1)]);
    const double b = std::abs (x[static_cast<size_t> (best)]);
    const double c = std::abs (x[static_cast<size_t> (best + 1)]);
    const double denominator = a - 2.0 * b + c;
    return best + (denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0);
}

inline float peakIn (const std::vector<float>& x, int from, int to)
{
    float peak = 0.0f;
    for (int i = std::max (0, from); i < std::min (to, static_cast<int> (x.size())); ++i)
        peak = std::max (peak, std::abs (x[static_cast<size_t> (i)]));
    return peak;
}

inline double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    return std::sqrt (sum / std::max (1, to - from));
}
