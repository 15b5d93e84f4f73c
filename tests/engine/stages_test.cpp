/*
 * Drives each stage of the delay engine on its own with signals whose answers are known in closed
 * form: ramps, impulses, constants and full-range sweeps. The stateful stages are prepared first
 * and then fed in time order, since each expected value depends on how many samples went in before
 * it. Exact comparisons are used where a stage must pass or delay a sample unchanged, tolerances
 * where it interpolates, smooths or fades. The fader cases share a fixture that runs a host block
 * through capture, a constant engine signal and the mix, all in one buffer.
 */
#include <gtest/gtest.h>

#include "plugin/engine/BypassFader.h"
#include "plugin/engine/DryAlignRing.h"
#include "plugin/engine/TempoSync.h"
#include "plugin/engine/RingMask.h"
#include "plugin/engine/SlowSmoother.h"
#include "plugin/engine/SoftClip.h"
#include "plugin/engine/VovuLine.h"
#include "plugin/engine/WobbleLfo.h"

#include <cmath>

namespace
{
// One sample of a channel's wobble offset, as the loop takes it from fill.
float nextOffset (WobbleLfo& lfo, float slowDepth, float fastDepth)
{
    // With a base distance of zero, the output holds the wobble offset alone. Each call asks for
    // one sample and moves the LFO on by one, so calls must be made once per sample and in order.
    const float distance = 0.0f;
    float out = 0.0f;
    lfo.modulate (&distance, &slowDepth, &fastDepth, &out, 1);
    return out;
}

TEST (RingMask, GivesTheSmallestPowerOfTwoAboveEveryN)
{
    for (int n = 1; n <= 4'200'000; ++n)
    {
        // Adding 1 to the mask gives the ring length. Exactly one power of two lies above n and at
        // or below 2n, so the three checks together pin the result: n = 562 allows only 1024,
        // hence the mask 1023.
        const auto length = static_cast<long long> (ringMaskAbove (n)) + 1;
        ASSERT_EQ (length & (length - 1), 0) << n;
        ASSERT_GT (length, n) << n;
        ASSERT_LE (length, 2LL * n) << n;
    }
    EXPECT_EQ (ringMaskAbove (562), 1023);
}

TEST (SoftClip, IsUnityUpToOneAndStaysBelowOneAndAHalf)
{
    // Compared exactly, because signals within plus or minus 1 must pass through unaltered, not
    // merely close.
    for (float x : { 0.0f, 0.25f, -0.5f, 1.0f, -1.0f })
        EXPECT_EQ (softClip (x), x);
    // An input 0.5 above the knee gives 1 + 0.5 * 0.7616, about 1.381. The negative input must
    // mirror it.
    EXPECT_NEAR (softClip (1.5f), 1.0f + 0.5f * std::tanh (1.0f), 1.0e-6f);
    EXPECT_NEAR (softClip (-1.5f), -(1.0f + 0.5f * std::tanh (1.0f)), 1.0e-6f);
    EXPECT_GT (softClip (2.0f), softClip (1.5f));
    EXPECT_LT (softClip (2.0f), 1.5f);
    for (float x : { 10.0f, 1.0e6f, 1.0e30f })
    {
        EXPECT_LE (softClip (x), 1.5f); // reaches 1.5 only by float rounding
        EXPECT_GE (softClip (-x), -1.5f);
    }
}

TEST (SlowSmoother, GlidesWithA30msTimeConstantAndSnapsWithinTolerance)
{
    const float rate = 96000.0f;
    SlowSmoother s { 0.0f, 0.0f, SlowSmoother::coefficientFor (rate), 0.0001f };
    s.snapTo (0.0f);
    // An update that has nothing left to move returns false; callers can use this to tell that the
    // value has settled.
    EXPECT_FALSE (s.update());
    s.target = 1.0f;
    // One update stands for 32 samples, so 30 ms at 96 kHz is 0.03 * 96000 / 32 = 90 updates.
    const int updatesIn30ms = static_cast<int> (std::lround (0.03 * rate / 32.0));
    for (int i = 0; i < updatesIn30ms; ++i)
        EXPECT_TRUE (s.update());
    // After one time constant a step from 0 to 1 has covered 1 - 1/e, about 0.632.
    EXPECT_NEAR (s.current, 1.0f - std::exp (-1.0f), 0.01f);
    // An exponential glide needs about 9.2 time constants, some 830 updates, to come within 0.0001
    // of the target. The limit of 10000 only keeps the loop from running forever if the value
    // never settles; the exact comparison below then shows that the last step lands on the target
    // itself.
    for (int i = 0; i < 10000 && s.update(); ++i) {}
    EXPECT_EQ (s.current, 1.0f);
}

TEST (TempoSync, SyncedTimesAndClamps)
{
    struct Row { double bpm; int division; float ms; };
    // At 120 BPM a beat is 500 ms, so division 6 is three quarters of a beat and division 13 is
    // four beats. Results are held to 1 to 2000 ms: division 13 at 60 BPM would be 4000 ms, and
    // division 0 at 100000 BPM would be 0.075 ms. A tempo of zero ends at the upper limit and a
    // negative one at the lower. Divisions outside the table take its nearest end, so -3 reads as
    // 0 and 99 as 13.
    const Row rows[] = {
        { 120.0, 6, 375.0f }, { 120.0, 7, 1000.0f / 3.0f }, { 120.0, 13, 2000.0f }, { 120.0, 8, 500.0f },
        { 60.0, 13, 2000.0f }, { 300.0, 0, 25.0f }, { 100000.0, 0, 1.0f }, { 0.0, 5, 2000.0f }, { -120.0, 5, 1.0f },
        { 120.0, -3, 62.5f }, { 120.0, 99, 2000.0f },
    };
    for (const auto& r : rows)
        EXPECT_NEAR (syncedDelayMs (r.bpm, r.division), r.ms, 1.0e-3f) << r.bpm << " BPM, division " << r.division;
}

TEST (VovuLine, ReadsOneSampleBeyondItsDistanceAndInterpolatesCubically)
{
    VovuLine line;
    line.prepare ({ 96000.0, 1, 1 });
    // 2^18 samples are about 2.73 s at 96 kHz. Preparing again at twice the rate doubles the
    // length, so the time held stays the same.
    EXPECT_EQ (line.length, 262144);
    line.prepare ({ 192000.0, 1, 1 });
    EXPECT_EQ (line.length, 524288);

    // A ramp: cubic interpolation of a straight line is exact.
    for (int i = 0; i < 1000; ++i)
        line.write (static_cast<float> (i));
    // The newest sample is 999 and sits at distance 0, so distance 10.25 reads 988.75.
    for (float d : { 2.0f, 10.0f, 10.25f, 99.5f, 500.75f })
        EXPECT_NEAR (line.read (d), 999.0f - d, 1.0e-3f) << d;
    EXPECT_NEAR (line.read (0.5f), 997.0f, 1.0e-3f); // never closer than 2

    // Read before each write: an impulse comes back at distance D when the
    // sample D + 1 places after it is about to be written.
    VovuLine impulse;
    impulse.prepare ({ 96000.0, 1, 1 });
    impulse.write (1.0f);
    for (int i = 1; i < 45; ++i)
    {
        // Before pass i, i - 1 zeros have followed the impulse. At i = 41 that is 40 zeros, which
        // puts the impulse exactly 40 samples behind the newest one. A whole-number distance must
        // not smear into its neighbours, hence the exact zeros elsewhere.
        EXPECT_EQ (impulse.read (40.0f), i == 41 ? 1.0f : 0.0f) << i;
        impulse.write (0.0f);
    }
}

TEST (WobbleLfo, DepthsAtFullWobbleAndTheBbdCap)
{
    const float rate = 96000.0f;
    const auto full = WobbleDepths::forSetting (1.0f, 0.0f, rate);
    // At 96 kHz, 336 samples are 3.5 ms and 11.52 samples are 0.12 ms.
    EXPECT_NEAR (full.slow, 336.0f, 1.0e-3f);
    EXPECT_NEAR (full.fast, 11.52f, 1.0e-4f);

    // By the square law a setting of 0.8 alone would give 0.64 * 336 = 215.04 samples. The second
    // argument raises it to the full depth here, and at a setting of 1 it must add nothing more.
    const auto bbdAt08 = WobbleDepths::forSetting (0.8f, 0.25f, rate);
    EXPECT_NEAR (bbdAt08.slow, full.slow, 1.0e-3f);
    const auto bbdAt1 = WobbleDepths::forSetting (1.0f, 0.25f, rate);
    EXPECT_NEAR (bbdAt1.slow, full.slow, 1.0e-3f);
    EXPECT_NEAR (bbdAt1.fast, full.fast, 1.0e-4f);

    const auto half = WobbleDepths::forSetting (0.5f, 0.0f, rate);
    EXPECT_NEAR (half.slow, 84.0f, 1.0e-3f); // square law
    EXPECT_NEAR (half.fast, 5.76f, 1.0e-4f); // linear law
}

TEST (WobbleLfo, ZeroDepthAddsNothingAndTheChannelsDiffer)
{
    WobbleLfo left, right;
    left.prepare ({ 96000.0, 1, 1 }, 0);
    right.prepare ({ 96000.0, 1, 1 }, 1);

    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (nextOffset (left, 0.0f, 0.0f) + nextOffset (right, 0.0f, 0.0f), 0.0f);

    WobbleLfo l2, r2;
    l2.prepare ({ 96000.0, 1, 1 }, 0);
    r2.prepare ({ 96000.0, 1, 1 }, 1);
    double difference = 0.0;
    float lowest = 1.0e9f, highest = -1.0e9f;
    for (int i = 0; i < 96000 * 4; ++i)
    {
        const float a = nextOffset (l2, 336.0f, 11.52f);
        const float b = nextOffset (r2, 336.0f, 11.52f);
        if (i == 0)
        {
            // The channels must already differ at the first sample, not drift apart later.
            EXPECT_NE (a, b);
        }
        difference += std::abs (a - b);
        lowest = std::min (lowest, a);
        highest = std::max (highest, a);
    }
    // Averaged over four seconds, the two channels lie more than 10 samples apart, about 0.1 ms.
    EXPECT_GT (difference / (96000 * 4), 10.0);
    // The slow part swings unevenly, from -0.35 to 2.35 times its depth, and 11.6 leaves a little
    // room over the fast depth of 11.52. The offset therefore stays between about -129.2 and 801.2
    // samples.
    EXPECT_GE (lowest, -0.35f * 336.0f - 11.6f);
    EXPECT_LE (highest, 2.35f * 336.0f + 11.6f);
}

// Call prepare, size and fill the buffer, then call run. The buffer is input and output at once:
// after run the input is gone, so a test has to refill it before each further block.
struct FaderFixture : ::testing::Test
{
    BypassFader fader;
    juce::AudioBuffer<float> buffer;
    std::vector<int> renderedSizes;

