#include "DryPath.h"

#include "CharacterModels.h"
#include "FloatLanes.h"
#include "SoftClip.h"

#include <algorithm>
#include <cmath>

int DryPath::designLatency()
{
    return HalfBandFir::designLatency();
}

void DryPath::prepare (const juce::dsp::ProcessSpec& spec, int initialModel, float driveAmount)
{
    const auto maximumBlockSize = static_cast<int> (spec.maximumBlockSize);
    const auto channels = static_cast<int> (spec.numChannels);
    kernels = &vovu::kernels::widest();
    dryOversampler.prepare (spec);
    reportedLatency = dryOversampler.latencySamples();
    alignRing.prepare (spec, reportedLatency, primingSamples);

    primingBuffer.setSize (channels, maximumBlockSize);
    maxBlockSize = maximumBlockSize;
    oversamplerCurrent = true; // cleared state and a silent history agree

    const auto oversampledRate = static_cast<float> (2.0 * spec.sampleRate);
    const juce::dsp::ProcessSpec oversampled { static_cast<double> (oversampledRate), 2 * spec.maximumBlockSize, spec.numChannels };
    for (auto& s : dryCharacter)
        s.prepare (oversampled);
    dryCharacterPrevious = dryCharacter;

    model = initialModel;
    driveTarget = driveSmoothed = driveAmount;
    driveCoeff = 1.0f - std::exp (-static_cast<float> (chunkSamples) / (oversampledRate * driveTimeConstantSeconds));
    dryCrossfade = 0.0f;
    crossfadeStep = 1.0f / (oversampledRate * crossfadeSeconds);
}

void DryPath::reset() noexcept
{
    dryOversampler.reset();
    for (auto* set : { &dryCharacter, &dryCharacterPrevious })
        for (auto& s : *set)
            s.reset();
    alignRing.reset();
    dryCrossfade = 0.0f;
    oversamplerCurrent = true;
}

void DryPath::setDrive (int newModel, float driveAmount) noexcept
{
    if (newModel != model && driveSmoothed > 0.0f)
    {
        for (size_t k = 0; k < dryCharacter.size(); ++k)
        {
            dryCharacterPrevious[k] = dryCharacter[k];
            dryCharacter[k].reset();
        }
        dryCrossfade = 1.0f;
    }
    model = newModel;
    driveTarget = driveAmount;
}

void DryPath::primeOversampler (size_t channels) noexcept
{
    // The oversampler's filters remember less than primingSamples of input, so
    // running the kept history through it leaves it as if it had never stopped.
    const int history = std::min (primingSamples, alignRing.lengthSamples());
    for (int done = 0; done < history;)
    {
        const int length = std::min (maxBlockSize, history - done);
        auto block = juce::dsp::AudioBlock<float> (primingBuffer).getSubsetChannelBlock (0, channels)
                                                                 .getSubBlock (0, static_cast<size_t> (length));
        for (size_t k = 0; k < channels; ++k)
        {
            auto* out = block.getChannelPointer (k);
            for (int i = 0; i < length; ++i)
                out[i] = alignRing.pastSample (k, history - done - i);
        }
        dryOversampler.processUp (block);
        dryOversampler.processDown (block);
        done += length;
    }
}

void DryPath::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Decided once per block with the values at its start. The oversampler
    // runs only while its output is heard; the drive smoothing advances by its
    // chunks either way, and the ring keeps the untouched input either way.
    const bool active = driveSmoothed > 0.0f || driveTarget > 0.0f || dryCrossfade > 0.0f;
    if (active)
    {
        if (! oversamplerCurrent)
            primeOversampler (std::min<size_t> (block.getNumChannels(), 2));
        alignRing.push (block);
        driveOversampled (block);
    }
    else
    {
        for (size_t start = 0; start < 2 * block.getNumSamples(); start += chunkSamples)
            advanceDrive();
        alignRing.process (block);
    }
    oversamplerCurrent = active;
}

