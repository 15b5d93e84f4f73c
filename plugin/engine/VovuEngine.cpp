#include "VovuEngine.h"

#include "DivisionTable.h"
#include "Ramp.h"
#include "SoftClip.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float quarterTurn = 1.5707964f;
constexpr float toneCeilingBbd = 6000.0f;
constexpr float toneCeilingOpen = 40000.0f;

int clampedModel (int character) noexcept { return std::clamp (character, 0, 3); }

float toneCeilingFor (int model) noexcept
{
    return model == CharacterSaturator::bbd ? toneCeilingBbd : toneCeilingOpen;
}

float gainFromDecibels (float decibels) noexcept
{
    return juce::Decibels::decibelsToGain (decibels, -100.0f);
}
} // namespace

void VovuEngine::prepare (double sampleRate, int maximumBlockSize, int numOutputChannels, const EngineParameters& params)
{
    const int channels = std::max (1, numOutputChannels);
    const int model = clampedModel (params.character);

    wetOversampler = std::make_unique<juce::dsp::Oversampling<float>> (static_cast<size_t> (channels), 1,
        juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    wetOversampler->initProcessing (static_cast<size_t> (maximumBlockSize));

    dryPath.prepare (sampleRate, maximumBlockSize, channels, params.drive);

    oversampledRate = static_cast<float> (2.0 * sampleRate);
    latencyCompensation = 2.0f * (wetOversampler->getLatencyInSamples() - static_cast<float> (dryPath.latencySamples()));

    for (auto& line : vovuLines)
        line.prepare (oversampledRate);

    for (int k = 0; k < 2; ++k)
    {
        wetCharacter[static_cast<size_t> (k)].prepare (oversampledRate);
        wobbleLfos[static_cast<size_t> (k)].prepare (oversampledRate, k);
    }

    const juce::dsp::ProcessSpec filterSpec { static_cast<double> (oversampledRate), static_cast<juce::uint32> (2 * maximumBlockSize), 2 };
    toneFilter.prepare (filterSpec);
    lowCutFilter.prepare (filterSpec);
    toneFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    lowCutFilter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    toneFilter.setResonance (0.6f);
    lowCutFilter.setResonance (0.6f);

    delayGlide.prepare (oversampledRate);

    feedbackSmoother.reset (static_cast<double> (oversampledRate), 0.05);
    wobbleSmoother.reset (static_cast<double> (oversampledRate), 0.1);
    mixSmoother.reset (sampleRate, 0.05);
    outputGainSmoother.reset (sampleRate, 0.05);
    makeupSmoother.reset (sampleRate, 0.05);
    feedbackSmoother.setCurrentAndTargetValue (params.feedback);
    wobbleSmoother.setCurrentAndTargetValue (params.wobble);
    mixSmoother.setCurrentAndTargetValue (params.mix);
    outputGainSmoother.setCurrentAndTargetValue (gainFromDecibels (params.outputDb));

    wetCharacter[0].configure (model, params.warmth);
    makeupSmoother.setCurrentAndTargetValue (wetCharacter[0].blendedMakeup());

    const float slowCoefficient = SlowSmoother::coefficientFor (oversampledRate);
    for (auto* s : { &warmthSmoother, &toneSmoother, &lowCutSmoother, &toneCeilingSmoother })
    {
        s->coefficient = slowCoefficient;
        s->tolerance = 0.5f;
    }
    warmthSmoother.tolerance = 0.0001f;
    warmthSmoother.snapTo (params.warmth);
    toneSmoother.snapTo (params.toneHz);
    lowCutSmoother.snapTo (params.lowCutHz);
    toneCeilingSmoother.snapTo (toneCeilingFor (model));

    slowUpdateCounter = 0;
    lastCharacter = model;
    wetCharacterPrevious = wetCharacter;

    wetCrossfade = 0.0f;
    crossfadeStep = 1.0f / (oversampledRate * 0.02f);
    bbdWobbleBoost = model == CharacterSaturator::bbd ? 0.25f : 0.0f;
    pingPongAmount = params.pingPong && numOutputChannels > 1 ? 1.0f : 0.0f;

    levelMeterState = 0.0f;
    firstBlock = true;
}

float VovuEngine::computeDelayMs (const EngineParameters& params) const noexcept
{
    if (params.sync)
        return syncedDelayMs (params.bpm, params.division);

    return params.timeMs;
}

void VovuEngine::changeCharacter (int model) noexcept
{
    if (model == lastCharacter)
        return;

    for (size_t k = 0; k < wetCharacter.size(); ++k)
    {
        wetCharacterPrevious[k] = wetCharacter[k];
        wetCharacter[k].clearState();
    }
    wetCrossfade = 1.0f;
    dryPath.beginModelChange();
    lastCharacter = model;
}

float VovuEngine::limitCutoff (float hertz) const noexcept
{
    // The state-variable filter is only defined below half the sample rate,
    // which the top "tone" settings would pass at host rates under 20 kHz.
    return std::min (hertz, 0.45f * oversampledRate);
}

void VovuEngine::setFilterCutoffs() noexcept
{
    toneFilter.setCutoffFrequency (limitCutoff (std::min (toneCeilingSmoother.current, toneSmoother.current)));
    lowCutFilter.setCutoffFrequency (limitCutoff (lowCutSmoother.current));
}

void VovuEngine::updateSlowSmoothers (int model) noexcept
{
    if (warmthSmoother.update())
        for (auto& s : wetCharacter)
            s.configure (model, warmthSmoother.current);

    const bool toneMoved = toneSmoother.update();
    const bool ceilingMoved = toneCeilingSmoother.update();
    if (toneMoved || ceilingMoved)
        toneFilter.setCutoffFrequency (limitCutoff (std::min (toneCeilingSmoother.current, toneSmoother.current)));

    if (lowCutSmoother.update())
        lowCutFilter.setCutoffFrequency (limitCutoff (lowCutSmoother.current));
}

void VovuEngine::process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels, const EngineParameters& params) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (! isPrepared())
    {
        buffer.clear();
        return;
    }

    // A mono input feeding a stereo output starts both sides from the input.
    if (numInputChannels == 1 && numOutputChannels == 2 && n >= 1 && buffer.getNumChannels() >= 2 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    const int channels = std::min ({ numOutputChannels, 2, buffer.getNumChannels() });
    if (n == 0 || channels <= 0)
        return;

    const float delayMs = computeDelayMs (params);
    if (publishedDelayMs != nullptr)
        publishedDelayMs->store (delayMs);
    const float delayTarget = std::max (2.0f, delayMs * oversampledRate / 1000.0f - latencyCompensation);
    if (firstBlock)
    {
        delayGlide.jumpTo (delayTarget);
        firstBlock = false;
    }
    else
    {
        delayGlide.setTarget (delayTarget);
    }

    const int model = clampedModel (params.character);
    changeCharacter (model);

    warmthSmoother.target = params.warmth;
    toneSmoother.target = params.toneHz;
    lowCutSmoother.target = params.lowCutHz;
    toneCeilingSmoother.target = toneCeilingFor (model);

    for (auto& s : wetCharacter)
        s.configure (model, warmthSmoother.current);

    setFilterCutoffs();

    auto makeupProbe = wetCharacter[0];
    makeupProbe.configure (model, params.warmth);
    makeupSmoother.setTargetValue (makeupProbe.blendedMakeup());

    const float driveTarget = params.drive;
    feedbackSmoother.setTargetValue (params.feedback);
    wobbleSmoother.setTargetValue (params.wobble);
    mixSmoother.setTargetValue (params.mix);
    outputGainSmoother.setTargetValue (gainFromDecibels (params.outputDb));

    const bool pingPongWanted = params.pingPong && channels == 2;
    const float bbdBoostTarget = model == CharacterSaturator::bbd ? 0.25f : 0.0f;
    const bool drivePathActive = dryPath.isActive (driveTarget);

    dryPath.process (buffer, channels, n, model, driveTarget, drivePathActive);

    const float vovuPeak = runEchoLoop (buffer, channels, n, model, pingPongWanted, bbdBoostTarget);

    mixAndMeter (buffer, channels, n, vovuPeak);
}