    void prepare (int maximumBlockSize, int latency)
    {
        fader.prepare ({ 48000.0, static_cast<juce::uint32> (maximumBlockSize), 2 }, latency);
    }

    // One host block as the processor runs it, with a stand-in for the engine
    // that writes a constant 1 into every channel.
    void run (float target, int inputs = 2)
    {
        // A target of 1 asks for the engine signal and 0 for the delayed dry signal.
        fader.setTarget (target);
        fader.forEachSubBlock (buffer, [&] (juce::AudioBuffer<float>& subBlock)
        {
            const juce::dsp::AudioBlock<float> block (subBlock);
            // The dry input must be captured before the fill below overwrites it in place. With
            // one input, only the first channel is handed over.
            fader.captureDry (block.getSubsetChannelBlock (0, static_cast<size_t> (inputs)));
            renderedSizes.push_back (subBlock.getNumSamples());
            block.fill (1.0f);
            fader.process (block);
        });
    }
};

TEST_F (FaderFixture, SplitsHostBlocksIntoPreparedSizes)
{
    prepare (64, 3);
    buffer.setSize (2, 3 * 64 + 5);
    buffer.clear();
    run (1.0f);
    // 3 * 64 + 5 = 197 samples split into three full blocks and a rest of 5. An empty host block
    // must not call the engine at all.
    EXPECT_EQ (renderedSizes, (std::vector<int> { 64, 64, 64, 5 }));

    renderedSizes.clear();
    buffer.setSize (2, 0);
    run (1.0f);
    EXPECT_TRUE (renderedSizes.empty());
}

TEST_F (FaderFixture, MonoInputFeedsBothDryChannels)
{
    prepare (256, 0);
    buffer.setSize (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 0.001f * static_cast<float> (i));
        buffer.setSample (1, i, 0.5f); // an output channel's leftovers, not input
    }
    // This is the first block after prepare, so the bypass applies at once, and with a latency of
    // 0 the dry signal can be compared sample for sample.
    run (0.0f, 1);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), 0.001f * static_cast<float> (i)) << i;
        EXPECT_EQ (buffer.getSample (1, i), 0.001f * static_cast<float> (i)) << i;
    }
}

