// What the echoes do with the settings that shape them: tone and low cut on
// the repeats, the wet makeup, re-preparation, smooth automation and a tail
// that fades to true silence.
#include <gtest/gtest.h>

#include "plugin/engine/CharacterSaturator.h"
#include "tests/support/ProcessorRig.h"

#include <cmath>

namespace
{
using Set = juce::AudioChannelSet;

// A Hann-windowed sine burst of `seconds` starting at sample 0.
std::vector<float> burst (double rate, double hertz, double seconds, int length, float amplitude)
{
    std::vector<float> x (static_cast<size_t> (length), 0.0f);
    const int n = static_cast<int> (rate * seconds);
    for (int i = 0; i < n && i < length; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n);
        x[static_cast<size_t> (i)] = amplitude * static_cast<float> (window * std::sin (2.0 * juce::MathConstants<double>::pi * hertz * i / rate));
    }
    return x;
}

struct FilterRow
{
    const char* what;
    double rate;
    float character, toneHz, lowCutHz;
    double sineHz;
    bool passes;
    friend void PrintTo (const FilterRow& r, std::ostream* os) { *os << r.what; }
};

class RepeatFilters : public ::testing::TestWithParam<FilterRow> {};

// The first echo is not filtered; each further repeat passes tone and low cut
// once, so the second echo over the first is the filters' gain.
TEST_P (RepeatFilters, ShapeEachRepeat)
{
    const auto& row = GetParam();
    ProcessorRig rig (row.rate, 256, Set::mono(), Set::mono());
    rig.plainEcho (100.0f);
    rig.set ("feedback", 1.0f);
    rig.set ("character", row.character);
    rig.set ("tone", row.toneHz);
    rig.set ("lowcut", row.lowCutHz);
    rig.prepare();

    const int length = static_cast<int> (row.rate * 0.3);
    const auto out = rig.run ({ burst (row.rate, row.sineHz, 0.04, length, 0.2f) });
    for (float v : out[0])
        ASSERT_TRUE (std::isfinite (v));

    const auto window = [&] (double fromMs)
    {
        const int from = rig.latency() + static_cast<int> (row.rate * fromMs / 1000.0);
        return rms (out[0], from, from + static_cast<int> (row.rate * 0.02));
    };
    const double first = window (110.0);
    const double second = window (211.0); // repeats are spaced by the delay plus about 1 ms
    ASSERT_GT (first, 0.05);
    const double gain = second / first;
    if (row.passes)
        EXPECT_GT (gain, 0.8) << row.what;
    else
        EXPECT_LT (gain, 0.15) << row.what;
}

INSTANTIATE_TEST_SUITE_P (FeedbackLoop, RepeatFilters, ::testing::Values (
    FilterRow { "tone 2 kHz passes 500 Hz", 48000.0, 0.0f, 2000.0f, 20.0f, 500.0, true },
    FilterRow { "tone 2 kHz stops 9 kHz", 48000.0, 0.0f, 2000.0f, 20.0f, 9000.0, false },
    FilterRow { "low cut 500 Hz stops 90 Hz", 48000.0, 0.0f, 18000.0f, 500.0f, 90.0, false },
    FilterRow { "low cut 500 Hz passes 3 kHz", 48000.0, 0.0f, 18000.0f, 500.0f, 3000.0, true },
    FilterRow { "Tube at tone 18 kHz passes 10 kHz", 48000.0, 0.0f, 18000.0f, 20.0f, 10000.0, true },
    FilterRow { "BBD's 6 kHz ceiling stops 18 kHz at tone 18 kHz", 48000.0, 3.0f, 18000.0f, 20.0f, 18000.0, false },
    FilterRow { "BBD's ceiling passes 1.5 kHz", 48000.0, 3.0f, 18000.0f, 20.0f, 1500.0, true },
    FilterRow { "22.05 kHz host: tone 1 kHz passes 250 Hz", 22050.0, 0.0f, 1000.0f, 20.0f, 250.0, true },
    FilterRow { "22.05 kHz host: tone 1 kHz stops 5 kHz", 22050.0, 0.0f, 1000.0f, 20.0f, 5000.0, false },
    FilterRow { "16 kHz host: tone 18 kHz is limited and passes 2 kHz", 16000.0, 0.0f, 18000.0f, 20.0f, 2000.0, true },
    FilterRow { "16 kHz host: tone 2 kHz stops 6 kHz", 16000.0, 0.0f, 2000.0f, 20.0f, 6000.0, false }));

// The wet makeup follows warmth by the same law for every model: a quiet
// echo (small-signal gain 1) comes out louder by the blended makeup.
TEST (FeedbackLoop, WetMakeupFollowsWarmthForEveryModel)
{
    const auto firstEcho = [] (int model, float warmth)
    {
        ProcessorRig rig (48000.0, 512, Set::mono(), Set::mono());
        rig.plainEcho (100.0f);
        rig.set ("character", float (model));
        rig.set ("warmth", warmth);
        rig.openFilters();
        rig.prepare();
        const auto out = rig.run ({ burst (48000.0, 300.0, 0.04, 14400, 0.003f) });
        const int from = rig.latency() + 4800 + 480;
        return rms (out[0], from, from + 960);
    };

    for (int model = 0; model < 4; ++model)
    {
        SCOPED_TRACE (model);
        const double plain = firstEcho (model, 0.0f);
        ASSERT_GT (plain, 1.0e-4);
        for (float warmth : { 0.5f, 0.75f, 1.0f })
            EXPECT_NEAR (firstEcho (model, warmth) / plain, CharacterSaturator::blendedMakeupFor (warmth), 0.05 * CharacterSaturator::blendedMakeupFor (warmth)) << warmth;
    }
    EXPECT_NEAR (CharacterSaturator::blendedMakeupFor (0.75f), 1.16f, 0.01f);
}

