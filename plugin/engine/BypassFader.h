#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "DryAlignRing.h"
#include "Ramp.h"

// Stands between the host and the engine, with two jobs:
// - it cuts host blocks into sub-blocks no longer than the prepared maximum,
//   which is all the engine ever sees (forEachSubBlock);
// - it crossfades the engine's output towards the latency-aligned dry input
//   over 20 ms while the host bypasses. For that it keeps its own delayed
//   copy of the untouched host input, taken before the engine replaces the
//   block in place (captureDry): the dry path's copy is the engine's, may be
//   saturated (Dry Drive), and is mixed by the engine's own law.
//
// The first target after prepare() is taken at once, as the delay takes its
// time at once: bypass engaged before playback is dry from the first sample.
class BypassFader
{
public:
    static constexpr double fadeSeconds = 0.02;

    // spec.sampleRate is the host rate (Hz), spec.maximumBlockSize the longest
    // sub-block (host samples); latencySamples is how far the engine's output
    // lags its input (host samples).
    void prepare (const juce::dsp::ProcessSpec& spec, int latencySamples)
    {
        maxBlockSize = std::max (1, static_cast<int> (spec.maximumBlockSize));
        dryRing.prepare ({ spec.sampleRate, static_cast<juce::uint32> (maxBlockSize), 2 }, latencySamples);
        if (dryCopy.getNumChannels() != 2 || dryCopy.getNumSamples() != maxBlockSize)
            dryCopy.setSize (2, maxBlockSize);
        gainStep = 1.0f / static_cast<float> (std::max (1, static_cast<int> (std::lround (spec.sampleRate * fadeSeconds))));
        currentGain = targetGain;
        startsAtTarget = true;
    }

    // Forgets the dry input it kept; the gain stays.
    void reset() noexcept { dryRing.reset(); }

    bool isPrepared() const noexcept { return dryRing.isPrepared(); }

    // 1 plays the engine's output, 0 the aligned dry input (bypass). A change
    // ramps linearly over 20 ms, and reverses from where it is.
    void setTarget (float target) noexcept
    {
        targetGain = target;
        if (std::exchange (startsAtTarget, false))
            currentGain = target;
    }

    // Calls `run` with consecutive sub-blocks of the host buffer of at most the
    // prepared length, each referring to the buffer's own memory (nothing is
    // copied or allocated). Only once prepared.
    template <typename Run>
    void forEachSubBlock (juce::AudioBuffer<float>& buffer, Run&& run) const
    {
        const int numSamples = buffer.getNumSamples();
        for (int start = 0; start < numSamples; start += maxBlockSize)
        {
            juce::AudioBuffer<float> subBlock (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                               std::min (maxBlockSize, numSamples - start));
            run (subBlock);
        }
    }

    // Keeps the input of the sub-block that the engine is about to replace:
    // dry channel ch comes from input channel min (ch, inputs - 1), so a mono
    // input feeds both; a block without channels gives silence.
    void captureDry (const juce::dsp::AudioBlock<const float>& input) noexcept
    {
        const auto n = static_cast<int> (input.getNumSamples());
        const auto inputs = std::min<size_t> (input.getNumChannels(), 2);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (inputs > 0)
                dryCopy.copyFrom (ch, 0, input.getChannelPointer (std::min (static_cast<size_t> (ch), inputs - 1)), n);
            else
                dryCopy.clear (ch, 0, n);
        }
    }

    // In place: the engine's output in the block (its first two channels)
    // moves towards the dry input captured for it, delayed by the latency.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto channels = std::min<size_t> (block.getNumChannels(), 2);
        const auto n = block.getNumSamples();
        const auto dry = juce::dsp::AudioBlock<float> (dryCopy).getSubsetChannelBlock (0, channels).getSubBlock (0, n);
        dryRing.process (dry);

        const bool ramping = currentGain != targetGain;
        if (! ramping && currentGain == 1.0f)
            return; // fully on: the block stays the engine's output
        float g = currentGain;
        for (size_t ch = 0; ch < channels; ++ch)
        {
            g = currentGain;
            const auto* d = dry.getChannelPointer (ch);
            auto* out = block.getChannelPointer (ch);

            for (size_t i = 0; i < n; ++i)
            {
                if (ramping)
                {
                    g = rampTowards (g, targetGain, gainStep);
                    out[i] = (out[i] - d[i]) * g + d[i];
                }
                else if (g != 1.0f)
                {
                    out[i] = (out[i] - d[i]) * g + d[i];
                }
            }
        }

        if (channels > 0)
            currentGain = g;
    }

private:
    DryAlignRing dryRing;
    juce::AudioBuffer<float> dryCopy;
    int maxBlockSize = 512;
    float currentGain = 1.0f;  // 0 dry .. 1 processed; 1 when created
    float targetGain = 1.0f;
    float gainStep = 0.0f;     // per host sample while ramping
    bool startsAtTarget = false;
};