float VovuEngine::runEchoLoop (juce::AudioBuffer<float>& buffer, int channels, int n, int model,
                               bool pingPongWanted, float bbdBoostTarget) noexcept
{
    auto hostBlock = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, static_cast<size_t> (channels))
                                                          .getSubBlock (0, static_cast<size_t> (n));
    auto oversampled = wetOversampler->processSamplesUp (hostBlock);
    const int length = static_cast<int> (oversampled.getNumSamples());

    float* io[2] = { oversampled.getChannelPointer (0),
                     oversampled.getChannelPointer (static_cast<size_t> (channels > 1 ? 1 : 0)) };

    const float pingPongTarget = pingPongWanted ? 1.0f : 0.0f;
    float vovuPeak = 0.0f;
    float writtenSum = 0.0f; // stays finite while every written sample is: each is below 1.5

    for (int j = 0; j < length; ++j)
    {
        if (++slowUpdateCounter >= 32)
        {
            slowUpdateCounter = 0;
            updateSlowSmoothers (model);
        }

        const float delaySamples = delayGlide.next();
        const float feedbackGain = feedbackSmoother.getNextValue();

        bbdWobbleBoost = rampTowards (bbdWobbleBoost, bbdBoostTarget, 0.25f * crossfadeStep);
        const auto depths = WobbleDepths::forSetting (wobbleSmoother.getNextValue(), bbdWobbleBoost, oversampledRate);

        float xIn[2] = { 0.0f, 0.0f };
        float vovuRead[2] = { 0.0f, 0.0f };
        for (int k = 0; k < channels; ++k)
        {
            const auto kk = static_cast<size_t> (k);
            xIn[k] = io[k][j];
            const float offset = wobbleLfos[kk].next (depths.slow, depths.fast);
            vovuRead[k] = vovuLines[kk].read (delaySamples + offset);
        }

        if (pingPongAmount != pingPongTarget)
            pingPongAmount = rampTowards (pingPongAmount, pingPongTarget, crossfadeStep);
        const float p = pingPongAmount;
        if (p > 0.0f)
        {
            xIn[0] = xIn[0] + ((xIn[0] + xIn[1]) * 0.5f - xIn[0]) * p;
            xIn[1] = xIn[1] * (1.0f - p);
        }

        for (int k = 0; k < channels; ++k)
        {
            const auto kk = static_cast<size_t> (k);
            float v = vovuRead[k];
            if (p > 0.0f)
                v = v + (vovuRead[1 - k] - v) * p;

            v = toneFilter.processSample (k, v);
            v = lowCutFilter.processSample (k, v);

            const float a = v * feedbackGain + xIn[k];
            float w = wetCharacter[kk].processBlended (a);
            if (wetCrossfade > 0.0f)
            {
                const float wo = wetCharacterPrevious[kk].processBlended (a);
                w = w + (wo - w) * wetCrossfade;
            }

            const float written = softClip (w);
            writtenSum += written;
            vovuLines[kk].write (written);
            io[k][j] = vovuRead[k];
            vovuPeak = std::max (vovuPeak, std::abs (vovuRead[k]));
        }

        if (wetCrossfade > 0.0f)
            wetCrossfade = std::max (0.0f, wetCrossfade - crossfadeStep);
    }

    wetOversampler->processSamplesDown (hostBlock);

    // A sample that is not finite (NaN or infinity at the input) would
    // circulate in the loop for ever: start the loop afresh instead.
    if (! std::isfinite (writtenSum))
        resetLoop();

    return vovuPeak;
}

void VovuEngine::resetLoop() noexcept
{
    for (auto& line : vovuLines)
        line.clear();
    for (auto& s : wetCharacter)
        s.clearState();
    for (auto& s : wetCharacterPrevious)
        s.clearState();
    toneFilter.reset();
    lowCutFilter.reset();
    wetOversampler->reset();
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
        const float dryGain = std::cos (mix * quarterTurn);
        const float wetGain = std::sin (mix * quarterTurn);
        const float makeup = makeupSmoother.getNextValue();

        for (int k = 0; k < channels; ++k)
        {
            const float wet = softClip ((makeup * wetGain) * out[k][i]);
            out[k][i] = (dryGain * dry[k][i] + wet) * gain;
        }
    }

    const float target = std::clamp (2.0f * vovuPeak, 0.0f, 1.0f);
    const float dt = static_cast<float> (n) / (oversampledRate * 0.5f);
    const float c = std::exp (-dt / (target > levelMeterState ? 0.03f : 0.35f));
    levelMeterState = (target - levelMeterState) * (1.0f - c) + levelMeterState;
    if (publishedLevel != nullptr)
        publishedLevel->store (levelMeterState);
}
