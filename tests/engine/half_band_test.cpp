/*
 * Sends the same stereo noise through HalfBandFir and JUCE's own FIR oversampler and compares them
 * after the way up and again after the way down. Latency comes first, since comparing sample by
 * sample needs both outputs to line up. Filter state carries over between rounds, so the joins
 * between blocks are compared too.
 */
#include <gtest/gtest.h>

#include "plugin/engine/HalfBandFir.h"

#include <cmath>

namespace
{
// The dry path's oversampler does what the framework's maximum-quality FIR
// oversampler does, to within float rounding, at the same latency.
TEST (HalfBandFir, MatchesTheFrameworksFirOversampler)
{
    constexpr int block = 64;
    // The 1 is an exponent: one stage of 2^1, so 64 samples become 128. The two flags ask for
    // maximum quality and a whole-sample latency.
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
        // Each side needs its own copy, because the way down overwrites the samples it started
        // from.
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
        // Reads the oversampled samples just replaced through upB, so worstDown holds no error
        // from the way up.
        fir.processDown (blockB);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                worstDown = std::max (worstDown, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    }
    EXPECT_LT (worstUp, 2.0e-6f);
    EXPECT_LT (worstDown, 2.0e-6f);
}
} // namespace
