/*
 * Mixes an input block with its echoes, in place. process copies the input for the dry path before
 * the loop overwrites the block with echoes, then mixAndMeter blends the two and feeds the loop's
 * peak to the level meter. The parameters stored by the setter are turned into loop settings and
 * smoother targets once per block. prepare has to come first, since it sizes the dry buffer and
 * sets the rate and latency compensation that the delay conversion uses.
 */
#include "VovuEngine.h"

#include "FloatLanes.h"
#include "SoftClip.h"
#include "TempoSync.h"

#include <algorithm>
#include <cmath>

namespace
{
// Maps mix to an angle for an equal-power law: 0 gives dry 1 and wet 0, 0.5 gives about 0.707 for
// both.
constexpr float quarterTurn = juce::MathConstants<float>::halfPi;

int clampedModel (int character) noexcept { return std::clamp (character, 0, CharacterSaturator::numModels - 1); }

float gainFromDecibels (float decibels) noexcept
{
    return juce::Decibels::decibelsToGain (decibels, VovuEngine::silentDecibels);
}

// At 120 bpm a division of one quarter note gives 500 ms. The free time is passed on without the
// limits that the synced one gets.
float delayMsFor (const EngineParameters& params) noexcept
{
    return params.sync ? syncedDelayMs (params.bpm, params.division) : params.timeMs;
}
} // namespace

LoopSettings VovuEngine::loopSettingsFor (const EngineParameters& params, int model, bool pingPong) const noexcept
{
    LoopSettings s;
    // Milliseconds to oversampled samples, less the loop's extra latency, so echoes land on time
    // against the dry signal: 500 ms at 96000 Hz is 48000 before compensation. The floor catches
    // delays shorter than the compensation.
    s.delaySamples = std::max (FeedbackLoop::minimumDistanceSamples, delayMsFor (params) * oversampledRate / 1000.0f - latencyCompensation);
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
    // At least one channel, so the stages and the dry buffer are valid even with no outputs.
    const int channels = std::max (1, numOutputChannels);
    const int model = clampedModel (params.character);
    const juce::dsp::ProcessSpec perChannel { sampleRate, spec.maximumBlockSize, static_cast<juce::uint32> (channels) };

    dryPath.prepare (perChannel, model, params.drive);
    dryBuffer.setSize (channels, static_cast<int> (spec.maximumBlockSize));
    // Set before loopSettingsFor, which converts the delay with it.
    oversampledRate = static_cast<float> (2.0 * sampleRate);

    // The loop's oversampler is built first: its latency sets the compensation
    // that the delay target needs.
    LoopSettings initial = loopSettingsFor (params, model, params.pingPong && numOutputChannels > 1);
    loop.prepare (perChannel, initial);
    // Host samples times 2 give oversampled ones: a loop 1.5 host samples later than the dry path
    // yields 3.
    latencyCompensation = 2.0f * (loop.latencySamples() - static_cast<float> (dryPath.latencySamples()));

    mixSmoother.reset (sampleRate, mixRampSeconds);
    outputGainSmoother.reset (sampleRate, mixRampSeconds);
    makeupSmoother.reset (sampleRate, mixRampSeconds);
    mixSmoother.setCurrentAndTargetValue (params.mix);
    outputGainSmoother.setCurrentAndTargetValue (gainFromDecibels (params.outputDb));
    makeupAmount = params.warmth;
    makeupSmoother.setCurrentAndTargetValue (CharacterSaturator::blendedMakeupFor (makeupAmount));
    // No mix of 0 or above equals this, so the first sample after prepare computes the gains, and
    // the four-lane path stays off until then.
    lawMix = -1.0f;

    parameters = params;
    levelMeterState = 0.0f;
    prepared = true;
}

// The smoothers are left alone, so the gains carry on where they were.
void VovuEngine::reset() noexcept
{
    loop.reset();
    dryPath.reset();
    levelMeterState = 0.0f;
}

