// The character saturator measured from outside, at the oversampled rate of
// a 48 kHz host: what constant inputs settle on, the small-signal gain at
// chosen frequencies, the harmonics of a sine, the blend below an amount of
// 0.08 and the makeup gain. The expected numbers are worked out in double
// precision from each model's formulas (gain into the nonlinearity
// 10^((30 a^2 (0.4 a + 0.6) - 8) / 20), the one-pole, DC blocker and peaking
// filter responses, the curves themselves), not by the code under test.
#include <gtest/gtest.h>

#include "plugin/engine/CharacterSaturator.h"

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 96000.0;
constexpr int oneSecond = 96000;
const char* const modelNames[] = { "Tube", "Tape", "Iron", "BBD" };

CharacterSaturator configured (int model, float amount)
{
    CharacterSaturator s;
    s.prepare ({ rate, 1, 1 });
    s.configure (model, amount);
    return s;
}

std::vector<float> sine (double hertz, float amplitude, int length)
{
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        x[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hertz * i / rate));
    return x;
}

// The model's output (before blending) for x.
std::vector<float> modelOutput (CharacterSaturator s, const std::vector<float>& x)
{
    std::vector<float> y;
    y.reserve (x.size());
    for (float v : x)
        y.push_back (s.processSample (v));
    return y;
}

// The amplitude of the component at `hertz` in the last second of y (whole
// periods for a whole number of hertz).
double amplitudeAt (const std::vector<float>& y, double hertz)
{
    std::complex<double> sum;
    for (size_t i = y.size() - oneSecond; i < y.size(); ++i)
        sum += static_cast<double> (y[i]) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hertz * static_cast<double> (i) / rate);
    return 2.0 * std::abs (sum) / oneSecond;
}

TEST (CharacterSaturator, AmountZeroReturnsTheInputExactly)
{
    const auto x = sine (440.0, 0.9f, 4800);
    for (int model = 0; model < 4; ++model)
    {
        auto s = configured (model, 0.0f);
        for (float v : x)
            ASSERT_EQ (s.processBlended (v), v) << modelNames[model];
    }
}

// Below an amount of 0.08 the output moves from the input to the model's
// output in proportion to the amount: out = x + (m - x) * share.
struct BlendRow
{
    float amount;
    double share;
};

TEST (CharacterSaturator, BlendsTheModelInLinearlyUpToAmount008)
{
    const BlendRow rows[] = { { 0.0f, 0.0 }, { 0.02f, 0.25 }, { 0.04f, 0.5 }, { 0.06f, 0.75 }, { 0.08f, 1.0 }, { 0.3f, 1.0 } };
    const auto x = sine (300.0, 0.8f, 4000);
    for (int model = 0; model < 4; ++model)
        for (const auto& r : rows)
        {
            auto blended = configured (model, r.amount);
            auto raw = blended;
            double along = 0.0, squared = 0.0; // least squares of (out - x) against (m - x)
            for (float v : x)
            {
                const double out = blended.processBlended (v) - v;
                const double m = raw.processSample (v) - v;
                along += out * m;
                squared += m * m;
            }
            ASSERT_GT (squared, 1.0e-3) << modelNames[model];
            EXPECT_NEAR (along / squared, r.share, 1.0e-5) << modelNames[model] << " at amount " << r.amount;
        }
}