TEST_F (FaderFixture, BypassIsALinear20msFadeToTheAlignedDry)
{
    constexpr int latency = 7;
    prepare (256, latency);
    buffer.setSize (2, 256);

    // Bypass engaged during playback: one block of silence plays first (the
    // first block after prepare takes the bypass state at once, see below).
    buffer.clear();
    // This block also fills the dry ring with zeros, which is why the first 7 dry samples of the
    // ramp are expected to be 0.
    run (1.0f);

    // Dry input: a ramp on the left, its negative on the right.
    int t = 0;
    std::vector<float> left, right;
    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < 256; ++i, ++t)
        {
            buffer.setSample (0, i, 0.001f * static_cast<float> (t));
            buffer.setSample (1, i, -0.001f * static_cast<float> (t));
        }
        run (0.0f);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 256);
    }

    for (int i = 0; i < 1200; ++i)
    {
        // 20 ms at 48 kHz is 960 samples. The gain moves before the first sample is mixed, so it
        // is 959/960 at i = 0, 0.5 at i = 479 and 0 from i = 959 on.
        const float g = std::max (0.0f, 1.0f - static_cast<float> (i + 1) / 960.0f);
        const float dLeft = i >= latency ? 0.001f * static_cast<float> (i - latency) : 0.0f;
        // The engine signal is 1 on both channels, so the mix is g + (1 - g) * dry. At i = 479 the
        // dry value is 0.472 on the left and -0.472 on the right, giving 0.736 and 0.264.
        EXPECT_NEAR (left[static_cast<size_t> (i)], (1.0f - dLeft) * g + dLeft, 1.0e-4f) << i;
        EXPECT_NEAR (right[static_cast<size_t> (i)], (1.0f + dLeft) * g - dLeft, 1.0e-4f) << i;
    }
    // Steady bypass: exactly the input, delayed by the latency.
    for (int i = 1000; i < 2048; ++i)
        EXPECT_EQ (left[static_cast<size_t> (i)], 0.001f * static_cast<float> (i - latency)) << i;
}

