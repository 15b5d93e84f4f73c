#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RingMask.h"
#include "EngineParameters.h"

// One channel's echo memory: a power-of-two ring of oversampled samples, read
// at a fractional distance with 4-point cubic (Catmull-Rom) interpolation.
struct VovuLine
{
    std::vector<float> samples;
    int length = 0;
    int mask = 0;
    int writeIndex = 0;
    float longestDistance = 0.0f; // oversampled samples

    static constexpr float wobbleRoomMs = 60.0f; // beyond the longest delay

    // Room for the longest delay plus the wobble at spec.sampleRate, the
    // oversampled rate (Hz).
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        const auto oversampledRate = static_cast<float> (spec.sampleRate);
        const auto n = static_cast<int> (std::ceil (oversampledRate * (longestDelayMs + wobbleRoomMs) / 1000.0f));
        mask = ringMaskAbove (n + 7);
        length = mask + 1;
        samples.assign (static_cast<size_t> (length), 0.0f);
        longestDistance = static_cast<float> (length - 4);
        writeIndex = 0;
    }

    // Reads `distance` oversampled samples behind the newest stored sample,
    // never closer than 2. The whole samples come from integer arithmetic and
    // the fraction from the distance alone, so the fraction is as exact as the
    // distance itself, however far the write index has run.
    // `pending` counts samples that the caller will write before this read
    // would have happened in order: the read is placed as if they were written.
    float read (float distance, int pending = 0) const noexcept
    {
        // Never closer than 2, never beyond the ring; NaN reads at 2.
        const float d = distance > 2.0f ? (distance < longestDistance ? distance : longestDistance) : 2.0f;
        const int whole = static_cast<int> (d); // d is positive: truncation is floor
        const float fraction = d - static_cast<float> (whole); // exact: d and its floor share an exponent range
        // position = writeIndex - 1 - d = (writeIndex - 2 - whole) + (1 - fraction)
        int i = writeIndex + pending - 2 - whole;
        float f = 1.0f - fraction;
        if (fraction == 0.0f)
        {
            i += 1;
            f = 0.0f;
        }

        const float xm1 = samples[static_cast<size_t> ((i - 1) & mask)];
        const float x0 = samples[static_cast<size_t> (i & mask)];
        const float x1 = samples[static_cast<size_t> ((i + 1) & mask)];
        const float x2 = samples[static_cast<size_t> ((i + 2) & mask)];

        return ((((x0 - x1) * 1.5f + (x2 - xm1) * 0.5f) * f + (xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2)) * f
                + (x1 - xm1) * 0.5f) * f + x0;
    }

    // Silence, write position kept.
    void reset() noexcept { std::fill (samples.begin(), samples.end(), 0.0f); }

    void write (float value) noexcept
    {
        samples[static_cast<size_t> (writeIndex)] = value;
        writeIndex = (writeIndex + 1) & mask;
    }
};
