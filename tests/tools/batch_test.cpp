// Many files at once: one bad file among good ones fails alone, the good
// ones are written, and each is what a single render of it gives.

#include "ToolRig.h"

#include <cmath>

namespace
{
constexpr double rate = 44100.0;

class Batch : public ToolTest
{
protected:
    // Three good files in three formats, one broken file and one that is not audio by name. The
    // tool is expected to count four of these five as inputs.
    void makeTakes()
    {
        ASSERT_TRUE (file ("takes").createDirectory().wasOk());
        ASSERT_TRUE (write (file ("takes/a.wav"), bursts (2, static_cast<int> (1.0 * rate), rate), rate, 24));
        ASSERT_TRUE (write (file ("takes/b.flac"), bursts (1, static_cast<int> (0.7 * rate), rate), rate, 16));
        ASSERT_TRUE (write (file ("takes/c.aiff"), impulse (1, static_cast<int> (0.5 * rate), 100, 0.5f), rate, 16));
        // The extension makes this a candidate, so it has to appear as a failed row, while
        // notes.txt below is passed over without a row.
        ASSERT_TRUE (file ("takes/bad.wav").replaceWithText ("not audio at all"));
        ASSERT_TRUE (file ("takes/notes.txt").replaceWithText ("not an audio file name: skipped"));
        // The tool does not create the output folder: the MissingFolder case further down expects
        // a refusal when it is absent.
        ASSERT_TRUE (file ("wet").createDirectory().wasOk());
    }
};

TEST_F (Batch, OneBadFileFailsAloneAndTheOthersAreWritten)
{
    makeTakes();
    // The folder is given instead of file names, so the tool does the choosing, and two workers
    // share four inputs, so the failure happens beside renders that must go on.
    const auto result = run ({ "render", "takes", "--out-dir", "wet", "--jobs", "2", "--set", "time=120" });
    // Exit code 1 means that some work failed although the command was valid. Usage errors, as in
    // BatchErrors below, give 2.
    EXPECT_EQ (result.exitCode, 1) << result.output;
    for (const char* text : { "FILE", "RESULT", "FAILED", "takes/bad.wav", "unsupported format", "3 of 4 rendered, 1 failed" })
        EXPECT_TRUE (result.output.contains (text)) << text << "\n" << result.output;

    juce::StringArray written;
    for (const auto& f : file ("wet").findChildFiles (juce::File::findFiles, false, "*"))
        written.add (f.getFileName());
    // Folder searches promise no order, so the names are sorted before being compared as one
    // string. The exact match also shows that nothing was left behind for bad.wav.
    written.sort (false);
    EXPECT_EQ (written.joinIntoString (" "), "a.wav b.flac c.aiff");

    for (const char* name : { "a.wav", "b.flac", "c.aiff" })
    {
        SCOPED_TRACE (name);
        AudioFile in, out;
        ASSERT_TRUE (read (file ("takes").getChildFile (name), in));
        ASSERT_TRUE (read (file ("wet").getChildFile (name), out));
        EXPECT_EQ (out.sampleRate, rate);
        EXPECT_EQ (out.bitsPerSample, in.bitsPerSample);
        // b.flac and c.aiff are mono, so this also checks that mono input comes out as stereo.
        EXPECT_EQ (out.audio.getNumChannels(), 2);
        // The output is longer than the input because the render goes on for the tail after the
        // input ends.
        EXPECT_GT (out.audio.getNumSamples(), in.audio.getNumSamples());
    }
}

// A file rendered in a batch, by any worker, is the file a single render gives.
TEST_F (Batch, EachFileIsWhatASingleRenderGives)
{
    makeTakes();
    // The good files are named one by one, which leaves bad.wav out and lets the batch end with 0.
    // With three workers, each file may be rendered by a different one.
    const auto batch = run ({ "render", "takes/a.wav", "takes/b.flac", "takes/c.aiff", "--out-dir", "wet", "--jobs", "3", "--set", "feedback=50%" });
    ASSERT_EQ (batch.exitCode, 0) << batch.output;
    EXPECT_TRUE (batch.output.contains ("3 of 3 rendered")) << batch.output;

    for (const char* name : { "a.wav", "b.flac", "c.aiff" })
    {
        SCOPED_TRACE (name);
        // The settings must be the same as in the batch above. The output goes next to the takes
        // folder under another name, so the batch's file in wet stays as it was for the
        // comparison.
        const auto single = run ({ "render", "takes/" + juce::String (name), "single-" + juce::String (name), "--set", "feedback=50%" });
        ASSERT_EQ (single.exitCode, 0) << single.output;
        AudioFile a, b;
        ASSERT_TRUE (read (file ("wet").getChildFile (name), a));
        ASSERT_TRUE (read (file ("single-" + juce::String (name)), b));
        // Fatal, because the loop below indexes both buffers with the length of the first.
        ASSERT_EQ (a.audio.getNumSamples(), b.audio.getNumSamples());
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.audio.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.audio.getSample (ch, i) - b.audio.getSample (ch, i)));
        // Exact equality is meant: state carried over from a worker's previous file, or shared
        // between workers, would show as a difference.
        EXPECT_EQ (worst, 0.0f);
    }
}

