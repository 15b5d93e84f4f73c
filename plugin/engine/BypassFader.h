#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Ramp.h"
#include "RingMask.h"

// Stands between the host and the engine, with two jobs:
// - it cuts host blocks into sub-blocks no longer than the prepared maximum,
//   which is all the engine ever sees;
// - it crossfades the engine's output towards the latency-aligned dry input
//   over 20 ms while the host bypasses. For that it keeps its own delayed
//   copy of the untouched host input, taken before the engine replaces the
//   block in place: the dry path's copy is the engine's, may be saturated
//   (Dry Drive), and is mixed by the engine's own law.
//
// The first block after prepare() takes the host's bypass state at once, as
// the delay takes its time at once: bypass engaged before playback is dry
// from the first sample.
class BypassFader
{
public:
    // Called while audio is stopped; latency in host samples.
    void prepare (double sampleRate, int maximumBlockSize, int latency)
    {
        maxBlockSize = std::max (1, maximumBlockSize);
        historyMask = ringMaskAbove (maxBlockSize + std::max (0, latency) + 1);
        for (auto& ring : dryHistory)
            ring.assign (static_cast<size_t> (historyMask + 1), 0.0f);
        if (dryCopy.getNumChannels() != 2 || dryCopy.getNumSamples() != maxBlockSize)
            dryCopy.setSize (2, maxBlockSize);
        writePosition = 0;
        gainStep = 1.0f / static_cast<float> (std::max (1, static_cast<int> (std::lround (sampleRate * 0.02))));
        currentGain = targetGain;
        startsAtTarget = true;
    }

    bool isPrepared() const noexcept { return ! dryHistory[0].empty(); }

    // The host entry: target 1 plays the engine, 0 bypasses it. `render`
    // runs the engine in place on the (sub-)block it is given.
    template <typename Render>
    void processHostBlock (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                           int latency, float target, Render&& render)
    {
        targetGain = target;
        if (std::exchange (startsAtTarget, false))
            currentGain = target;
        const int numSamples = buffer.getNumSamples();

        if (! isPrepared() || numSamples == 0)
        {
            render (buffer);
            return;
        }

        const int clampedLatency = std::clamp (latency, 0, historyMask - maxBlockSize);

        for (int start = 0; start < numSamples; start += maxBlockSize)
        {
            const int length = std::min (maxBlockSize, numSamples - start);
            juce::AudioBuffer<float> subBlock (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            process (subBlock, numInputChannels, numOutputChannels, clampedLatency, render);
        }
    }

    template <typename Render>
    void process (juce::AudioBuffer<float>& block, int numInputChannels, int numOutputChannels, int latency, Render&& render)
    {
        const int n = block.getNumSamples();
        const int nch = block.getNumChannels();
        const int outCh = std::min ({ nch, numOutputChannels, 2 });
        const int inCh = std::min ({ nch, numInputChannels, 2 });

        for (int ch = 0; ch < outCh; ++ch)
        {
            if (inCh > 0 && ! block.hasBeenCleared())
                dryCopy.copyFrom (ch, 0, block, std::min (ch, inCh - 1), 0, n);
            else
                dryCopy.clear (ch, 0, n);
        }

        render (block);

        const bool ramping = currentGain != targetGain;
        float g = currentGain;
        int pos = writePosition;

        for (int ch = 0; ch < outCh; ++ch)
        {
            g = currentGain;
            pos = writePosition;
            auto* history = dryHistory[static_cast<size_t> (ch)].data();
            const auto* dry = dryCopy.getReadPointer (ch);
            auto* out = block.getWritePointer (ch);

            for (int i = 0; i < n; ++i)
            {
                history[pos] = dry[i];
                const float d = history[(pos - latency) & historyMask];
                pos = (pos + 1) & historyMask;

                if (ramping)
                {
                    g = rampTowards (g, targetGain, gainStep);
                    out[i] = (out[i] - d) * g + d;
                }
                else if (g != 1.0f)
                {
                    out[i] = (out[i] - d) * g + d;
                }
            }
        }

        if (outCh > 0)
        {
            currentGain = g;
            writePosition = pos;
        }
    }

private:
    std::vector<float> dryHistory[2];
    juce::AudioBuffer<float> dryCopy;
    int maxBlockSize = 512;
    int historyMask = 0;
    int writePosition = 0;
    float currentGain = 1.0f;
    float targetGain = 1.0f;
    float gainStep = 0.0f;
    bool startsAtTarget = false;
};
