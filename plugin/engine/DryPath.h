#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

#include "CharacterSaturator.h"
#include "HalfBandFir.h"

// The dry signal for the final mix. While it is heard (Dry Drive in use) the
// input runs through a 2x FIR oversampler (integer latency, the latency the
// plug-in reports), brought up to date from the kept history when it starts;
// a ring keeps the untouched input. With Dry Drive in use the oversampled signal is
// saturated by the selected character model; otherwise the dry signal is the
// input delayed by exactly the reported latency, bit for bit.
class DryPath
{
public:
    static constexpr int chunkLength = 32;                 // oversampled samples per drive update
    static constexpr float driveTimeConstantSeconds = 0.03f;
    static constexpr float snapToZeroBelow = 0.0001f;      // drive amount that counts as off
    static constexpr float crossfadeSeconds = 0.02f;       // model change
    static constexpr int primingSamples = 512;             // history that brings the oversampler up to date

    // Allocates everything for blocks of up to spec.maximumBlockSize host
    // samples on spec.numChannels (1 or 2) channels, with the drive at driveAmount.
    void prepare (const juce::dsp::ProcessSpec& spec, float driveAmount);

    // Silence: the oversampler, the saturators and the kept input start afresh.
    void reset() noexcept;

    int latencySamples() const noexcept { return reportedLatency; }

    // The dry oversampler's latency in host samples. It depends only on the
    // filter design, so it is known before any preparation.
    static int designLatency();

    // A model change: with Dry Drive in use, freeze the outgoing model for a
    // 20 ms crossfade and restart the new one from silence.
    void beginModelChange() noexcept;

    // Decided once per block with the values at block start.
    bool isActive (float driveTarget) const noexcept
    {
        return driveSmoothed > 0.0f || driveTarget > 0.0f || dryCrossfade > 0.0f;
    }

    // Fills the first `channels` channels of dryBuffer with n samples of dry
    // signal for the block whose input is in `input`.
    void process (const juce::AudioBuffer<float>& input, int channels, int n, int model, float driveTarget, bool active) noexcept;

    const juce::AudioBuffer<float>& output() const noexcept { return dryBuffer; }

    // Off: every chunk runs through the per-sample reference loop, which the
    // faster loop must match sample for sample (the tests compare the two).
    bool fastPaths = true;

private:
    void primeOversampler (int channels) noexcept;
    void advanceDrive (float driveTarget) noexcept;
    void driveOversampled (const juce::AudioBuffer<float>& input, int channels, int n, int model, float driveTarget) noexcept;
    // Returns the sum of the driven samples (finite while they all are).
    float driveChunk (juce::dsp::AudioBlock<float>& oversampled, int channels, int start, int length, int model) noexcept;
    float driveTubeInPasses (CharacterSaturator& c, float* samples, int length, float gain) noexcept;

    HalfBandFir dryOversampler;
    std::array<CharacterSaturator, 2> dryCharacter, dryCharacterPrevious;
    float driveSmoothed = 0.0f;
    float driveCoeff = 0.0f;
    int reportedLatency = 0;
    juce::AudioBuffer<float> dryBuffer;
    std::array<std::vector<float>, 2> alignRing;
    int alignMask = 0;
    int alignPosition = 0;
    float dryCrossfade = 0.0f;
    float crossfadeStep = 0.0f;
    int maxBlockSize = 1;
    bool oversamplerCurrent = true; // the oversampler has seen every block so far
};
