#pragma once

// The colouring stage: one of four models (0 Tube, 1 Tape, 2 Iron, 3 BBD)
// driven by an amount 0..1. Every model has unity small-signal gain; callers
// blend the result in (x + (m - x) * blend) and apply `makeup` where needed.
// A plain value: copying it freezes a model, states and all.
struct CharacterSaturator
{
    enum Model { tube = 0, tape = 1, iron = 2, bbd = 3 };

    float sampleRate = 96000.0f; // the oversampled rate, Hz
    int model = tube;
    float inputGain = 1.0f;      // g, into the nonlinearity
    float inverseGain = 1.0f;    // 1 / g
    float blend = 0.0f;          // processed share of the output
    float tubeBiasLow = 0.0f;
    float tubeBiasHigh = 0.0f;
    float makeup = 1.0f;         // level compensation, applied by callers
    float tubeTanhLow = 0.0f;    // tanh of the low-band bias, kept with the bias
    float tubeTanhHigh = 0.0f;   // tanh of the high-band bias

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

    // Fixed coefficients for the oversampled rate (Hz); clears every state.
    void prepare (float oversampledRate) noexcept;

    // Model and every amount-dependent coefficient. Costs a handful of
    // transcendental functions: call per block or per 32 samples, not per sample.
    void configure (int newModel, float amount) noexcept;

    // The model's output before blending.
    float processSample (float x) noexcept;

    // The blended output, x + (m - x) * blend.
    float processBlended (float x) noexcept { return x + (processSample (x) - x) * blend; }

    // The caller's gain for this setting: 1 + (makeup - 1) * blend.
    float blendedMakeup() const noexcept { return 1.0f + (makeup - 1.0f) * blend; }

    void clearState() noexcept;
};