TEST_F (FaderFixture, BypassEngagedBeforePlaybackIsDryFromTheFirstSample)
{
    constexpr int latency = 7;
    prepare (256, latency);
    buffer.setSize (2, 256);

    int t = 0;
    for (int block = 0; block < 2; ++block)
    {
        for (int i = 0; i < 256; ++i, ++t)
        {
            buffer.setSample (0, i, 0.001f * static_cast<float> (t));
            buffer.setSample (1, i, -0.001f * static_cast<float> (t));
        }
        run (0.0f);
        for (int i = 0; i < 256; ++i)
        {
            const int n = block * 256 + i;
            // n counts across blocks, so the start of the second block must still take its samples
            // from the end of the first: n = 256 expects input sample 249.
            const float dry = n >= latency ? 0.001f * static_cast<float> (n - latency) : 0.0f;
            EXPECT_EQ (buffer.getSample (0, i), dry) << n;
            EXPECT_EQ (buffer.getSample (1, i), -dry) << n;
        }
    }

    // Playing again from there is the 20 ms fade, not a jump: the first
    // sample is still almost all dry.
    for (int i = 0; i < 256; ++i, ++t)
    {
        buffer.setSample (0, i, 0.001f * static_cast<float> (t));
        buffer.setSample (1, i, -0.001f * static_cast<float> (t));
    }
    run (1.0f);
    const float dry = 0.001f * static_cast<float> (512 - latency);
    // One fade step of 1/960 has been taken towards the engine's 1. Dry is 0.505 here, so about
    // 0.50552 is expected.
    EXPECT_NEAR (buffer.getSample (0, 0), dry + (1.0f - dry) / 960.0f, 1.0e-5f);
}

