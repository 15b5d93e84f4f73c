/*
 * Turns a model index and an amount into the gains, scales and filter coefficients that the model
 * types read, and runs single samples through the chosen model. prepare comes first, because
 * configure reads the rate it stores; configure must follow before any audio, as the blend and the
 * Tube, Iron and BBD scales are zero until then. Sample calls advance the filter states of the
 * current model, which configure leaves alone and reset clears.
 */
#include "CharacterSaturator.h"

#include "CharacterModels.h"
#include "FastMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Fixed corners, Hz.
constexpr float dcBlockerHz = 8.0f;
constexpr float bandSplitHz = 220.0f;
constexpr float outputLowpassHz = 16000.0f; // Tape and Tube before the first configure
constexpr float bbdInputHz = 4200.0f;       // before the first configure
constexpr float headBumpHz = 95.0f;
constexpr float headBumpQ = 0.9f;

// Pole of a one-pole lowpass at `hertz`.
inline float cornerCoefficient (float hertz, float sampleRate) noexcept
{
    return std::exp (-twoPi * hertz / sampleRate);
}

// Gain into the nonlinearity for an amount: 30 a^2 (0.4 a + 0.6) - 8 dB.
inline float inputGainFor (float amount) noexcept
{
    // Amount 0 gives -8 dB, a gain of about 0.4; 0.5 gives -2 dB, about 0.79; 1 gives 22 dB, about
    // 12.6.
    const float level = 30.0f * amount * amount * (0.4f * amount + 0.6f) - 8.0f; // dB
    return level <= -100.0f ? 0.0f : std::pow (10.0f, level * 0.05f);
}

// Needs a gain above zero, as zero would divide 0 by 0; amounts 0..1 give at least 0.4.
inline float makeupFor (float gain) noexcept
{
    return std::pow (0.35f * gain / std::tanh (0.35f * gain), 0.8f);
}

inline float blendFor (float amount) noexcept
{
    return std::clamp (amount / CharacterSaturator::blendInAmount, 0.0f, 1.0f);
}
} // namespace

void CharacterSaturator::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = static_cast<float> (spec.sampleRate);
    dcCoeff = 1.0f - twoPi * dcBlockerHz / sampleRate;
    ironLowCoeff = tubeLow1Coeff = tubeLow2Coeff = cornerCoefficient (bandSplitHz, sampleRate);
    tapeLowCoeff = tubePostCoeff = cornerCoefficient (outputLowpassHz, sampleRate);
    bbdPreCoeff = cornerCoefficient (bbdInputHz, sampleRate);
    // Makes the next configure recompute even for an unchanged amount, since its coefficients
    // depend on the rate.
    configuredAmount = -1.0f;
    reset();
}

float CharacterSaturator::blendedMakeupFor (float amount) noexcept
{
    return 1.0f + (makeupFor (inputGainFor (amount)) - 1.0f) * blendFor (amount);
}

void CharacterSaturator::configure (int newModel, float a) noexcept
{
    // A model switch clears no state: Tube and BBD carry on from each other's DC blocker.
    if (newModel == model && a == configuredAmount)
        return;
    model = newModel;
    configuredAmount = a;

    inputGain = inputGainFor (a);
    inverseGain = 1.0f / inputGain;
    makeup = makeupFor (inputGain);
    blend = blendFor (a);

    tubeBiasLow = tubeLowBiasShare * (0.16f * a * a + 0.26f * a + 0.06f);
    tubeBiasHigh = 0.4f * a * a + 0.3f * a + 0.06f;
    tubeTanhLow = fastTanh (tubeBiasLow);
    tubeTanhHigh = fastTanh (tubeBiasHigh);
    tubeLowGain = 0.55f * inputGain;
    // The slope of tanh at the bias is 1 - tanh^2, so dividing by slope and gain restores unity
    // for small signals.
    tubeLowScale = 1.0f / ((1.0f - tubeTanhLow * tubeTanhLow) * tubeLowGain);
    tubeHighScale = inverseGain / (1.0f - tubeTanhHigh * tubeTanhHigh);

    // Lows are driven three times as hard as highs and reach the clipper's flat part at 1.5 / (1.8
    // g).
    ironLowGain = 1.8f * inputGain;
    ironLowScale = 1.0f / ironLowGain;
    ironHighGain = 0.6f * inputGain;
    ironHighScale = 1.0f / ironHighGain;

    const float bbdTanhBias = fastTanh (character::Bbd::bias);
    bbdScale = inverseGain / (1.0f - bbdTanhBias * bbdTanhBias);

    tubePostCoeff = cornerCoefficient (18000.0f - 8500.0f * a, sampleRate);
    tapeLowCoeff = cornerCoefficient (18000.0f - 11000.0f * a, sampleRate);

    // Tape head bump: peaking filter at 95 Hz, Q 0.9, gain 2a dB (Audio EQ Cookbook).
    const float A = std::pow (10.0f, (a + a) / 40.0f);
    const float w = twoPi * headBumpHz / sampleRate;
    const float alpha = std::sin (w) / (2.0f * headBumpQ);
    const float a0 = 1.0f + alpha / A;
    // At amount 0, A is 1, so numerator equals denominator and the bump passes its input
    // unchanged.
    bumpB0 = (1.0f + alpha * A) / a0;
    bumpB1 = -2.0f * std::cos (w) / a0;
    bumpB2 = (1.0f - alpha * A) / a0;
    bumpA1 = bumpB1;
    bumpA2 = (1.0f - alpha / A) / a0;

    const float fc = 5200.0f - 2000.0f * a;
    bbdPreCoeff = cornerCoefficient (fc, sampleRate);
    bbdPostCoeff = cornerCoefficient (1.3f * fc, sampleRate);
}

float CharacterSaturator::processSample (float x) noexcept
{
    return character::withModel (model, [this, x] (auto m) { return decltype (m)::process (*this, x); });
}

float CharacterSaturator::processBlended (float x) noexcept
{
    // The model runs even at a blend of 0, so its states keep following the input.
    return character::blendIn (*this, x, processSample (x));
}

void CharacterSaturator::reset() noexcept
{
    dcPrevIn = dcPrevOut = 0.0f;
    ironLowState = tapeLowState = bbdPreState = bbdPostState = 0.0f;
    tubeLow1State = tubeLow2State = tubePostState = 0.0f;
    bumpS1 = bumpS2 = 0.0f;
}
