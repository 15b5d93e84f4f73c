#include "VovuEngine.h"

#include "TempoSync.h"
#include "SoftClip.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float quarterTurn = juce::MathConstants<float>::halfPi;

int clampedModel (int character) noexcept { return std::clamp (character, 0, CharacterSaturator::numModels - 1); }

float gainFromDecibels (float decibels) noexcept
{
    return juce::Decibels::decibelsToGain (decibels, VovuEngine::silentDecibels);
}

float delayMsFor (const EngineParameters& params) noexcept
{
    return params.sync ? syncedDelayMs (params.bpm, params.division) : params.timeMs;
}
} // namespace

LoopSettings VovuEngine::loopSettingsFor (const EngineParameters& params, int model, bool pingPong) const noexcept
{
    LoopSettings s;
    s.delaySamples = std::max (FeedbackLoop::minimumDistance, delayMsFor (params) * oversampledRate / 1000.0f - latencyCompensation);
    s.model = model;
    s.warmth = params.warmth;
    s.toneHz = params.toneHz;
    s.lowCutHz = params.lowCutHz;
    s.feedback = params.feedback;
    s.wobble = params.wobble;
    s.pingPong = pingPong;
    return s;
}

void VovuEngine::prepare (const juce::dsp::ProcessSpec& spec, const EngineParameters& params)
{
    const double sampleRate = spec.sampleRate;
    const int numOutputChannels = static_cast<int> (spec.numChannels);
    const int channels = std::max (1, numOutputChannels);
    const int model = clampedModel (params.character);
    const juce::dsp::ProcessSpec perChannel { sampleRate, spec.maximumBlockSize, static_cast<juce::uint32> (channels) };

    dryPath.prepare (perChannel, params.drive);
    oversampledRate = static_cast<float> (2.0 * sampleRate);

    // The loop's oversampler is built first: its latency sets the compensation
    // that the delay target needs.
    LoopSettings initial = loopSettingsFor (params, model, params.pingPong && numOutputChannels > 1);
    loop.prepare (perChannel, initial);
    latencyCompensation = 2.0f * (loop.latencySamples() - static_cast<float> (dryPath.latencySamples()));

    mixSmoother.reset (sampleRate, mixRampSeconds);
    outputGainSmoother.reset (sampleRate, mixRampSeconds);
    makeupSmoother.reset (sampleRate, mixRampSeconds);
    mixSmoother.setCurrentAndTargetValue (params.mix);
    outputGainSmoother.setCurrentAndTargetValue (gainFromDecibels (params.outputDb));
    makeupAmount = params.warmth;
    makeupSmoother.setCurrentAndTargetValue (CharacterSaturator::blendedMakeupFor (makeupAmount));
    lawMix = -1.0f;

    lastModel = model;
    levelMeterState = 0.0f;
    prepared = true;
}

void VovuEngine::reset() noexcept
{
    loop.reset();
    dryPath.reset();
    levelMeterState = 0.0f;
}

std::optional<EngineReadouts> VovuEngine::process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                                                   const EngineParameters& params) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (! isPrepared())
    {
        buffer.clear();
        return std::nullopt;
    }

    // A mono input feeding a stereo output starts both sides from the input.
    if (numInputChannels == 1 && numOutputChannels == 2 && n >= 1 && buffer.getNumChannels() >= 2 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    const int channels = std::min ({ numOutputChannels, 2, buffer.getNumChannels() });
    if (n == 0 || channels <= 0)
        return std::nullopt;

    const float delayMs = delayMsFor (params);
    const int model = clampedModel (params.character);
    if (model != lastModel)
    {
        dryPath.beginModelChange();
        lastModel = model;
    }

    if (params.warmth != makeupAmount)
    {
        makeupAmount = params.warmth;
        makeupSmoother.setTargetValue (CharacterSaturator::blendedMakeupFor (makeupAmount));
    }
    mixSmoother.setTargetValue (params.mix);
    outputGainSmoother.setTargetValue (gainFromDecibels (params.outputDb));

    const float driveTarget = params.drive;
    dryPath.process (buffer, channels, n, model, driveTarget, dryPath.isActive (driveTarget));

    const float vovuPeak = loop.process (buffer, channels, n, loopSettingsFor (params, model, params.pingPong && channels == 2));

    mixAndMeter (buffer, channels, n, vovuPeak);
    return EngineReadouts { delayMs, levelMeterState };
}

void VovuEngine::mixAndMeter (juce::AudioBuffer<float>& buffer, int channels, int n, float vovuPeak) noexcept
{
    const auto& dryBuffer = dryPath.output();
    float* out[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels > 1 ? 1 : 0) };
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (channels > 1 ? 1 : 0) };

    for (int i = 0; i < n; ++i)
    {
        const float mix = mixSmoother.getNextValue();
        const float gain = outputGainSmoother.getNextValue();
        if (mix != lawMix)
        {
            lawMix = mix;
            dryGain = std::cos (mix * quarterTurn);
            wetGain = std::sin (mix * quarterTurn);
        }
        const float makeup = makeupSmoother.getNextValue();

        for (int k = 0; k < channels; ++k)
        {
            const float wet = softClip ((makeup * wetGain) * out[k][i]);
            out[k][i] = (dryGain * dry[k][i] + wet) * gain;
        }
    }

    const float target = std::clamp (2.0f * vovuPeak, 0.0f, 1.0f);
    const float dt = static_cast<float> (n) / (oversampledRate * 0.5f); // seconds
    const float c = std::exp (-dt / (target > levelMeterState ? meterAttackSeconds : meterReleaseSeconds));
    levelMeterState = (target - levelMeterState) * (1.0f - c) + levelMeterState;
}
