// Memory stays flat however long the input is: the audio streams through in
// blocks, and the automatic tail still ends where the echoes die away.

#include "tests/support/ChildProcess.h"
#include "ToolRig.h"

namespace
{
constexpr double rate = 48000.0;

struct Measured
{
    FinishedProcess process;
    juce::String output;
};

class Streaming : public ToolTest
{
protected:
    Measured renderMeasured (const juce::String& in, const juce::String& out)
    {
        const auto log = folder.getChildFile ("log.txt");
        ChildUnderTest child (commandFor ({ "render", in, out, "--set", "feedback=30%", "--plot", "plot.png" }), folder, log);
        Measured m { child.wait (300000), {} };
        m.output = log.loadFileAsString();
        log.deleteFile();
        return m;
    }
};

TEST_F (Streaming, PeakMemoryDoesNotGrowWithTheLength)
{
   #if defined (__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back in quarantine, so the peak
    // resident size says nothing about what the tool itself keeps.
    GTEST_SKIP() << "peak memory is not measurable under AddressSanitizer";
   #endif
    constexpr double shortSeconds = 5.0, longSeconds = 150.0;
    ASSERT_TRUE (write (file ("short.wav"), bursts (2, static_cast<int> (shortSeconds * rate), rate), rate, 16));
    {
        // Written in pieces, so the test itself stays small too.
        auto* format = new juce::WavAudioFormat();
        std::unique_ptr<juce::AudioFormat> owner (format);
        auto stream = file ("long.wav").createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const auto piece = bursts (2, static_cast<int> (10.0 * rate), rate);
        for (int i = 0; i < static_cast<int> (longSeconds / 10.0); ++i)
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (piece, 0, piece.getNumSamples()));
    }

    const auto small = renderMeasured ("short.wav", "short-out.wav");
    ASSERT_EQ (small.process.exitCode, 0) << small.output;
    const auto large = renderMeasured ("long.wav", "long-out.wav");
    ASSERT_EQ (large.process.exitCode, 0) << large.output;

    // Holding the whole file would take at least 8 bytes per stereo frame
    // more: 55 MB for the extra 145 s. Streaming stays within a few MB.
    const auto extraFrames = static_cast<juce::int64> ((longSeconds - shortSeconds) * rate);
    const auto growth = large.process.maxRssBytes - small.process.maxRssBytes;
    RecordProperty ("peak_rss_short_bytes", std::to_string (small.process.maxRssBytes));
    RecordProperty ("peak_rss_long_bytes", std::to_string (large.process.maxRssBytes));
    EXPECT_LT (growth, extraFrames * 8 / 8) << "short: " << small.process.maxRssBytes << " bytes, long: " << large.process.maxRssBytes << " bytes";

    // The whole input came through, and the automatic tail followed it.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file ("long-out.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    const auto inputFrames = static_cast<juce::int64> (longSeconds * rate);
    EXPECT_GT (reader->lengthInSamples, inputFrames);
    EXPECT_LT (reader->lengthInSamples, inputFrames + static_cast<juce::int64> (8.0 * rate));
    EXPECT_TRUE (large.output.contains ("ended once the output stayed below -90 dBFS")) << large.output;

    // The last burst's echo is in the output, near its end.
    juce::AudioBuffer<float> end (2, static_cast<int> (rate));
    reader->read (&end, 0, end.getNumSamples(), inputFrames - end.getNumSamples(), true, true);
    EXPECT_GT (end.getMagnitude (0, end.getNumSamples()), 0.05f);
}
} // namespace
