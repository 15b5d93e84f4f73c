#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#include "CharacterSaturator.h"
#include "DryAlignRing.h"
#include "HalfBandFir.h"
#include "Stage.h"
#include "WideKernels.h"

// The dry signal for the final mix. While it is heard (Dry Drive in use) the
// input runs through a 2x FIR oversampler (integer latency, the latency the
// plug-in reports), brought up to date from the kept history when it starts,
// and is saturated by the selected character model; otherwise the dry signal
// is the input delayed by exactly the reported latency, bit for bit, from a
// ring that keeps the untouched input all the time.
class DryPath
{
public:
    static constexpr int chunkSamples = 32;                // oversampled samples per drive update
    static constexpr float driveTimeConstantSeconds = 0.03f;
    static constexpr float snapToZeroBelow = 0.0001f;      // drive amount that counts as off
    static constexpr float crossfadeSeconds = 0.02f;       // model change
    static constexpr int primingSamples = 512;             // history that brings the oversampler up to date

    // Paths::reference runs every driven chunk through the plain per-sample loop,
    // which the faster loops must match bit for bit (Stage.h).
    explicit DryPath (Paths loopPaths = Paths::fast) noexcept : paths (loopPaths) {}

    // Allocates everything for blocks of up to spec.maximumBlockSize host
    // samples at spec.sampleRate on spec.numChannels (1 or 2) channels, with
    // the character model (0..3) and the Dry Drive amount (0..1) at which the
    // host starts.
    void prepare (const juce::dsp::ProcessSpec& spec, int model, float driveAmount);

    // Silence: the oversampler, the saturators and the kept input start afresh.
    void reset() noexcept;

    int latencySamples() const noexcept { return reportedLatency; } // host samples

    // The dry oversampler's latency in host samples. It depends only on the
    // filter design, so it is known before any preparation.
    static int designLatency();

    // The next block's model (0..3) and Dry Drive amount (0..1). A model change
    // while Dry Drive is in use freezes the outgoing model for a 20 ms
    // crossfade and restarts the new one from silence.
    void setDrive (int model, float driveAmount) noexcept;

    // In place: the block's input (host samples) becomes the dry signal.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    void primeOversampler (size_t channels) noexcept;
    void advanceDrive() noexcept;
    void driveOversampled (const juce::dsp::AudioBlock<float>& block) noexcept;
    // Returns the sum of the driven samples (finite while they all are).
    float driveChunk (juce::dsp::AudioBlock<float>& oversampled, int start, int length) noexcept;
    float driveTubeInPasses (CharacterSaturator& c, float* samples, int length, float gain) noexcept;
    float driveTubeStereoInLanes (float* left, float* right, int length) noexcept;

    Paths paths;
    const vovu::kernels::Set* kernels = &vovu::kernels::baseline(); // the widest, from prepare
    HalfBandFir dryOversampler;
    DryAlignRing alignRing;
    juce::AudioBuffer<float> primingBuffer;
    std::array<CharacterSaturator, 2> dryCharacter, dryCharacterPrevious;
    int model = 0;
    float driveTarget = 0.0f;
    float driveSmoothed = 0.0f;
    float driveCoeff = 0.0f;    // per chunk
    int reportedLatency = 0;    // host samples
    float dryCrossfade = 0.0f;
    float crossfadeStep = 0.0f; // per oversampled sample
    int maxBlockSize = 1;       // host samples
    bool oversamplerCurrent = true; // the oversampler has seen every block so far
};