TEST (CharacterSaturator, SmallSignalsPassAtUnityGain)
{
    for (int model = 0; model < 4; ++model)
        for (float amount : { 0.3f, 0.5f, 1.0f })
        {
            auto s = configured (model, amount);
            const auto x = sine (500.0, 1.0e-4f, 96000);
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

// A constant input, after a second: Tube and BBD block DC (8 Hz) and settle
// on 0; Tape settles on tanh (g x) / g (its head bump and lowpass pass DC at
// unity, the bump to within a few tenths of a percent once its coefficients
// are rounded to single precision); Iron's low band settles on
// (c - 4/27 c^3) / (1.8 g) with c = 1.8 g x limited to +-1.5, whose flat top
// 1 / (1.8 g) is its ceiling.
struct SettledRow
{
    int model;
    float amount, input;
    double settled;
};

TEST (CharacterSaturator, ConstantInputsSettleOnEachModelsCurve)
{
    using CS = CharacterSaturator;
    const SettledRow rows[] = {
        { CS::tube, 0.5f, 0.3f, 0.0 },          { CS::tube, 1.0f, -1.0f, 0.0 },
        { CS::bbd, 0.5f, 0.3f, 0.0 },           { CS::bbd, 1.0f, 1.0f, 0.0 },
        { CS::tape, 0.3f, 0.05f, 0.049990 },    { CS::tape, 0.3f, 1.0f, 0.924794 },
        { CS::tape, 0.5f, 0.3f, 0.294447 },     { CS::tape, 0.5f, -1.0f, -0.831966 },
        { CS::tape, 1.0f, 0.05f, 0.044298 },    { CS::tape, 1.0f, 1.0f, 0.079433 },
        { CS::iron, 0.3f, 0.3f, 0.296786 },     { CS::iron, 0.3f, -1.0f, -0.880974 },
        { CS::iron, 0.5f, 1.0f, 0.697140 },     { CS::iron, 1.0f, 0.05f, 0.040491 },
        { CS::iron, 1.0f, 0.3f, 0.044129 },     { CS::iron, 1.0f, -1.0f, -0.044129 },
    };

    for (const auto& r : rows)
    {
        auto s = configured (r.model, r.amount);
        float y = 0.0f;
        for (int i = 0; i < oneSecond; ++i)
            y = s.processSample (r.input);
        EXPECT_NEAR (y, r.settled, 2.0e-5 + 5.0e-3 * std::abs (r.settled))
            << modelNames[r.model] << " at amount " << r.amount << ", input " << r.input;
    }
}

// The gain for a 1e-4 sine, where every curve is straight: the product of the
// model's filters. Tube: DC blocker (8 Hz) and lowpass at 18000 - 8500 a Hz;
// Tape: head bump (95 Hz, Q 0.9, 2 a dB) and lowpass at 18000 - 11000 a Hz;
// Iron: its two bands add up to the input; BBD: lowpass at 5200 - 2000 a Hz,
// DC blocker, lowpass at 1.3 times that.
struct SmallSignalRow
{
    int model;
    float amount;
    double hertz, gain;
};

TEST (CharacterSaturator, SmallSignalGainFollowsEachModelsFilters)
{
    using CS = CharacterSaturator;
    const SmallSignalRow rows[] = {
        { CS::tube, 1.0f, 8.0, 0.70720 },     // the DC blocker's corner
        { CS::tube, 1.0f, 1000.0, 0.99491 },
        { CS::tube, 1.0f, 9500.0, 0.71859 },  // the output lowpass's corner at full amount
        { CS::tube, 0.3f, 15450.0, 0.73674 },
        { CS::tape, 1.0f, 95.0, 1.25881 },    // the head bump, +2 dB
        { CS::tape, 0.5f, 95.0, 1.12199 },    // +1 dB
        { CS::tape, 1.0f, 7000.0, 0.71330 },
        { CS::tape, 0.3f, 14700.0, 0.73383 },
        { CS::iron, 1.0f, 50.0, 1.0 },
        { CS::iron, 1.0f, 12000.0, 1.0 },
        { CS::bbd, 0.5f, 1000.0, 0.95745 },
        { CS::bbd, 0.5f, 4200.0, 0.56414 },
        { CS::bbd, 0.5f, 15000.0, 0.09999 },
        { CS::bbd, 0.0f, 5200.0, 0.56602 },
    };

    for (const auto& r : rows)
    {
        const auto x = sine (r.hertz, 1.0e-4f, 2 * oneSecond);
        const auto y = modelOutput (configured (r.model, r.amount), x);
        EXPECT_NEAR (amplitudeAt (y, r.hertz) / 1.0e-4, r.gain, 2.0e-3 * r.gain)
            << modelNames[r.model] << " at amount " << r.amount << ", " << r.hertz << " Hz";
    }
}

// The harmonics of a sine driven into the curves, relative to the
// fundamental. The biased curves (Tube, BBD) make even harmonics, the
// symmetric ones (Tape, Iron) only odd ones; Iron saturates its low band
// (below 220 Hz) by the cubic and its high band by tanh.
struct HarmonicRow
{
    int model;
    float amount;
    double hertz;
    float amplitude;
    double fundamentalGain, secondDb, thirdDb; // secondDb -inf: none
};

TEST (CharacterSaturator, HarmonicsOfASineShowEachModelsCurve)
{
    using CS = CharacterSaturator;
    constexpr double none = -std::numeric_limits<double>::infinity();
    const HarmonicRow rows[] = {
        { CS::tube, 1.0f, 1000.0, 0.1f, 0.9861, -12.68, -37.75 },
        { CS::tube, 0.5f, 1000.0, 0.5f, 0.9764, -26.35, -42.20 },
        { CS::tape, 1.0f, 1000.0, 0.1f, 0.7321, none, -21.04 },
        { CS::iron, 1.0f, 100.0, 0.1f, 0.6659, none, -15.86 },
        { CS::iron, 1.0f, 2000.0, 0.1f, 0.8848, none, -27.96 },
        { CS::bbd, 1.0f, 1000.0, 0.1f, 0.7030, -31.19, -22.69 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (modelNames[r.model]) + " at amount " + juce::String (r.amount) + ", "
                      + juce::String (r.hertz) + " Hz");
        const auto y = modelOutput (configured (r.model, r.amount), sine (r.hertz, r.amplitude, 2 * oneSecond));
        const double fundamental = amplitudeAt (y, r.hertz);
        const auto relativeDb = [&] (int harmonic) { return 20.0 * std::log10 (amplitudeAt (y, harmonic * r.hertz) / fundamental); };

        EXPECT_NEAR (fundamental / r.amplitude, r.fundamentalGain, 2.0e-3 * r.fundamentalGain);
        if (std::isinf (r.secondDb))
            EXPECT_LT (relativeDb (2), -100.0);
        else
            EXPECT_NEAR (relativeDb (2), r.secondDb, 0.1);
        EXPECT_NEAR (relativeDb (3), r.thirdDb, 0.1);
    }
}

// The callers' gain 1 + (makeup - 1) * share with makeup
// (0.35 g / tanh (0.35 g))^0.8: within about 2 % of unity up to the middle of
// the range, 3.3 at the top; the same for every model.
TEST (CharacterSaturator, MakeupFollowsTheAmount)
{
    struct Row { float amount; double makeup; };
    const Row rows[] = { { 0.0f, 1.0 },         { 0.02f, 1.001294 }, { 0.04f, 1.002601 }, { 0.3f, 1.008081 },
                         { 0.5f, 1.020452 },    { 0.75f, 1.160938 }, { 0.9f, 1.819834 },  { 1.0f, 3.276113 } };
    for (const auto& r : rows)
    {
        EXPECT_NEAR (CharacterSaturator::blendedMakeupFor (r.amount), r.makeup, 2.0e-5 * r.makeup) << r.amount;
        for (int model = 0; model < 4; ++model)
            EXPECT_NEAR (configured (model, r.amount).blendedMakeup(), r.makeup, 2.0e-5 * r.makeup) << modelNames[model] << " at " << r.amount;
    }
}

TEST (CharacterSaturator, BbdPassesLittleAboveItsCorners)
{
    auto s = configured (CharacterSaturator::bbd, 0.5f);
    const auto x = sine (15000.0, 1.0e-3f, 48000);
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
        for (float v : sine (100.0, 0.9f, 4000))
            s.processSample (v);
        s.reset();
        auto fresh = configured (model, 0.8f);
        for (float v : sine (700.0, 0.5f, 100))
            ASSERT_EQ (s.processSample (v), fresh.processSample (v)) << modelNames[model];
    }
}
} // namespace
