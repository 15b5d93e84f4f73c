#pragma once

#include <juce_dsp/juce_dsp.h>

#include "WideKernels.h"

#include <array>
#include <vector>

// 2x up- and downsampling through half-band equiripple FIR filters, designed
// as the framework's maximum-quality FIR oversampler designs them (transition
// width 0.05 and -90 dB up, 0.06 and -75 dB down), with the same structure and
// integer latency, and the same order of arithmetic, so the same samples. The
// history is kept per block instead of being shifted every sample, and four
// outputs are summed side by side.
class HalfBandFir
{
public:
    // Allocates for blocks of up to spec.maximumBlockSize host samples on
    // spec.numChannels (1 or 2) channels; the rate does not matter.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Host samples; a whole number for this design.
    int latencySamples() const noexcept { return latency; }
    static int designLatency();

    // n host samples per channel in, 2n oversampled samples out (held inside).
    juce::dsp::AudioBlock<float> processUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    // The held oversampled samples down again into `output` (n host samples).
    void processDown (const juce::dsp::AudioBlock<float>& output) noexcept;

private:
    // One filter's history: the samples it still needs, followed by a block's
    // new ones, so that the window of every output is contiguous.
    struct History
    {
        std::vector<float> samples;
        int kept = 0; // samples carried from block to block
        void prepare (int length, int maximumBlockSize)
        {
            kept = length - 1;
            samples.assign (static_cast<size_t> (kept + maximumBlockSize), 0.0f);
        }
        void clear() noexcept { std::fill (samples.begin(), samples.end(), 0.0f); }
        float* input() noexcept { return samples.data() + kept; }
        void carry (int n) noexcept { std::copy (samples.begin() + n, samples.begin() + n + kept, samples.begin()); }
    };

    const vovu::kernels::Set* kernels = &vovu::kernels::baseline(); // the widest, from prepare: its symmetric sums

    std::vector<float> upTaps, downTaps; // the even-indexed coefficients of the first half
    float upCentre = 0.0f, downCentre = 0.0f;
    int upLength = 0, downLength = 0;    // samples of history each filter uses
    int upCentreIndex = 0;               // position of the centre tap's sample in the up window
    int oddLength = 0;                   // delay of the downsampler's odd phase
    int latency = 0;
    int numChannels = 0;
    std::array<History, 2> upHistory, downHistory;
    std::array<std::vector<float>, 2> oddDelay;
    std::array<int, 2> oddPosition {};
    juce::AudioBuffer<float> oversampled;
};
