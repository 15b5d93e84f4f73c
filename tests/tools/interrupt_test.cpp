// Ctrl-C or SIGTERM in the middle of a render leaves nothing behind: no
// temporary file, and an existing OUT as it was.

#include "tests/support/ChildProcess.h"
#include "ToolRig.h"

#include <csignal>

namespace
{
constexpr double rate = 48000.0;

struct InterruptCase
{
    const char* name;
    int signal;
    int exitCode;
    bool batch;
};

class Interrupts : public ToolTest, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P (Interrupts, LeaveNoFilesBehind)
{
    const auto& c = GetParam();
    // Long enough, in small blocks, that the render is still running when the signal comes.
    const auto audio = bursts (2, static_cast<int> (60.0 * rate), rate);
    ASSERT_TRUE (write (file ("long.wav"), audio, rate, 16));
    ASSERT_TRUE (file ("out.wav").replaceWithText ("the previous render"));
    juce::StringArray args { "render", "long.wav", "out.wav", "--block", "16", "--plot", "plot.png" };
    if (c.batch)
    {
        ASSERT_TRUE (file ("wet").createDirectory().wasOk());
        ASSERT_TRUE (file ("long.wav").copyFileTo (file ("second.wav")));
        args = { "render", "long.wav", "second.wav", "--out-dir", "wet", "--jobs", "2", "--block", "16" };
    }
    const auto before = listing();

    ChildUnderTest child (commandFor (args), folder, folder.getSiblingFile (folder.getFileName() + ".log"));
    ASSERT_TRUE (child.started());

    // Signal once the render has created its temporary files (audio and
    // plot, or one for each file of the batch).
    auto temporaries = [this]
    {
        int n = 0;
        for (const auto& dir : { folder, file ("wet") })
            if (dir.isDirectory())
                n += static_cast<int> (dir.findChildFiles (juce::File::findFiles, false, ".vovu-*").size());
        return n;
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (temporaries() < 2 && child.isRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    juce::Thread::sleep (200);
    ASSERT_TRUE (child.isRunning()) << "the render ended before it could be interrupted";
    child.sendSignal (c.signal);

    const auto finished = child.wait (60000);
    const auto log = folder.getSiblingFile (folder.getFileName() + ".log");
    const auto output = log.loadFileAsString();
    log.deleteFile();
    EXPECT_FALSE (finished.timedOut);
    EXPECT_EQ (finished.exitCode, c.exitCode) << output;
    EXPECT_EQ (temporaries(), 0);
    EXPECT_EQ (listing().joinIntoString (" "), before.joinIntoString (" "));
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "the previous render");
    if (c.batch)
    {
        EXPECT_EQ (file ("wet").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
        // The table says what was finished and what was not.
        EXPECT_TRUE (output.contains ("NOT RENDERED")) << output;
        EXPECT_TRUE (output.contains ("0 of 2 rendered, 2 not rendered (interrupted by " + juce::String (c.signal == SIGINT ? "Ctrl-C" : "SIGTERM")))
            << output;
    }
}

INSTANTIATE_TEST_SUITE_P (Signals, Interrupts, ::testing::Values (
    InterruptCase { "CtrlC", SIGINT, 130, false },
    InterruptCase { "Terminate", SIGTERM, 143, false },
    InterruptCase { "TerminateABatch", SIGTERM, 143, true },
    InterruptCase { "CtrlCInABatch", SIGINT, 130, true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
