/*
 * Runs the tool on the CLAP build and checks its info table, its refusal of an unknown format and
 * its rendered samples. The render test sends one input through the default bundle and through the
 * CLAP with the same settings, then compares the two files sample by sample. Commands built by
 * withClap() carry their own bundle, so run() is told not to add another.
 */
#include "ToolRig.h"

// vovu with --format clap: the CLAP hosted through vovu's own CLAP host
// shows the same plug-in and renders the same samples as the VST3.
namespace
{
// Pass the result to run() with withBundle false. Otherwise a second --bundle, naming the default
// bundle, would follow this one.
juce::StringArray withClap (juce::StringArray args)
{
    args.addArray (juce::StringArray { "--format", "clap", "--bundle", VOVU_BUILT_CLAP });
    return args;
}

TEST_F (ToolTest, InfoShowsTheClap)
{
    const auto result = run (withClap ({ "info" }), false);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    for (const char* line : { "Plug-in:   Osprane Vovu", "Vendor:    Corvain Audio", "Category:  audio-effect|delay|stereo",
                              "Version:   0.5.2", "Format:    CLAP effect", "Tail:      8.0 s", "[mono -> stereo] [stereo -> stereo]",
                              "Division             1/8D", "Character            Tube" })
        EXPECT_TRUE (result.output.contains (line)) << line << "\n" << result.output;
    // The plug-in has to report a latency, so a host that loses it on the way and shows zero fails
    // here.
    EXPECT_FALSE (result.output.contains ("Latency:   0 samples")) << result.output;
}

TEST_F (ToolTest, UnknownFormatIsAUsageError)
{
    const auto result = run ({ "info", "--format", "vst2" }, false);
    EXPECT_EQ (result.exitCode, 2) << result.output;
    EXPECT_TRUE (result.output.contains ("--format takes")) << result.output;
}

TEST_F (ToolTest, ClapRendersTheSameSamplesAsTheVst3)
{
    constexpr double rate = 48000.0;
    const int length = 24000;
    ASSERT_TRUE (write (file ("in.wav"), bursts (2, length, rate), rate, 32));
    // Used for both renders. The fixed one-second tail keeps the length from depending on when a
    // tail is judged to have ended, and --float keeps integer rounding out of the comparison.
    const juce::StringArray settings { "--set", "time=120", "--set", "character=BBD", "--set", "pingpong=on", "--float", "--tail", "1" };

    auto vst3Args = juce::StringArray { "render", "in.wav", "vst3.wav" };
    vst3Args.addArray (settings);
    const auto vst3 = run (vst3Args);
    ASSERT_EQ (vst3.exitCode, 0) << vst3.output;

    auto clapArgs = juce::StringArray { "render", "in.wav", "clap.wav" };
    clapArgs.addArray (settings);
    const auto clap = run (withClap (clapArgs), false);
    ASSERT_EQ (clap.exitCode, 0) << clap.output;
    // Shows that the text value reached the CLAP's parameter, before the samples are compared.
    EXPECT_TRUE (clap.output.contains ("character = BBD")) << clap.output;

    AudioFile a, b;
    ASSERT_TRUE (read (file ("vst3.wav"), a));
    ASSERT_TRUE (read (file ("clap.wav"), b));
    ASSERT_EQ (a.audio.getNumChannels(), b.audio.getNumChannels());
    // The loops use the first file's size for both buffers, so a mismatch has to stop the test
    // here.
    ASSERT_EQ (a.audio.getNumSamples(), b.audio.getNumSamples());
    float largest = 0.0f;
    for (int c = 0; c < a.audio.getNumChannels(); ++c)
        for (int i = 0; i < a.audio.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.audio.getSample (c, i) - b.audio.getSample (c, i)));
    // A tolerance of one millionth of full scale, about -120 dB, where the batch test asks for
    // identical samples from one format.
    EXPECT_LE (largest, 1.0e-6f);
}
} // namespace
