#include "DryPath.h"

#include "CharacterModels.h"
#include "RingMask.h"
#include "FloatLanes.h"
#include "SoftClip.h"

#include <algorithm>
#include <cmath>

int DryPath::designLatency()
{
    return HalfBandFir::designLatency();
}

void DryPath::prepare (const juce::dsp::ProcessSpec& spec, float driveAmount)
{
    const auto sampleRate = spec.sampleRate;
    const auto maximumBlockSize = static_cast<int> (spec.maximumBlockSize);
    const auto channels = static_cast<int> (spec.numChannels);
    dryOversampler.prepare (spec);
    reportedLatency = dryOversampler.latencySamples();

    alignMask = ringMaskAbove (std::max (maximumBlockSize + 1 + reportedLatency, primingSamples));
    for (auto& ring : alignRing)
        ring.assign (static_cast<size_t> (alignMask + 1), 0.0f);
    alignPosition = 0;

    dryBuffer.setSize (channels, maximumBlockSize);
    maxBlockSize = maximumBlockSize;
    oversamplerCurrent = true; // cleared state and a silent history agree

    const auto oversampledRate = static_cast<float> (2.0 * sampleRate);
    for (auto& s : dryCharacter)
        s.prepare (oversampledRate);
    dryCharacterPrevious = dryCharacter;

    driveSmoothed = driveAmount;
    driveCoeff = 1.0f - std::exp (-static_cast<float> (chunkLength) / (oversampledRate * driveTimeConstantSeconds));
    dryCrossfade = 0.0f;
    crossfadeStep = 1.0f / (oversampledRate * crossfadeSeconds);
}

void DryPath::reset() noexcept
{
    dryOversampler.reset();
    for (auto* set : { &dryCharacter, &dryCharacterPrevious })
        for (auto& s : *set)
            s.reset();
    for (auto& ring : alignRing)
        std::fill (ring.begin(), ring.end(), 0.0f);
    dryCrossfade = 0.0f;
    oversamplerCurrent = true;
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

void DryPath::primeOversampler (int channels) noexcept
{
    // The oversampler's filters remember less than primingSamples of input, so
    // running the kept history through it leaves it as if it had never stopped.
    const int history = std::min (primingSamples, alignMask + 1);
    for (int done = 0; done < history;)
    {
        const int length = std::min (maxBlockSize, history - done);
        for (int k = 0; k < channels; ++k)
        {
            const auto* ring = alignRing[static_cast<size_t> (k)].data();
            auto* out = dryBuffer.getWritePointer (k);
            for (int i = 0; i < length; ++i)
                out[i] = ring[(alignPosition - history + done + i) & alignMask];
        }
        auto block = juce::dsp::AudioBlock<float> (dryBuffer).getSubsetChannelBlock (0, static_cast<size_t> (channels))
                                                             .getSubBlock (0, static_cast<size_t> (length));
        dryOversampler.processUp (block);
        dryOversampler.processDown (block);
        done += length;
    }
}

void DryPath::process (const juce::AudioBuffer<float>& input, int channels, int n, int model, float driveTarget, bool active) noexcept
{
    // The oversampler runs only while its output is heard; the drive smoothing
    // advances by its chunks either way.
    if (active)
    {
        if (! oversamplerCurrent)
            primeOversampler (channels);
        driveOversampled (input, channels, n, model, driveTarget);
    }
    else
    {
        for (int start = 0; start < 2 * n; start += chunkLength)
            advanceDrive (driveTarget);
    }
    oversamplerCurrent = active;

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

void DryPath::advanceDrive (float driveTarget) noexcept
{
    driveSmoothed = (driveTarget - driveSmoothed) * driveCoeff + driveSmoothed;
    if (driveTarget <= 0.0f && driveSmoothed < snapToZeroBelow)
        driveSmoothed = 0.0f;
}

void DryPath::driveOversampled (const juce::AudioBuffer<float>& input, int channels, int n, int model, float driveTarget) noexcept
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
    auto oversampled = dryOversampler.processUp (dryBlock);
    const int oversampledLength = static_cast<int> (oversampled.getNumSamples());
    float drivenSum = 0.0f; // stays finite while every driven sample is: each is below 1.5

    for (int start = 0; start < oversampledLength; start += chunkLength)
    {
        const int length = std::min (chunkLength, oversampledLength - start);
        advanceDrive (driveTarget);

        if (driveSmoothed > 0.0f || dryCrossfade > 0.0f)
            drivenSum += driveChunk (oversampled, channels, start, length, model);
    }

    dryOversampler.processDown (dryBlock);

    // Saturator states that are no longer finite (NaN or infinity at the
    // input) would keep the driven dry at NaN for ever: start afresh.
    if (! std::isfinite (drivenSum))
    {
        for (auto* set : { &dryCharacter, &dryCharacterPrevious })
            for (auto& s : *set)
                s.reset();
        dryOversampler.reset();
    }
}

// The Tube model without a crossfade, in passes: the band split of every
// sample, the two tanh four samples at a time, then DC blocker, lowpass,
// gain and limiter. Per sample, the same operations as driveChunk's loop.
float DryPath::driveTubeInPasses (CharacterSaturator& c, float* samples, int length, float gain) noexcept
{
    std::array<float, chunkLength> input, low, high, shaped;
    const auto n = static_cast<size_t> (length);

    for (size_t i = 0; i < n; ++i)
    {
        const auto bands = character::Tube::split (c, samples[i]);
        input[i] = samples[i];
        low[i] = bands.low;
        high[i] = bands.high;
    }

    size_t first = 0;
#if VOVU_HAS_FLOAT_LANES
    for (; first + FloatLanes::size <= n; first += FloatLanes::size)
        character::Tube::shape (c, FloatLanes::load (low.data() + first), FloatLanes::load (high.data() + first))
            .store (shaped.data() + first);
#endif
    for (size_t i = first; i < n; ++i)
        shaped[i] = character::Tube::shape (c, low[i], high[i]);

    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        samples[i] = softClip (character::blendIn (c, input[i], character::Tube::finish (c, shaped[i])) * gain);
        sum += samples[i];
    }
    return sum;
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

        if (fastPaths && model == CharacterSaturator::tube && t == 0.0f)
        {
            sum += driveTubeInPasses (current, samples, length, gainNew);
            continue;
        }

        character::withModel (model, [&] (auto m)
        {
            using Model = decltype (m);
            for (int i = 0; i < length; ++i)
            {
                const float x = samples[i];
                float y = character::processBlended<Model> (current, x) * gainNew;
                if (t > 0.0f)
                {
                    const float yo = previous.processBlended (x) * gainOld;
                    y = y + (yo - y) * t;
                    t = std::max (0.0f, t - crossfadeStep);
                }
                samples[i] = softClip (y);
                sum += samples[i];
            }
        });
    }

    dryCrossfade = std::max (0.0f, x0 - static_cast<float> (length) * crossfadeStep);
    return sum;
}