void VovuEngine::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = block.getNumSamples();
    const auto channels = std::min<size_t> (block.getNumChannels(), 2);
    if (! prepared || n == 0 || channels == 0)
        return;

    const auto io = block.getSubsetChannelBlock (0, channels);
    const auto& params = parameters;
    const float delayMs = delayMsFor (params);
    const int model = clampedModel (params.character);

    // The makeup is recomputed only when warmth changes.
    if (params.warmth != makeupAmount)
    {
        makeupAmount = params.warmth;
        makeupSmoother.setTargetValue (CharacterSaturator::blendedMakeupFor (makeupAmount));
    }
    mixSmoother.setTargetValue (params.mix);
    outputGainSmoother.setTargetValue (gainFromDecibels (params.outputDb));

    const auto dry = juce::dsp::AudioBlock<float> (dryBuffer).getSubsetChannelBlock (0, channels).getSubBlock (0, n);
    dry.copyFrom (io);
    dryPath.setDrive (model, params.drive);
    dryPath.process (dry);

    // Ping-pong needs two channels in this block, whatever prepare was given.
    loop.setSettings (loopSettingsFor (params, model, params.pingPong && channels == 2));
    loop.process (io);

    mixAndMeter (io, dry, loop.blockPeak());
    lastReadouts = { delayMs, levelMeterState };
}

void VovuEngine::mixAndMeter (const juce::dsp::AudioBlock<float>& io, const juce::dsp::AudioBlock<const float>& dryBlock,
                              float vovuPeak) noexcept
{
    const auto channels = io.getNumChannels();
    const int n = static_cast<int> (io.getNumSamples());
    // In mono the second pointer repeats the first and is not used.
    float* out[2] = { io.getChannelPointer (0), io.getChannelPointer (channels > 1 ? 1 : 0) };
    const float* dry[2] = { dryBlock.getChannelPointer (0), dryBlock.getChannelPointer (channels > 1 ? 1 : 0) };

    // With every gain settled and the mix law at the mix, each sample gets
    // the same gains: four samples at a time.
    const bool settled = paths == Paths::fast && ! mixSmoother.isSmoothing() && ! outputGainSmoother.isSmoothing()
                         && ! makeupSmoother.isSmoothing() && mixSmoother.getTargetValue() == lawMix;
    int first = 0;
#if VOVU_HAS_FLOAT_LANES
    // Skipping getNextValue is harmless here, as a settled smoother has no ramp to advance. With n
    // = 10 this handles samples 0 to 7 and the loop below 8 and 9.
    if (settled)
    {
        const float gain = outputGainSmoother.getTargetValue();
        const float wetScale = makeupSmoother.getTargetValue() * wetGain;
        for (; first + FloatLanes::size <= n; first += FloatLanes::size)
            for (size_t k = 0; k < channels; ++k)
            {
                const FloatLanes wet = softClip (wetScale * FloatLanes::load (out[k] + first));
                ((dryGain * FloatLanes::load (dry[k] + first) + wet) * gain).store (out[k] + first);
            }
    }
#endif

    for (int i = first; i < n; ++i)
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

        for (size_t k = 0; k < channels; ++k)
        {
            // Only the wet part is limited, before the output gain. The bracketed product matches
            // wetScale above, so both paths round alike.
            const float wet = softClip ((makeup * wetGain) * out[k][i]);
            out[k][i] = (dryGain * dry[k][i] + wet) * gain;
        }
    }

    const float target = std::clamp (2.0f * vovuPeak, 0.0f, 1.0f);
    const float dt = static_cast<float> (n) / (oversampledRate * 0.5f); // seconds
    // Derived from the block's duration, so the meter's speed does not depend on block size: 480
    // samples at 48 kHz cover about 28% of a rise but 3% of a fall.
    const float c = std::exp (-dt / (target > levelMeterState ? meterAttackSeconds : meterReleaseSeconds));
    levelMeterState = (target - levelMeterState) * (1.0f - c) + levelMeterState;
}
