#pragma once

#include <juce_dsp/juce_dsp.h>

// The colouring stage: one of four models (0 Tube, 1 Tape, 2 Iron, 3 BBD)
// driven by an amount 0..1. Every model has unity small-signal gain; callers
// blend the result in (x + (m - x) * blend) and apply `makeup` where needed.
// A plain value: copying it freezes a model, states and all. The formula of
// each model lives in its own small type in CharacterModels.h.
struct CharacterSaturator
{
    enum Model { tube = 0, tape = 1, iron = 2, bbd = 3 };
    static constexpr int numModels = 4;

    // Below this amount the processed signal is blended in gradually.
    static constexpr float blendInAmount = 0.08f;

    // The Tube model biases its low band by this share of its bias curve.
    static constexpr float tubeLowBiasShare = 0.3f;

    float sampleRate = 96000.0f; // the oversampled rate, Hz
    int model = tube;
    float inputGain = 1.0f;      // g, into the nonlinearity
    float inverseGain = 1.0f;    // 1 / g
    float blend = 0.0f;          // processed share of the output
    float tubeBiasLow = 0.0f;    // the low band's bias, tubeLowBiasShare of its curve
    float tubeBiasHigh = 0.0f;
    float makeup = 1.0f;         // level compensation, applied by callers

    // Derived per configuration, so that the models divide by nothing.
    float tubeTanhLow = 0.0f;    // tanh of the low-band bias
    float tubeTanhHigh = 0.0f;   // tanh of the high-band bias
    float tubeLowGain = 0.0f;    // 0.55 g
    float tubeLowScale = 0.0f;   // 1 / ((1 - tanh^2) 0.55 g) of the low band
    float tubeHighScale = 0.0f;  // (1 / g) / (1 - tanh^2) of the high band
    float ironLowGain = 0.0f;    // 1.8 g
    float ironLowScale = 0.0f;   // 1 / (1.8 g)
    float ironHighGain = 0.0f;   // 0.6 g
    float ironHighScale = 0.0f;  // 1 / (0.6 g)
    float bbdScale = 0.0f;       // (1 / g) / (1 - tanh^2) of the bias

    float dcPrevIn = 0.0f, dcPrevOut = 0.0f, dcCoeff = 0.0f;
    float ironLowState = 0.0f, ironLowCoeff = 0.0f;
    float tapeLowState = 0.0f, tapeLowCoeff = 0.0f;
    float bbdPreState = 0.0f, bbdPreCoeff = 0.0f;
    float bbdPostState = 0.0f, bbdPostCoeff = 0.0f;
    float tubeLow1State = 0.0f, tubeLow1Coeff = 0.0f;
    float tubeLow2State = 0.0f, tubeLow2Coeff = 0.0f;
    float tubePostState = 0.0f, tubePostCoeff = 0.0f;
    float bumpB0 = 1.0f, bumpB1 = 0.0f, bumpB2 = 0.0f, bumpA1 = 0.0f, bumpA2 = 0.0f;
    float bumpS1 = 0.0f, bumpS2 = 0.0f;

    float configuredAmount = -1.0f; // amount of the last configure, -1 before the first

    // Fixed coefficients for spec.sampleRate (the oversampled rate, Hz);
    // clears every state.
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    // Model and every amount-dependent coefficient. Costs a handful of
    // transcendental functions: call per block or per 32 samples, not per
    // sample. Does nothing when model and amount are those of the last call.
    void configure (int newModel, float amount) noexcept;

    // The model's output before blending.
    float processSample (float x) noexcept;

    // The blended output, x + (m - x) * blend.
    float processBlended (float x) noexcept;

    // The caller's gain for this setting: 1 + (makeup - 1) * blend.
    float blendedMakeup() const noexcept { return 1.0f + (makeup - 1.0f) * blend; }

    // The same for an amount, without configuring anything (it depends on the
    // amount alone, not on the model or the rate).
    static float blendedMakeupFor (float amount) noexcept;

    // Clears every state; the coefficients stay.
    void reset() noexcept;
};
