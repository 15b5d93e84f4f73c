#include <gtest/gtest.h>

#include "plugin/engine/HalfBandFir.h"
#include "plugin/engine/HalfBandIir.h"

#include <cmath>

namespace
{
// The dry path's oversampler does what the framework's maximum-quality FIR
// oversampler does, to within float rounding, at the same latency.
TEST (HalfBandFir, MatchesTheFrameworksFirOversampler)
{
    constexpr int block = 64;
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    reference.initProcessing (block);
    HalfBandFir fir;
    fir.prepare ({ 48000.0, static_cast<juce::uint32> (block), 2 });
    EXPECT_EQ (fir.latencySamples(), static_cast<int> (std::lround (reference.getLatencyInSamples())));
    EXPECT_EQ (fir.latencySamples(), HalfBandFir::designLatency());
    EXPECT_EQ (reference.getLatencyInSamples(), std::round (reference.getLatencyInSamples())); // no fractional delay stage

    juce::Random random (5);
    juce::AudioBuffer<float> a (2, block), b (2, block);
    float worstUp = 0.0f, worstDown = 0.0f;
    for (int round = 0; round < 200; ++round)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                a.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        b.makeCopyOf (a);

        auto blockA = juce::dsp::AudioBlock<float> (a);
        auto blockB = juce::dsp::AudioBlock<float> (b);
        auto upA = reference.processSamplesUp (blockA);
        auto upB = fir.processUp (blockB);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 2 * block; ++i)
            {
                const float delta = std::abs (upA.getSample (int (ch), int (i)) - upB.getSample (int (ch), int (i)));
                worstUp = std::max (worstUp, delta);
                // the same shaping on both, so the downsamplers see the same input
                upB.setSample (int (ch), int (i), upA.getSample (int (ch), int (i)));
            }
        reference.processSamplesDown (blockA);
        fir.processDown (blockB);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                worstDown = std::max (worstDown, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    }
    EXPECT_LT (worstUp, 2.0e-6f);
    EXPECT_LT (worstDown, 2.0e-6f);
}
// The echo loop's oversampler against the framework's maximum-quality IIR
// oversampler it stands in for: the same latency, and the same samples up and
// down (within 1e-6; in fact bit for bit) for stereo and mono blocks, blocks
// of one channel on a stereo oversampler, and block sizes from 1 to 4096,
// including the clearing of tiny states after each block (a quiet stretch).
struct IirCase
{
    const char* name;
    int preparedChannels;
    int blockSize;
    bool monoBlocks; // every third block carries channel 0 only
};

class HalfBandIirAgainstFramework : public ::testing::TestWithParam<IirCase>
{
};

TEST_P (HalfBandIirAgainstFramework, GivesTheFrameworksSamples)
{
    const auto c = GetParam();
    const int block = c.blockSize;
    const int channels = c.preparedChannels;
    juce::dsp::Oversampling<float> reference (static_cast<size_t> (channels), 1,
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    reference.initProcessing (static_cast<size_t> (block));
    HalfBandIir iir;
    iir.prepare ({ 48000.0, static_cast<juce::uint32> (block), static_cast<juce::uint32> (channels) });
    EXPECT_EQ (iir.latencySamples(), reference.getLatencyInSamples());

    juce::Random random (9);
    juce::AudioBuffer<float> a (channels, block), b (channels, block);
    float worstUp = 0.0f, worstDown = 0.0f;
    const int rounds = std::max (6, 12000 / block);
    for (int round = 0; round < rounds; ++round)
    {
        const bool quiet = round % 5 == 4; // tiny input: states fall below the clearing threshold
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < block; ++i)
                a.setSample (ch, i, quiet ? 1.0e-12f * (random.nextFloat() - 0.5f) : random.nextFloat() * 2.0f - 1.0f);
        b.makeCopyOf (a);

        const size_t used = c.monoBlocks && round % 3 == 1 ? 1 : static_cast<size_t> (channels);
        auto blockA = juce::dsp::AudioBlock<float> (a).getSubsetChannelBlock (0, used);
        auto blockB = juce::dsp::AudioBlock<float> (b).getSubsetChannelBlock (0, used);
        auto upA = reference.processSamplesUp (blockA);
        auto upB = iir.processUp (blockB);
        ASSERT_EQ (upB.getNumSamples(), size_t (2 * block));
        for (size_t ch = 0; ch < used; ++ch)
            for (size_t i = 0; i < size_t (2 * block); ++i)
            {
                worstUp = std::max (worstUp, std::abs (upA.getSample (int (ch), int (i)) - upB.getSample (int (ch), int (i))));
                // an independent signal into the downsamplers
                const float x = quiet ? 0.0f : random.nextFloat() - 0.5f;
                upA.setSample (int (ch), int (i), x);
                upB.setSample (int (ch), int (i), x);
            }
        reference.processSamplesDown (blockA);
        iir.processDown (blockB);
        for (size_t ch = 0; ch < used; ++ch)
            for (int i = 0; i < block; ++i)
                worstDown = std::max (worstDown, std::abs (a.getSample (int (ch), i) - b.getSample (int (ch), i)));
    }
    EXPECT_LE (worstUp, 1.0e-6f) << c.name;
    EXPECT_LE (worstDown, 1.0e-6f) << c.name;
    EXPECT_EQ (worstUp, 0.0f) << c.name;
    EXPECT_EQ (worstDown, 0.0f) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Engine, HalfBandIirAgainstFramework,
                          ::testing::Values (IirCase { "stereo, 512", 2, 512, false }, IirCase { "stereo, 1", 2, 1, false },
                                             IirCase { "stereo, 37", 2, 37, true }, IirCase { "stereo, 4096", 2, 4096, true },
                                             IirCase { "mono, 64", 1, 64, false }, IirCase { "mono, 1", 1, 1, false }),
                          [] (const ::testing::TestParamInfo<IirCase>& param) { return "case" + std::to_string (param.index); });
} // namespace