// The ring both the fader and the dry path align their dry signal with: a
// block comes back exactly `latency` samples later, across blocks of any
// length and the ring's wrap; pushing keeps a block without changing it.
TEST (DryAlignRing, DelaysByExactlyItsLatencyAcrossBlocks)
{
    // 300 is longer than the largest block of 128, so a delayed sample can come from several
    // blocks back.
    for (const int latency : { 0, 1, 7, 300 })
    {
        SCOPED_TRACE (latency);
        DryAlignRing ring;
        ring.prepare ({ 48000.0, 128, 2 }, latency);
        juce::AudioBuffer<float> block (2, 128);
        int t = 0, blockIndex = 0;
        for (int length : { 128, 1, 37, 128, 100, 128, 128, 128, 128, 128, 128, 128 })
        {
            auto view = juce::dsp::AudioBlock<float> (block).getSubBlock (0, static_cast<size_t> (length));
            for (int i = 0; i < length; ++i)
            {
                // Values count from 1, so that a 0 in the output can only mean a time before the
                // first input.
                view.setSample (0, i, static_cast<float> (t + i + 1));
                view.setSample (1, i, -static_cast<float> (t + i + 1));
            }
            // The fourth block is only pushed. Later blocks read it back through the delay, which
            // shows that push advances the ring just as process does.
            if (blockIndex++ == 3)
            {
                ring.push (view);
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (view.getSample (0, i), static_cast<float> (t + i + 1));
            }
            else
            {
                ring.process (view);
                for (int i = 0; i < length; ++i)
                {
                    // The value expected at this position; with a latency of 300 it first reaches
                    // 1 at overall index 300, and everything before that is silence.
                    const int source = t + i + 1 - latency;
                    ASSERT_EQ (view.getSample (0, i), source > 0 ? static_cast<float> (source) : 0.0f) << t + i;
                    ASSERT_EQ (view.getSample (1, i), source > 0 ? -static_cast<float> (source) : 0.0f) << t + i;
                }
            }
            t += length;
        }
        // Past samples count from 1 for the newest. The lengths add up to 1290, so the left
        // channel gives 1290 at 1 and the right gives -1286 at 5.
        EXPECT_EQ (ring.pastSample (0, 1), static_cast<float> (t));
        EXPECT_EQ (ring.pastSample (1, 5), -static_cast<float> (t - 4));
    }
}
} // namespace
