#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <vector>

#include "RingMask.h"

// The untouched input delayed by a whole number of samples, so that it lines
// up with a path of that latency: one power-of-two ring per channel (two at
// most), with one write position that the channels share. The dry path keeps
// its undriven dry signal in one, the bypass fader its copy of the host input
// in another.
class DryAlignRing
{
public:
    // Room for blocks of spec.maximumBlockSize samples delayed by
    // latencySamples, and for at least minimumHistorySamples past samples
    // (what pastSample reaches). The ring starts silent.
    void prepare (const juce::dsp::ProcessSpec& spec, int latencySamples, int minimumHistorySamples = 0)
    {
        latency = std::max (0, latencySamples);
        const int maximumBlockSize = std::max (1, static_cast<int> (spec.maximumBlockSize));
        mask = ringMaskAbove (std::max (maximumBlockSize + latency + 1, minimumHistorySamples));
        for (auto& ring : rings)
            ring.assign (static_cast<size_t> (mask + 1), 0.0f);
        position = 0;
    }

    bool isPrepared() const noexcept { return ! rings[0].empty(); }

    void reset() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
    }

    // In place: every sample goes into the ring and is replaced by the one
    // latencySamples older (with a latency of 0, by itself).
    void process (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        run (block, [this] (float* samples, int i, const float* ring, int q) { samples[i] = ring[(q - latency) & mask]; });
    }

    // Keeps the block's samples in the ring and leaves the block as it is.
    void push (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        run (block, [] (float*, int, const float*, int) {});
    }

    // The sample of a channel that went in samplesBack samples before the
    // next one will (1 is the newest), for up to the ring's length.
    float pastSample (size_t channel, int samplesBack) const noexcept
    {
        return rings[channel][static_cast<size_t> ((position - samplesBack) & mask)];
    }

    int lengthSamples() const noexcept { return mask + 1; }

private:
    // Each channel starts from the stored position; after the last one the
    // position moves on by the block's length.
    template <typename Read>
    void run (const juce::dsp::AudioBlock<float>& block, Read&& read) noexcept
    {
        const auto channels = std::min<size_t> (block.getNumChannels(), rings.size());
        const int n = static_cast<int> (block.getNumSamples());
        int q = position;
        for (size_t k = 0; k < channels; ++k)
        {
            q = position;
            auto* ring = rings[k].data();
            auto* samples = block.getChannelPointer (k);
            for (int i = 0; i < n; ++i)
            {
                ring[q] = samples[i];
                read (samples, i, ring, q);
                q = (q + 1) & mask;
            }
        }
        position = q;
    }

    std::array<std::vector<float>, 2> rings;
    int mask = 0;
    int position = 0;    // where the next sample goes
    int latency = 0;     // samples
};
