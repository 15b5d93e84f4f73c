#include "ToolRig.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

// A single echo, fully wet apart from the dry impulse, with no wobble.
const juce::StringArray singleEcho { "--set", "feedback=0%", "--set", "mix=50%", "--set", "wobble=0%", "--set", "warmth=0%" };

struct EchoCase
{
    const char* name;
    juce::StringArray options;
    double echoSeconds;
};

class RenderTiming : public ToolTest, public ::testing::WithParamInterface<EchoCase> {};

// The dry impulse comes back at its own index (the plug-in's latency is
// compensated) and the first echo at the delay time, set in ms or by tempo.
TEST_P (RenderTiming, DryImpulseStaysInPlaceAndTheEchoArrivesOnTime)
{
    const auto& c = GetParam();
    constexpr int at = 1000;
    const int length = static_cast<int> ((c.echoSeconds + 0.2) * rate);
    ASSERT_TRUE (write (file ("in.wav"), impulse (1, length, at, 0.5f), rate, 24));

    auto args = juce::StringArray { "render", "in.wav", "out.wav", "--tail", "0" };
    args.addArray (singleEcho);
    args.addArray (c.options);
    const auto result = run (args);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    AudioFile out;
    ASSERT_TRUE (read (file ("out.wav"), out));
    ASSERT_EQ (out.audio.getNumChannels(), 2);
    EXPECT_EQ (out.audio.getNumSamples(), length);

    const int echo = at + juce::roundToInt (c.echoSeconds * rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        EXPECT_EQ (peakIndex (out.audio, ch, 0, echo / 2), at);
        EXPECT_GT (std::abs (out.audio.getSample (ch, at)), 0.3f);
        EXPECT_NEAR (peakIndex (out.audio, ch, echo / 2, length), echo, 1);
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, RenderTiming, ::testing::Values (
    EchoCase { "Time100ms", { "--set", "time=100" }, 0.1 },
    EchoCase { "Time1point5s", { "--set", "time=1.5 s" }, 1.5 },
    EchoCase { "QuarterAt100Bpm", { "--set", "sync=on", "--set", "division=1/4", "--bpm", "100" }, 0.6 },
    EchoCase { "QuarterTripletWithoutTempo", { "--set", "sync=on", "--set", "division=1/4T" }, 1.0 / 3.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// The host's block size changes nothing a listener could hear.
TEST_F (ToolTest, BlockSizesGiveTheSameRender)
{
    const int length = static_cast<int> (1.0 * rate);
    ASSERT_TRUE (write (file ("in.wav"), bursts (2, length, rate), rate, 32));

    AudioFile reference;
    for (const char* block : { "4096", "64", "1" })
    {
        SCOPED_TRACE (block);
        const auto result = run ({ "render", "in.wav", "out.wav", "--block", block, "--set", "time=120" });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        AudioFile out;
        ASSERT_TRUE (read (file ("out.wav"), out));
        EXPECT_TRUE (out.isFloat);
        if (reference.audio.getNumSamples() == 0)
        {
            reference = out;
            EXPECT_GT (out.audio.getNumSamples(), length);
            continue;
        }

        ASSERT_EQ (out.audio.getNumSamples(), reference.audio.getNumSamples());
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (peakIndex (out.audio, ch, 0, 4000), peakIndex (reference.audio, ch, 0, 4000));
            for (int i = 0; i < out.audio.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (out.audio.getSample (ch, i) - reference.audio.getSample (ch, i)));
        }
        EXPECT_LT (worst, 1.0e-5f);
    }
}

// The automatic tail follows the echoes: a longer feedback gives a longer file,
// and a fixed tail gives exactly what was asked for.
TEST_F (ToolTest, TailFollowsTheEchoesOrTheRequest)
{
    const int length = static_cast<int> (0.1 * rate); // shorter than the delay: every echo is tail
    ASSERT_TRUE (write (file ("in.wav"), impulse (1, length, 100, 0.5f), rate, 24));

    auto samplesFor = [this] (const juce::StringArray& options)
    {
        juce::StringArray args { "render", "in.wav", "out.wav", "--set", "time=100" };
        args.addArray (options);
        const auto result = run (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        AudioFile out;
        return read (file ("out.wav"), out) ? out.audio.getNumSamples() : -1;
    };

    const int short_ = samplesFor ({ "--set", "feedback=10%" });
    const int long_ = samplesFor ({ "--set", "feedback=80%" });
    EXPECT_GT (short_, length);
    EXPECT_GT (long_, short_ + static_cast<int> (0.3 * rate));
    EXPECT_LE (long_, length + static_cast<int> (8.0 * rate));
    EXPECT_EQ (samplesFor ({ "--tail", "1.5" }), length + static_cast<int> (1.5 * rate));
    // Feedback above 100 % never dies away: the plug-in's 8 s tail ends it.
    EXPECT_EQ (samplesFor ({ "--set", "feedback=110%" }), length + static_cast<int> (8.0 * rate));
}

// With the host's bypass engaged before playback, the output is the input,
// in place, from the very first sample.
TEST_F (ToolTest, BypassGivesTheDryInputInPlaceFromTheFirstSample)
{
    const int length = static_cast<int> (0.5 * rate);
    const auto input = bursts (2, length, rate);
    ASSERT_TRUE (write (file ("in.wav"), input, rate, 32));
    const auto result = run ({ "render", "in.wav", "out.wav", "--bypass", "--tail", "0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    AudioFile out;
    ASSERT_TRUE (read (file ("out.wav"), out));
    ASSERT_EQ (out.audio.getNumSamples(), length);
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            worst = juce::jmax (worst, std::abs (out.audio.getSample (ch, i) - input.getSample (ch, i)));
    EXPECT_LT (worst, 1.0e-6f);
}

// Without an input it renders its own phrase and says how it went.
TEST_F (ToolTest, RendersTheBuiltInPhraseWithASummary)
{
    const auto result = run ({ "render", "phrase.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("real time")) << result.output;
    EXPECT_TRUE (result.output.contains ("in: peak")) << result.output;
    EXPECT_TRUE (result.output.contains ("out: peak")) << result.output;
    // Standard error is not a terminal here: no progress bar.
    EXPECT_FALSE (result.output.contains ("Rendering [")) << result.output;

    AudioFile out;
    ASSERT_TRUE (read (file ("phrase.wav"), out));
    EXPECT_EQ (out.sampleRate, 48000.0);
    EXPECT_EQ (out.bitsPerSample, 24);
    EXPECT_EQ (out.audio.getNumChannels(), 2);
    EXPECT_GT (out.audio.getNumSamples(), static_cast<int> (2.0 * rate));
    EXPECT_GT (out.audio.getMagnitude (0, out.audio.getNumSamples()), 0.1f);
}
} // namespace
