// The vovu command as a user runs it, for what only the whole tool shows:
// its peak memory on long inputs (the audio streams through, so it stays
// flat), and the speed-up of a batch on more than one core.
//   vovu_tool_bench --benchmark_filter=PeakMemory   (writes about 700 MB of audio to the temp folder)
//   vovu_tool_bench --benchmark_filter=Batch
#include <benchmark/benchmark.h>

#include "tests/support/ChildProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr int toolTimeoutMs = 30 * 60 * 1000;

juce::File workFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vovu-tool-bench");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// Noise bursts and silence, written in pieces; 16-bit stereo.
void writeInput (const juce::File& file, double rate, double seconds)
{
    if (file.existsAsFile())
        return;
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    stream.release();
    const int piece = static_cast<int> (rate);
    juce::AudioBuffer<float> audio (2, piece);
    juce::Random random (3);
    for (juce::int64 done = 0; done < static_cast<juce::int64> (seconds * rate); done += piece)
    {
        audio.clear();
        for (int i = 0; i < piece / 5; ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        writer->writeFromAudioSampleBuffer (audio, 0, piece);
    }
}

struct Outcome
{
    int status = -1;
    double seconds = 0.0;
    juce::int64 maxRssBytes = 0;
};

Outcome runTool (const juce::StringArray& args)
{
    juce::StringArray command { VOVU_TOOL };
    command.addArray (args);
    command.addArray ({ "--bundle", VOVU_BUILT_BUNDLE });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    ChildUnderTest child (command, workFolder(), workFolder().getChildFile ("vovu.log"));
    const auto finished = child.wait (toolTimeoutMs);
    return { finished.exitCode, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, finished.maxRssBytes };
}

// Argument: minutes of 192 kHz stereo input. Counter max_rss_MB: the tool's
// peak resident memory for the whole render (including the plug-in).
void PeakMemory (benchmark::State& state)
{
    const auto minutes = static_cast<double> (state.range (0));
    const auto input = workFolder().getChildFile ("in-" + juce::String (state.range (0)) + "min-192k.wav");
    writeInput (input, 192000.0, minutes * 60.0);
    Outcome outcome;
    for (auto _ : state)
    {
        outcome = runTool ({ "render", input.getFileName(), "out.wav", "--tail", "auto" });
        state.SetIterationTime (outcome.seconds);
    }
    if (outcome.status != 0)
        state.SkipWithError ("vovu render failed");
    state.counters["max_rss_MB"] = static_cast<double> (outcome.maxRssBytes) / (1024.0 * 1024.0);
    state.counters["audio_minutes"] = minutes;
    workFolder().getChildFile ("out.wav").deleteFile();
}
BENCHMARK (PeakMemory)->Arg (1)->Arg (15)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

// Argument: --jobs. Four 30 s files at 48 kHz; counter speedup: the time of
// one job divided by this one's.
void Batch (benchmark::State& state)
{
    static double oneJobSeconds = 0.0;
    const auto folder = workFolder().getChildFile ("batch-in");
    folder.createDirectory();
    for (int i = 0; i < 4; ++i)
        writeInput (folder.getChildFile ("take" + juce::String (i) + ".wav"), 48000.0, 30.0);
    const auto outDir = workFolder().getChildFile ("batch-out");
    Outcome outcome;
    for (auto _ : state)
    {
        outDir.deleteRecursively();
        outDir.createDirectory();
        outcome = runTool ({ "render", "batch-in", "--out-dir", "batch-out", "--jobs", juce::String (state.range (0)) });
        state.SetIterationTime (outcome.seconds);
    }
    if (outcome.status != 0)
        state.SkipWithError ("vovu render failed");
    if (state.range (0) == 1)
        oneJobSeconds = outcome.seconds;
    state.counters["seconds"] = outcome.seconds;
    if (oneJobSeconds > 0.0)
        state.counters["speedup"] = oneJobSeconds / outcome.seconds;
}
BENCHMARK (Batch)->Arg (1)->Arg (2)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
} // namespace

int main (int argc, char** argv)
{
    ::benchmark::Initialize (&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    workFolder().getChildFile ("batch-out").deleteRecursively();
    return 0;
}