// Preparing again at another rate and layout discards the tail, sizes the
// engine for the new rate and keeps the latency.
TEST (Engine, PreparingAgainAtAnotherRateAndLayoutStartsClean)
{
    ProcessorRig rig (48000.0, 512, Set::stereo(), Set::stereo());
    rig.set ("time", 300.0f);
    rig.set ("feedback", 0.9f);
    rig.prepare();
    const int latency = rig.latency();
    Signal loud (2, std::vector<float> (24000, 0.0f));
    for (size_t i = 0; i < 24000; ++i)
        loud[0][i] = loud[1][i] = 0.5f * std::sin (0.07f * float (i));
    rig.run (loud);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (Set::mono());
    layout.outputBuses.add (Set::mono());
    ASSERT_TRUE (rig.processor.setBusesLayout (layout));
    rig.sampleRate = 96000.0;
    rig.block = 256;
    rig.plainEcho (100.0f);
    rig.prepare();
    EXPECT_EQ (rig.latency(), latency);

    const auto silent = rig.run (rig.silence (96000));
    ASSERT_EQ (silent.size(), 1u);
    EXPECT_EQ (peakIn (silent[0], 0, 96000), 0.0f); // the old tail is gone

    const auto echo = rig.run ({ pulse (30000, 1000.0, 48) });
    const double expected = 1000.0 + latency + 9600.0;
    EXPECT_NEAR (peakPosition (echo[0], int (expected) - 500, int (expected) + 500) - expected, 0.5, 0.2);
}

struct ZipperRow
{
    const char* what;
    const char* id;
    float from, to;
    friend void PrintTo (const ZipperRow& r, std::ostream* os) { *os << r.what; }
};

class Automation : public ::testing::TestWithParam<ZipperRow> {};

// A steady sine with a jump of one parameter between two blocks: every
// component of the output stays a 1 kHz sine whose level glides, so the
// second difference never exceeds what a sine of the local level has. An
// unsmoothed jump would show as a step many times larger.
TEST_P (Automation, JumpsGlideWithoutSteps)
{
    const auto& row = GetParam();
    constexpr double rate = 48000.0;
    ProcessorRig rig (rate, 480, Set::mono(), Set::mono());
    rig.plainEcho (20.0f);
    rig.set ("feedback", 0.5f);
    rig.set ("mix", 0.5f);
    rig.set ("output", -6.0f);
    rig.openFilters();
    rig.set (row.id, row.from);
    rig.prepare();

    const int length = 48000;
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        x[size_t (i)] = 0.1f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));

    auto first = rig.run ({ std::vector<float> (x.begin(), x.begin() + 24000) })[0];
    rig.set (row.id, row.to);
    auto second = rig.run ({ std::vector<float> (x.begin() + 24000, x.end()) })[0];
    first.insert (first.end(), second.begin(), second.end());

    const double omega = 2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;
    double worstRatio = 0.0;
    for (int i = 23000; i < 30000; ++i)
    {
        const double d2 = first[size_t (i)] - 2.0 * first[size_t (i - 1)] + first[size_t (i - 2)];
        const double local = peakIn (first, i - 48, i + 48);
        worstRatio = std::max (worstRatio, std::abs (d2) / (omega * omega * local + 1.0e-6));
    }
    EXPECT_LT (worstRatio, 1.3) << row.what;
}

INSTANTIATE_TEST_SUITE_P (Engine, Automation, ::testing::Values (
    ZipperRow { "mix 0 to 100 %", "mix", 0.0f, 1.0f },
    ZipperRow { "mix 100 to 10 %", "mix", 1.0f, 0.1f },
    ZipperRow { "output -24 to +6 dB", "output", -24.0f, 6.0f },
    ZipperRow { "output +6 to -24 dB", "output", 6.0f, -24.0f },
    ZipperRow { "feedback 0 to 80 %", "feedback", 0.0f, 0.8f },
    ZipperRow { "feedback 80 to 0 %", "feedback", 0.8f, 0.0f }));

// After the input stops, the echoes decay down to the range where floats
// turn subnormal and stay silent; no output sample is ever subnormal.
TEST (FeedbackLoop, DecayingTailNeverHoldsSubnormals)
{
    for (int model = 0; model < 4; ++model)
    {
        SCOPED_TRACE (model);
        ProcessorRig rig (48000.0, 512, Set::mono(), Set::mono());
        rig.set ("time", 10.0f);
        rig.set ("feedback", 0.3f);
        rig.set ("character", float (model));
        rig.set ("warmth", 0.6f);
        rig.set ("wobble", 0.0f);
        rig.prepare();
        const auto out = rig.run ({ pulse (48000 * 4, 500.0, 48, 0.9f) })[0];

        bool sawTiny = false;
        for (float v : out)
        {
            ASSERT_NE (std::fpclassify (v), FP_SUBNORMAL);
            sawTiny = sawTiny || (v != 0.0f && std::abs (v) < 1.0e-30f);
        }
        EXPECT_TRUE (sawTiny); // the tail did pass close to the subnormal range
        EXPECT_LT (peakIn (out, 48000 * 3, 48000 * 4), 1.0e-30f); // and is silence now
    }
}
} // namespace