void DryPath::advanceDrive() noexcept
{
    driveSmoothed = (driveTarget - driveSmoothed) * driveCoeff + driveSmoothed;
    if (driveTarget <= 0.0f && driveSmoothed < snapToZeroBelow)
        driveSmoothed = 0.0f;
}

void DryPath::driveOversampled (const juce::dsp::AudioBlock<float>& block) noexcept
{
    auto oversampled = dryOversampler.processUp (block);
    const int oversampledLength = static_cast<int> (oversampled.getNumSamples());
    float drivenSum = 0.0f; // stays finite while every driven sample is: each is below 1.5

    for (int start = 0; start < oversampledLength; start += chunkSamples)
    {
        const int length = std::min (chunkSamples, oversampledLength - start);
        advanceDrive();

        if (driveSmoothed > 0.0f || dryCrossfade > 0.0f)
            drivenSum += driveChunk (oversampled, start, length);
    }

    dryOversampler.processDown (block);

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
    std::array<float, chunkSamples> input, low, high, shaped;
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

#if VOVU_HAS_FLOAT_LANES
// driveTubeInPasses for two channels side by side: channel 0 in lane 0,
// channel 1 in lane 1 through the band split, the four tanh in one, the DC
// blocker, lowpass, blend and gain, then the limiter four values at a time.
float DryPath::driveTubeStereoInLanes (float* left, float* right, int length) noexcept
{
    const auto n = static_cast<size_t> (length);
    alignas (16) std::array<float, 2 * chunkSamples> pairs, shaped; // the channels interleaved, sample by sample
    alignas (16) std::array<float, 4 * chunkSamples> bands {}; // cleared: the compiler cannot tell that the split fills what the shaping reads

    // The band split, the shaping and the rest each in a pass of its own, so
    // that the shaping of many samples overlaps instead of waiting on the states.
    character::TubeLanes tube (dryCharacter[0], dryCharacter[1]);
    const auto gain = FloatLanes::of (dryCharacter[0].blendedMakeup(), dryCharacter[1].blendedMakeup(), 0.0f, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        const auto x = FloatLanes::of (left[i], right[i], 0.0f, 0.0f);
        x.storePair (pairs.data() + 2 * i);
        tube.splitBands (x).store (bands.data() + 4 * i);
    }
    kernels->shapeTubeBands (tube.shapeLanes(), bands.data(), shaped.data(), n);
    for (size_t i = 0; i < n; ++i)
        (tube.finishBlended (FloatLanes::loadPair (pairs.data() + 2 * i), FloatLanes::loadPair (shaped.data() + 2 * i)) * gain)
            .storePair (pairs.data() + 2 * i);
    tube.keepIn (dryCharacter[0], dryCharacter[1]);

    const float sum = softClipInPlaceAndSum (pairs.data(), 2 * n);

    for (size_t i = 0; i < n; ++i)
    {
        left[i] = pairs[2 * i];
        right[i] = pairs[2 * i + 1];
    }
    return sum;
}
#endif

float DryPath::driveChunk (juce::dsp::AudioBlock<float>& oversampled, int start, int length) noexcept
{
    for (auto& s : dryCharacter)
        s.configure (model, driveSmoothed);

    const float x0 = dryCrossfade;
    float sum = 0.0f;

#if VOVU_HAS_FLOAT_LANES
    if (paths == Paths::fast && model == CharacterSaturator::tube && x0 == 0.0f && oversampled.getNumChannels() >= 2)
        return driveTubeStereoInLanes (oversampled.getChannelPointer (0) + start, oversampled.getChannelPointer (1) + start, length);
        // (no crossfade runs, so dryCrossfade stays 0)
#endif

    for (size_t k = 0; k < std::min<size_t> (oversampled.getNumChannels(), 2); ++k)
    {
        auto& current = dryCharacter[k];
        auto& previous = dryCharacterPrevious[k];
        const float gainNew = current.blendedMakeup();
        const float gainOld = previous.blendedMakeup();
        float t = x0;
        auto* samples = oversampled.getChannelPointer (k) + start;

        if (paths == Paths::fast && model == CharacterSaturator::tube && t == 0.0f)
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