// One refused command line. The name becomes part of the test's name, so it has to be made of
// letters and digits.
struct BatchErrorCase
{
    const char* name;
    juce::StringArray args;
    const char* message;
};

class BatchErrors : public ToolTest, public ::testing::WithParamInterface<BatchErrorCase> {};

TEST_P (BatchErrors, AreRefusedBeforeAnythingIsWritten)
{
    const auto& c = GetParam();
    // All cases get the same folders and files, whether they use them or not, so a case differs
    // from the others just in its arguments and message.
    ASSERT_TRUE (file ("takes").createDirectory().wasOk());
    ASSERT_TRUE (file ("other").createDirectory().wasOk());
    ASSERT_TRUE (file ("empty").createDirectory().wasOk());
    ASSERT_TRUE (file ("wet").createDirectory().wasOk());
    ASSERT_TRUE (write (file ("takes/a.wav"), impulse (1, 4410, 10, 0.5f), rate, 16));
    // The same file name as in takes, which is what the CollidingNames case needs: both would be
    // written as wet/a.wav.
    ASSERT_TRUE (write (file ("other/a.wav"), impulse (1, 4410, 10, 0.5f), rate, 16));
    // Taken after the set-up, so that just what the tool does can change it. It covers the top
    // folder alone, which is why wet is checked separately at the end.
    const auto before = listing();
    const auto result = run (c.args);
    EXPECT_EQ (result.exitCode, 2) << result.output;
    EXPECT_TRUE (result.output.contains (c.message)) << result.output;
    EXPECT_EQ (listing().joinIntoString (" "), before.joinIntoString (" "));
    EXPECT_EQ (file ("wet").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

// The job counts 0 and 65 lie just outside the accepted range of 1 to 64.
INSTANTIATE_TEST_SUITE_P (Batch, BatchErrors, ::testing::Values (
    BatchErrorCase { "MissingFolder", { "render", "takes", "--out-dir", "nowhere" }, "does not exist" },
    BatchErrorCase { "NoJobs", { "render", "takes", "--out-dir", "wet", "--jobs", "0" }, "--jobs takes a whole number from 1 to 64" },
    BatchErrorCase { "TooManyJobs", { "render", "takes", "--out-dir", "wet", "--jobs", "65" }, "--jobs takes" },
    BatchErrorCase { "JobsWithoutBatch", { "render", "takes/a.wav", "x.wav", "--jobs", "2" }, "--jobs is for batch renders" },
    BatchErrorCase { "CollidingNames", { "render", "takes", "other", "--out-dir", "wet" }, "would collide" },
    BatchErrorCase { "PlotInBatch", { "render", "takes", "--out-dir", "wet", "--plot", "p.png" }, "not with --out-dir" },
    BatchErrorCase { "ManyFilesWithoutOutDir", { "render", "takes/a.wav", "other/a.wav", "x.wav" }, "--out-dir DIR" }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
