#include <gtest/gtest.h>

#include "plugin/engine/CharacterSaturator.h"

#include <cmath>
#include <complex>
#include <juce_core/juce_core.h>
#include <vector>

namespace
{
constexpr float rate = 96000.0f;
const char* const modelNames[] = { "Tube", "Tape", "Iron", "BBD" };

float cornerOf (float coefficient) { return -std::log (coefficient) * rate / 6.2831855f; }

CharacterSaturator configured (int model, float amount)
{
    CharacterSaturator s;
    s.prepare ({ rate, 1, 1 });
    s.configure (model, amount);
    return s;
}

std::vector<float> sine (float hertz, float amplitude, int length)
{
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        x[static_cast<size_t> (i)] = amplitude * std::sin (6.2831855f * hertz * static_cast<float> (i) / rate);
    return x;
}

TEST (CharacterSaturator, AmountZeroReturnsTheInputExactly)
{
    const auto x = sine (440.0f, 0.9f, 4800);
    for (int model = 0; model < 4; ++model)
    {
        auto s = configured (model, 0.0f);
        for (float v : x)
            ASSERT_EQ (s.processBlended (v), v) << modelNames[model];
    }
}

TEST (CharacterSaturator, AmountBelowTheBlendPointAveragesInputAndModel)
{
    for (int model = 0; model < 4; ++model)
    {
        auto blended = configured (model, 0.04f);
        auto raw = blended;
        EXPECT_FLOAT_EQ (blended.blend, 0.5f);
        for (float v : sine (300.0f, 0.8f, 2000))
            ASSERT_NEAR (blended.processBlended (v), 0.5f * (v + raw.processSample (v)), 1.0e-6f) << modelNames[model];
    }
}

TEST (CharacterSaturator, SmallSignalsPassAtUnityGain)
{
    for (int model = 0; model < 4; ++model)
        for (float amount : { 0.3f, 0.5f, 1.0f })
        {
            auto s = configured (model, amount);
            const auto x = sine (500.0f, 1.0e-4f, 96000);
            double in = 0.0, out = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                const float y = s.processSample (x[i]);
                if (i >= 48000)
                {
                    in += static_cast<double> (x[i]) * x[i];
                    out += static_cast<double> (y) * y;
                }
            }
            EXPECT_NEAR (std::sqrt (out / in), 1.0, 0.03) << modelNames[model] << " at " << amount;
        }
}

TEST (CharacterSaturator, TubeMapsSilenceToSilence)
{
    for (float amount : { 0.0f, 0.5f, 1.0f })
    {
        auto s = configured (CharacterSaturator::tube, amount);
        for (int i = 0; i < 10000; ++i)
            ASSERT_EQ (s.processSample (0.0f), 0.0f);
    }
}

struct AmountRow
{
    float amount, gain, makeup, blend, tubeLowpass, tapeLowpass, bumpDb, bbdIn, bbdOut;
};

TEST (CharacterSaturator, SettingsFollowTheAmountTable)
{
    const AmountRow rows[] = {
        { 0.0f, 0.40f, 1.00f, 0.0f, 18000.0f, 18000.0f, 0.0f, 5200.0f, 6760.0f },
        { 0.3f, 0.50f, 1.01f, 1.0f, 15450.0f, 14700.0f, 0.6f, 4600.0f, 5980.0f },
        { 0.5f, 0.79f, 1.02f, 1.0f, 13750.0f, 12500.0f, 1.0f, 4200.0f, 5460.0f },
        { 0.75f, 2.29f, 1.16f, 1.0f, 11625.0f, 9750.0f, 1.5f, 3700.0f, 4810.0f },
        { 1.0f, 12.6f, 3.28f, 1.0f, 9500.0f, 7000.0f, 2.0f, 3200.0f, 4160.0f },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.amount);
        const auto s = configured (CharacterSaturator::tape, r.amount);
        EXPECT_NEAR (s.inputGain, r.gain, 0.01f * std::max (1.0f, r.gain));
        EXPECT_NEAR (s.makeup, r.makeup, 0.01f);
        EXPECT_EQ (s.blend, r.blend);
        EXPECT_NEAR (s.inverseGain * s.inputGain, 1.0f, 1.0e-6f);
        EXPECT_NEAR (cornerOf (s.tubePostCoeff), r.tubeLowpass, 1.0f);
        EXPECT_NEAR (cornerOf (s.tapeLowCoeff), r.tapeLowpass, 1.0f);
        EXPECT_NEAR (cornerOf (s.bbdPreCoeff), r.bbdIn, 1.0f);
        EXPECT_NEAR (cornerOf (s.bbdPostCoeff), r.bbdOut, 1.0f);

        // The head bump's gain at its 95 Hz centre.
        const std::complex<double> z = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * 95.0 / rate);
        const double b0 = s.bumpB0, b1 = s.bumpB1, b2 = s.bumpB2, a1 = s.bumpA1, a2 = s.bumpA2;
        const auto h = (b0 + b1 / z + b2 / (z * z)) / (1.0 + a1 / z + a2 / (z * z));
        EXPECT_NEAR (20.0 * std::log10 (std::abs (h)), r.bumpDb, 0.01);
    }

    // The fixed corners do not move with the amount.
    const auto s = configured (CharacterSaturator::iron, 0.7f);
    EXPECT_NEAR (cornerOf (s.ironLowCoeff), 220.0f, 0.5f);
    EXPECT_NEAR (cornerOf (s.tubeLow1Coeff), 220.0f, 0.5f);
    EXPECT_NEAR ((1.0f - s.dcCoeff) * rate / 6.2831855f, 8.0f, 0.01f);
}

TEST (CharacterSaturator, IronLowBandSaturatesAtItsCeiling)
{
    auto s = configured (CharacterSaturator::iron, 1.0f);
    const float ceiling = 1.0f / (1.8f * s.inputGain);
    EXPECT_NEAR (ceiling, 0.044f, 0.001f);

    // A loud, slow input lives in the low band; the high band stays near 0.
    float largest = 0.0f;
    for (int i = 0; i < 96000; ++i)
    {
        const float x = 20.0f * std::sin (6.2831855f * 20.0f * static_cast<float> (i) / rate);
        const float lowPart = s.processSample (x) - std::tanh (0.6f * s.inputGain * (x - s.ironLowState)) / (0.6f * s.inputGain);
        largest = std::max (largest, std::abs (lowPart));
    }
    EXPECT_LE (largest, ceiling * 1.0001f);
    EXPECT_GT (largest, ceiling * 0.99f);
}

TEST (CharacterSaturator, BbdPassesLittleAboveItsCorners)
{
    auto s = configured (CharacterSaturator::bbd, 0.5f);
    const auto x = sine (15000.0f, 1.0e-3f, 48000);
    double in = 0.0, out = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float y = s.processSample (x[i]);
        if (i > 24000) { in += double (x[i]) * x[i]; out += double (y) * y; }
    }
    EXPECT_LT (std::sqrt (out / in), 0.2);
}

TEST (CharacterSaturator, ResetZeroesEveryState)
{
    for (int model = 0; model < 4; ++model)
    {
        auto s = configured (model, 0.8f);
        for (float v : sine (100.0f, 0.9f, 4000))
            s.processSample (v);
        s.reset();
        auto fresh = configured (model, 0.8f);
        for (float v : sine (700.0f, 0.5f, 100))
            ASSERT_EQ (s.processSample (v), fresh.processSample (v)) << modelNames[model];
    }
}
} // namespace
