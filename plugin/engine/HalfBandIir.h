#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// 2x up- and downsampling through the polyphase allpass half-band IIR filters
// that the framework's maximum-quality IIR oversampler designs (transition
// width 0.05 and -90 dB up, 0.06 and -75 dB down), with its structure, its
// latency, its clearing of tiny states after each block and its order of
// arithmetic, so the same samples. Each filter is a direct and a delayed
// cascade of allpass sections; the two cascades of both channels run side by
// side, one lane each, so a sample of a stereo block costs one pass through
// the longer cascade.
class HalfBandIir
{
public:
    // Allocates for blocks of up to spec.maximumBlockSize host samples on
    // spec.numChannels (1 or 2) channels; the rate does not matter.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Host samples; fractional for this design.
    float latencySamples() const noexcept { return latency; }

    // n host samples per channel in, 2n oversampled samples out (held inside).
    juce::dsp::AudioBlock<float> processUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    // The held oversampled samples down again into `output` (n host samples).
    void processDown (const juce::dsp::AudioBlock<float>& output) noexcept;

    static constexpr int lanes = 4;          // direct cascade of channels 0 and 1, delayed cascade of both
    static constexpr int maximumStages = 16; // per cascade, far above what the design asks for

    // One filter: the section coefficients lane by lane, stage by stage, and
    // the section states in the same layout. The delayed cascade is as long as
    // the direct one or one stage shorter; its lanes pass that stage by.
    struct Cascade
    {
        std::array<std::array<float, lanes>, maximumStages> alphas {}, states {};
        int directStages = 0, delayedStages = 0;

        // Returns the filter's latency in its input's samples, as the framework computes it.
        double design (float transitionWidth, float stopbandDb);
        void clear() noexcept;
        // As the framework after each block: states within 1e-8 of zero become zero.
        void snapToZero() noexcept;
        // `count` samples through the cascade, in place; each holds four lanes.
        void run (float* lanesOfSamples, int count) noexcept;
        // The same, but with lanes 1 and 3 left as they were unless the second channel is in use.
        void runKeepingSecondChannel (float* lanesOfSamples, int count, bool secondChannelUsed) noexcept;
    };

private:
    Cascade up, down;
    float latency = 0.0f;
    int numChannels = 0;
    std::array<float, 2> delayedOutput {}; // the downsampler's delayed cascade, one sample behind
    std::vector<float> laneSamples;        // four lanes per sample, interleaved
    juce::AudioBuffer<float> oversampled;
};
