// Where the echo lands: the glide of the delay distance and the precision of
// the fractional read.
#include <gtest/gtest.h>

#include "plugin/engine/VovuEngine.h"
#include "plugin/engine/VovuLine.h"

#include <cmath>

namespace
{
// One host rate; the engine runs in blocks of 10 ms.
class DelayGlideAtRate : public ::testing::TestWithParam<double> {};

TEST_P (DelayGlideAtRate, ReachesEveryTargetExactlyAndKeepsThe120msTimeConstant)
{
    const double rate = GetParam();
    const int block = static_cast<int> (rate / 100.0); // 10 ms
    VovuEngine engine;
    EngineParameters params;
    params.timeMs = 100.0f;
    params.wobble = 0.0f;
    engine.prepare ({ rate, static_cast<juce::uint32> (block), 2 }, params);
    juce::AudioBuffer<float> buffer (2, block);

    const auto runBlocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            buffer.clear();
            engine.setParameters (params);
            engine.process (juce::dsp::AudioBlock<float> (buffer));
        }
    };
    const auto targetFor = [&] (float ms)
    {
        return ms * engine.oversampledSampleRate() / 1000.0f - engine.latencyCompensationSamples();
    };

    runBlocks (1);
    EXPECT_EQ (engine.glidedDelaySamples(), targetFor (100.0f));

    struct Change { float fromMs, toMs; };
    for (const auto change : { Change { 100.0f, 375.0f }, Change { 375.0f, 1900.0f }, Change { 1900.0f, 1500.0f } })
    {
        SCOPED_TRACE (juce::String (change.fromMs) + " to " + juce::String (change.toMs) + " ms at " + juce::String (rate) + " Hz");
        const double from = targetFor (change.fromMs);
        const double to = targetFor (change.toMs);
        params.timeMs = change.toMs;

        runBlocks (12); // 120 ms
        const double progress = (engine.glidedDelaySamples() - from) / (to - from);
        EXPECT_NEAR (progress, 1.0 - std::exp (-1.0), 0.005);

        runBlocks (200 - 12); // 2 s after the change
        EXPECT_NEAR (engine.glidedDelaySamples(), to, 0.01);
        EXPECT_EQ (engine.glidedDelaySamples(), targetFor (change.toMs));
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, DelayGlideAtRate, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

// The interpolation between four stored samples in double precision at the
// exact position: what the line should give for a distance.
double exactCubicRead (const VovuLine& line, double distance)
{
    const double position = static_cast<double> (line.writeIndex) - 1.0 - distance;
    const double floored = std::floor (position);
    const auto i = static_cast<long long> (floored);
    const double f = position - floored;
    const auto at = [&] (long long k) { return static_cast<double> (line.samples[static_cast<size_t> (k & line.mask)]); };
    const double xm1 = at (i - 1), x0 = at (i), x1 = at (i + 1), x2 = at (i + 2);
    return ((((x0 - x1) * 1.5 + (x2 - xm1) * 0.5) * f + (xm1 - 2.5 * x0 + 2.0 * x1 - 0.5 * x2)) * f + (x1 - xm1) * 0.5) * f + x0;
}

// A 10 kHz sine at a 96 kHz oversampled rate through a static fractional
// delay, with the write index far into the ring where its float spacing is
// coarse (1/64 of a sample past 131072): the read lands on the exact
// fractional position. The error stays below 1e-5 (-100 dB); with the
// position formed from the write index in float it was about 5e-3 (-46 dB).
TEST (VovuLineRead, FractionIsExactAtEveryWritePosition)
{
    constexpr double rate = 96000.0;
    constexpr double hertz = 10000.0;
    VovuLine line;
    line.prepare ({ rate, 1, 1 });

    double worst = 0.0;
    long long written = 0;
    const auto writeUntil = [&] (long long count)
    {
        for (; written < count; ++written)
            line.write (static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hertz * static_cast<double> (written) / rate)));
    };

    // Through most of the ring, then across its wrap.
    for (const long long upTo : { 200000LL, 250000LL, 262143LL, 262150LL, 300000LL })
    {
        writeUntil (upTo);
        for (const float distance : { 2.0f, 2.37f, 40.5f, 1000.37f, 4800.125f, 36000.3f, 150000.77f })
        {
            for (int step = 0; step < 64; ++step)
            {
                const float d = distance + static_cast<float> (step) * 0.0137f;
                const double error = std::abs (line.read (d) - exactCubicRead (line, static_cast<double> (d)));
                worst = std::max (worst, error);
            }
        }
    }
    EXPECT_LT (worst, 1.0e-5) << "peak error " << juce::Decibels::gainToDecibels (worst) << " dB";
}
} // namespace
