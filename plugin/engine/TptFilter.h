#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

// A topology-preserving state-variable filter for two channels, with the same
// arithmetic as the framework's StateVariableTPTFilter: lowpass and highpass
// outputs of one set of states, coefficients set only when the cutoff moves.
struct TptFilter
{
    float g = 0.0f, h = 0.0f, r2 = 0.0f, gPlusR2 = 0.0f;
    double sampleRate = 96000.0; // Hz
    float resonance = 0.6f;
    float cutoff = -1.0f; // Hz; negative until first set
    std::array<float, 2> s1 {}, s2 {};

    // For spec.sampleRate (Hz) with a fixed resonance; the cutoff is set later.
    void prepare (const juce::dsp::ProcessSpec& spec, float filterResonance) noexcept
    {
        sampleRate = spec.sampleRate;
        resonance = filterResonance;
        cutoff = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        s1 = {};
        s2 = {};
    }

    void setCutoff (float hertz) noexcept
    {
        if (hertz == cutoff)
            return;
        cutoff = hertz;
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * static_cast<double> (hertz) / sampleRate));
        r2 = static_cast<float> (1.0 / static_cast<double> (resonance));
        h = static_cast<float> (1.0 / (1.0 + static_cast<double> (r2 * g) + static_cast<double> (g * g)));
        gPlusR2 = g + r2;
    }

    float lowpass (size_t channel, float x) noexcept
    {
        float yLow, yHigh;
        step (channel, x, yLow, yHigh);
        return yLow;
    }

    float highpass (size_t channel, float x) noexcept
    {
        float yLow, yHigh;
        step (channel, x, yLow, yHigh);
        return yHigh;
    }

    // One step of the filter on states ls1 and ls2: a float for one channel,
    // or FloatLanes for channels side by side. The lanes share the coefficients.
    template <typename Value>
    void stepOf (Value x, Value& ls1, Value& ls2, Value& yLow, Value& yHigh) const noexcept
    {
        stepWith (x, ls1, ls2, yLow, yHigh, Value (g), Value (h), Value (gPlusR2));
    }

    // The step with the coefficients given, so that lanes can hold filters
    // of different cutoffs side by side (each lane its own g, h and g + r2).
    template <typename Value>
    static void stepWith (Value x, Value& ls1, Value& ls2, Value& yLow, Value& yHigh, Value g, Value h, Value gPlusR2) noexcept
    {
        yHigh = h * (x - ls1 * gPlusR2 - ls2);
        const Value yBand = yHigh * g + ls1;
        ls1 = yHigh * g + yBand;
        yLow = yBand * g + ls2;
        ls2 = yBand * g + yLow;
    }

private:
    void step (size_t channel, float x, float& yLow, float& yHigh) noexcept
    {
        stepOf (x, s1[channel], s2[channel], yLow, yHigh);
    }
};
