#include "CharacterSaturator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float bbdBias = 0.08f;
const float bbdTanhBias = std::tanh (bbdBias); // set when the module loads

// One-pole lowpass step: state = (state - x) * c + x.
inline float onePole (float& state, float x, float c) noexcept
{
    state = (state - x) * c + x;
    return state;
}

inline float cornerCoefficient (float hertz, float sampleRate) noexcept
{
    return std::exp (-twoPi * hertz / sampleRate);
}

// A DC blocker at 8 Hz.
inline float blockDc (float& prevIn, float& prevOut, float coeff, float x) noexcept
{
    const float y = coeff * prevOut + (x - prevIn);
    prevIn = x;
    prevOut = y;
    return y;
}
} // namespace

void CharacterSaturator::prepare (float oversampledRate) noexcept
{
    sampleRate = oversampledRate;
    dcCoeff = 1.0f - 50.265484f / sampleRate;
    ironLowCoeff = tubeLow1Coeff = tubeLow2Coeff = std::exp (-1382.3008f / sampleRate);   // 220 Hz
    tapeLowCoeff = tubePostCoeff = std::exp (-100530.97f / sampleRate);                  // 16 kHz
    bbdPreCoeff = std::exp (-26389.379f / sampleRate);                                   // 4.2 kHz
    clearState();
}

void CharacterSaturator::configure (int newModel, float a) noexcept
{
    model = newModel;

    const float level = 30.0f * a * a * (0.4f * a + 0.6f) - 8.0f; // dB
    inputGain = level <= -100.0f ? 0.0f : std::pow (10.0f, level * 0.05f);
    inverseGain = 1.0f / inputGain;
    makeup = std::pow (0.35f * inputGain / std::tanh (0.35f * inputGain), 0.8f);
    blend = std::clamp (a / 0.08f, 0.0f, 1.0f);

    tubeBiasLow = 0.16f * a * a + 0.26f * a + 0.06f;
    tubeBiasHigh = 0.4f * a * a + 0.3f * a + 0.06f;
    tubeTanhLow = std::tanh (0.3f * tubeBiasLow);
    tubeTanhHigh = std::tanh (tubeBiasHigh);

    tubePostCoeff = cornerCoefficient (18000.0f - 8500.0f * a, sampleRate);
    tapeLowCoeff = cornerCoefficient (18000.0f - 11000.0f * a, sampleRate);

    // Tape head bump: peaking filter at 95 Hz, Q 0.9, gain 2a dB.
    const float A = std::pow (10.0f, (a + a) / 40.0f);
    const float w = 596.90265f / sampleRate;
    const float alpha = std::sin (w) / 1.8f;
    const float a0 = 1.0f + alpha / A;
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
    const float g = inputGain;

    switch (model)
    {
        case tube:
        {
            const float lp1 = onePole (tubeLow1State, x, tubeLow1Coeff);
            const float h = x - lp1;
            const float lp2 = onePole (tubeLow2State, h, tubeLow2Coeff);
            const float high = h - lp2;
            const float low = x - high;

            const float bL = 0.3f * tubeBiasLow;
            const float kL = 0.55f * g;
            const float tL = tubeTanhLow;
            const float lowOut = (std::tanh (low * kL + bL) - tL) / (1.0f - tL * tL) / kL;

            const float bH = tubeBiasHigh;
            const float tH = tubeTanhHigh;
            const float highOut = (std::tanh (high * g + bH) - tH) / (1.0f - tH * tH) * inverseGain;

            const float y = blockDc (dcPrevIn, dcPrevOut, dcCoeff, lowOut + highOut);
            return onePole (tubePostState, y, tubePostCoeff);
        }

        case tape:
        {
            const float y = bumpB0 * x + bumpS1;
            bumpS1 = bumpB1 * x - bumpA1 * y + bumpS2;
            bumpS2 = bumpB2 * x - bumpA2 * y;
            const float t = std::tanh (y * g) * inverseGain;
            return onePole (tapeLowState, t, tapeLowCoeff);
        }

        case iron:
        {
            const float lo = onePole (ironLowState, x, ironLowCoeff);
            const float k = 1.8f * g;
            const float c = std::clamp (k * lo, -1.5f, 1.5f);
            return (c - 0.14814815f * c * c * c) / k + std::tanh (0.6f * g * (x - lo)) / (0.6f * g);
        }

        default: // BBD
        {
            const float p = onePole (bbdPreState, x, bbdPreCoeff);
            constexpr float bias = bbdBias;
            const float tb = bbdTanhBias;
            const float t = (std::tanh (bias + g * p) - tb) / (1.0f - tb * tb) * inverseGain;
            const float y = blockDc (dcPrevIn, dcPrevOut, dcCoeff, t);
            return onePole (bbdPostState, y, bbdPostCoeff);
        }
    }
}

void CharacterSaturator::clearState() noexcept
{
    dcPrevIn = dcPrevOut = 0.0f;
    ironLowState = tapeLowState = bbdPreState = bbdPostState = 0.0f;
    tubeLow1State = tubeLow2State = tubePostState = 0.0f;
    bumpS1 = bumpS2 = 0.0f;
}
