/*
 * Starts the command-line tool as a child process inside a per-test temporary folder and turns
 * what it prints into an exit code and a text. The tests' relative file names work because the
 * child inherits that folder as its working directory. Audio files are written and read through
 * one shared format manager, and the two signal generators give repeatable input. SetUp() must
 * have made the folder before run(), file() or listing() is used, and TearDown() deletes it with
 * all it holds.
 */
#include "ToolRig.h"

#include <cmath>

namespace
{
// Two minutes for one run of the tool, counted from just after the child has started.
constexpr int runTimeoutMs = 120000;
// The shell prints this after the tool has ended, and run() searches for its last occurrence, so
// the same text earlier in the tool's output would not be taken for the status.
constexpr const char* statusMarker = "[vovu exit status] ";

// The manager is built on the first call and then shared, so the formats are registered once per
// process.
juce::AudioFormatManager& formats()
{
    static const auto manager = []
    {
        auto m = std::make_unique<juce::AudioFormatManager>();
        m->registerBasicFormats();
        return m;
    }();
    return *manager;
}
} // namespace

void ToolTest::SetUp()
{
    // The random 64-bit suffix keeps tests that run at the same time out of each other's folders.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("vovu-tool-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // its folder.
    ASSERT_TRUE (folder.createDirectory().wasOk());
}

void ToolTest::TearDown()
{
    folder.deleteRecursively();
}

juce::File ToolTest::builtBundle()
{
    // The environment variable, when not empty, wins over the path compiled in, so the same test
    // program can be pointed at another bundle.
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("VOVU_TEST_BUNDLE", {});
    return juce::File (overridden.isNotEmpty() ? overridden : juce::String (VOVU_BUILT_BUNDLE));
}

juce::StringArray ToolTest::commandFor (juce::StringArray args, bool withBundle)
{
    if (withBundle)
        args.addArray (juce::StringArray { "--bundle", builtBundle().getFullPathName() });
    // The tool must come first: run() passes this list after the shell script, where the first
    // entry becomes $0 and the rest become $@.
    args.insert (0, VOVU_TOOL);
    return args;
}

ToolRun ToolTest::run (juce::StringArray args, bool withBundle, const juce::String& shellPrefix)
{
    args = commandFor (args, withBundle);
    // Through a shell that reports the status, so that a crash (which the
    // framework's ChildProcess reports as exit code 0) shows as 128 + signal.
    juce::StringArray command { "/bin/sh", "-c", shellPrefix + "\"$0\" \"$@\"; echo \"" + juce::String (statusMarker) + "$?\"" };
    command.addArray (args);

    ToolRun result;
    // The working directory belongs to the whole process. It is changed just for the start and put
    // back before the result is looked at, so a failed start restores it too.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    juce::ChildProcess child;
    const bool started = child.start (command);
    previous.setAsCurrentWorkingDirectory();
    // The exit code stays -1 here, as it does after a timeout or when no status line is found,
    // which no real exit status equals.
    if (! started)
        return result;

    // The framework's isRunning() reaps the child and keeps its exit code
    // only the first time it sees it finished, so it is asked until then only.
    const auto deadline = juce::Time::getMillisecondCounter() + runTimeoutMs;
    char chunk[4096];
    bool finished = false;
    while (! finished && juce::Time::getMillisecondCounter() < deadline)
    {
        const int n = child.readProcessOutput (chunk, sizeof (chunk));
        if (n > 0)
            result.output += juce::String::fromUTF8 (chunk, n);
        else if (! child.isRunning())
            finished = true;
        else
            juce::Thread::sleep (5);
    }
    if (! finished)
    {
        child.kill();
        result.output += "\n[timed out]";
        return result;
    }
    // Whatever was written just before the end.
    for (int n; (n = child.readProcessOutput (chunk, sizeof (chunk))) > 0;)
        result.output += juce::String::fromUTF8 (chunk, n);
    // With "ok\n[vovu exit status] 139\n" the code below yields exit code 139, which is 128 +
    // signal 11, and leaves "ok\n" as the output.
    const int marker = result.output.lastIndexOf (statusMarker);
    if (marker < 0)
        return result;
    result.exitCode = result.output.substring (marker + juce::String (statusMarker).length()).trim().getIntValue();
    result.output = result.output.substring (0, marker);
    return result;
}

bool ToolTest::write (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    auto* format = formats().findFormatForFileExtension (target.getFileExtension());
    if (format == nullptr)
        return false;
    // An output stream on an existing file starts at its end, so an old file has to go first or
    // the new audio would be appended to it.
    target.deleteFile();
    auto stream = target.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it exists. Releasing it earlier would leak it when no writer
    // could be made, and not releasing it would delete it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool ToolTest::read (const juce::File& source, AudioFile& result)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (source));
    if (reader == nullptr)
        return false;
    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    result.formatName = reader->getFormatName();
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    result.isFloat = reader->usesFloatingPointData;
    return true;
}

juce::StringArray ToolTest::listing() const
{
    // Names directly in the folder, without descending into subfolders. The two searches overlap,
    // so the second adds just what the first left out.
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add (f.getFileName());
    // Hidden temporary files count too.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.addIfNotAlreadyThere (f.getFileName());
    names.sort (false);
    return names;
}

juce::AudioBuffer<float> impulse (int channels, int length, int at, float amplitude)
{
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();
    for (int ch = 0; ch < channels; ++ch)
        audio.setSample (ch, at, amplitude);
    return audio;
}

juce::AudioBuffer<float> bursts (int channels, int length, double sampleRate)
{
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();
    juce::Random random (1234);
    // At 48000 Hz a burst is 4800 samples and a new one starts each 19200. A burst that would
    // reach the end of the buffer is left out, so 24000 samples hold one burst, not two.
    const int burst = static_cast<int> (0.1 * sampleRate);
    const int period = static_cast<int> (0.4 * sampleRate);
    for (int start = 0; start + burst < length; start += period)
        for (int i = 0; i < burst; ++i)
        {
            // Decays from 1 to e^-6, about 0.0025, across the burst. Each channel then draws its
            // own random value, so the channels differ.
            const float envelope = std::exp (-6.0f * static_cast<float> (i) / static_cast<float> (burst));
            for (int ch = 0; ch < channels; ++ch)
                audio.setSample (ch, start + i, 0.4f * envelope * (random.nextFloat() * 2.0f - 1.0f));
        }
    return audio;
}

int peakIndex (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    // The first of equal peaks wins, and an empty range returns from. A to beyond the buffer is
    // cut to its length.
    int best = from;
    for (int i = from; i < juce::jmin (to, audio.getNumSamples()); ++i)
        if (std::abs (audio.getSample (channel, i)) > std::abs (audio.getSample (channel, best)))
            best = i;
    return best;
}
