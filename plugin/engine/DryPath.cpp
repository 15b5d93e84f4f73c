#include "DryPath.h"

#include "RingMask.h"
#include "SoftClip.h"

#include <algorithm>
#include <cmath>

namespace
{
std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (int channels)
{
    return std::make_unique<juce::dsp::Oversampling<float>> (static_cast<size_t> (channels), 1,
        juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
}
} // namespace

int DryPath::designLatency()
{
    auto oversampler = makeOversampler (1);
    oversampler->initProcessing (1);
    return static_cast<int> (std::lround (oversampler->getLatencyInSamples()));
}

void DryPath::prepare (double sampleRate, int maximumBlockSize, int channels, float driveAmount)
{
    dryOversampler = makeOversampler (channels);
    dryOversampler->initProcessing (static_cast<size_t> (maximumBlockSize));
    reportedLatency = static_cast<int> (std::lround (dryOversampler->getLatencyInSamples()));

    alignMask = ringMaskAbove (maximumBlockSize + 1 + reportedLatency);
    for (auto& ring : alignRing)
        ring.assign (static_cast<size_t> (alignMask + 1), 0.0f);
    alignPosition = 0;

    dryBuffer.setSize (channels, maximumBlockSize);

    const auto oversampledRate = static_cast<float> (2.0 * sampleRate);
    for (auto& s : dryCharacter)
        s.prepare (oversampledRate);
    dryCharacterPrevious = dryCharacter;

    driveSmoothed = driveAmount;
    driveCoeff = 1.0f - std::exp (-32.0f / (oversampledRate * 0.03f));
    dryCrossfade = 0.0f;
    crossfadeStep = 1.0f / (oversampledRate * 0.02f);
}

void DryPath::beginModelChange() noexcept
{
    if (driveSmoothed <= 0.0f)
        return;

    for (size_t k = 0; k < dryCharacter.size(); ++k)
    {
        dryCharacterPrevious[k] = dryCharacter[k];
        dryCharacter[k].clearState();
    }
    dryCrossfade = 1.0f;
}

void DryPath::process (const juce::AudioBuffer<float>& input, int channels, int n, int model, float driveTarget, bool active) noexcept
{
    for (int k = 0; k < channels; ++k)
    {
        if (input.hasBeenCleared())
            dryBuffer.clear (k, 0, n);
        else
            dryBuffer.copyFrom (k, 0, input, k, 0, n);
    }

    auto dryBlock = juce::dsp::AudioBlock<float> (dryBuffer).getSubsetChannelBlock (0, static_cast<size_t> (channels))
                                                          .getSubBlock (0, static_cast<size_t> (n));
    auto oversampled = dryOversampler->processSamplesUp (dryBlock);
    const int oversampledLength = static_cast<int> (oversampled.getNumSamples());
    float drivenSum = 0.0f; // stays finite while every driven sample is: each is below 1.5

    for (int start = 0; start < oversampledLength; start += 32)
    {
        const int length = std::min (32, oversampledLength - start);

        driveSmoothed = (driveTarget - driveSmoothed) * driveCoeff + driveSmoothed;
        if (driveTarget <= 0.0f && driveSmoothed < 0.0001f)
            driveSmoothed = 0.0f;

        if (driveSmoothed > 0.0f || dryCrossfade > 0.0f)
            drivenSum += driveChunk (oversampled, channels, start, length, model);
    }

    dryOversampler->processSamplesDown (dryBlock);

    // Saturator states that are no longer finite (NaN or infinity at the
    // input) would keep the driven dry at NaN for ever: start afresh.
    if (! std::isfinite (drivenSum))
    {
        for (auto* set : { &dryCharacter, &dryCharacterPrevious })
            for (auto& s : *set)
                s.clearState();
        dryOversampler->reset();
    }

    int q = alignPosition;
    for (int k = 0; k < channels; ++k)
    {
        q = alignPosition;
        auto* ring = alignRing[static_cast<size_t> (k)].data();
        const auto* in = input.getReadPointer (k);
        auto* dry = dryBuffer.getWritePointer (k);

        for (int i = 0; i < n; ++i)
        {
            ring[q] = in[i];
            if (! active)
                dry[i] = ring[(q - reportedLatency) & alignMask];
            q = (q + 1) & alignMask;
        }
    }
    alignPosition = q;
}

float DryPath::driveChunk (juce::dsp::AudioBlock<float>& oversampled, int channels, int start, int length, int model) noexcept
{
    for (auto& s : dryCharacter)
        s.configure (model, driveSmoothed);

    const float x0 = dryCrossfade;
    float sum = 0.0f;

    for (int k = 0; k < channels; ++k)
    {
        auto& current = dryCharacter[static_cast<size_t> (k)];
        auto& previous = dryCharacterPrevious[static_cast<size_t> (k)];
        const float gainNew = current.blendedMakeup();
        const float gainOld = previous.blendedMakeup();
        float t = x0;
        auto* samples = oversampled.getChannelPointer (static_cast<size_t> (k)) + start;

        for (int i = 0; i < length; ++i)
        {
            const float x = samples[i];
            float y = current.processBlended (x) * gainNew;
            if (t > 0.0f)
            {
                const float yo = previous.processBlended (x) * gainOld;
                y = y + (yo - y) * t;
                t = std::max (0.0f, t - crossfadeStep);
            }
            samples[i] = softClip (y);
            sum += samples[i];
        }
    }

    dryCrossfade = std::max (0.0f, x0 - static_cast<float> (length) * crossfadeStep);
    return sum;
}
