// processBlock cost across sample rates, block sizes, layouts and settings.
// The "rtf" counter is the real-time factor: seconds of audio processed per
// second of CPU time.
#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// Takes the value in the parameter's own units and converts it to the 0 to 1 scale that
// setValueNotifyingHost expects. The id must exist, since the pointer is used unchecked.
void setParameter (OspraneVovuProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// The heavy setting: Tube at full warmth, full Dry Drive, ping-pong, feedback 0.9.
void setHeavy (OspraneVovuProcessor& processor)
{
    setParameter (processor, "character", 0.0f); // Tube
    setParameter (processor, "warmth", 1.0f);
    setParameter (processor, "drive", 1.0f);
    setParameter (processor, "pingpong", 1.0f);
    setParameter (processor, "feedback", 0.9f);
}

void prepareProcessor (OspraneVovuProcessor& processor, double sampleRate, int blockSize, bool stereoIn, bool heavy)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (stereoIn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    if (heavy)
        setHeavy (processor);
    processor.prepareToPlay (sampleRate, blockSize);
}

// One block of white noise, peak 0.25 (-12 dBFS), the same for every run.
std::vector<float> noiseBlock (int blockSize)
{
    juce::Random random (42);
    std::vector<float> noise (static_cast<size_t> (blockSize));
    for (auto& v : noise)
        v = 0.5f * (random.nextFloat() - 0.5f);
    return noise;
}

// Arguments: sample rate, block size, stereo input (0 mono, 1 stereo), heavy settings (0/1).
void processBlock (benchmark::State& state)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));
    const bool stereoIn = state.range (2) != 0;
    const bool heavy = state.range (3) != 0;

    juce::ScopedJuceInitialiser_GUI juce;
    OspraneVovuProcessor processor;
    prepareProcessor (processor, sampleRate, blockSize, stereoIn, heavy);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto noise = noiseBlock (blockSize);

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, noise.data(), blockSize);
        buffer.copyFrom (1, 0, noise.data(), blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (1)[blockSize - 1]);
    }

    state.counters["rtf"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / sampleRate,
                                                benchmark::Counter::kIsRate);
    state.SetLabel (std::string (stereoIn ? "stereo" : "mono->stereo") + (heavy ? ", heavy" : ", default"));
}

// Several instances processed one after the other for every block, as a host
// runs the tracks of a project: each with its own state and its own stereo
// buffer, 512-sample blocks. Arguments: sample rate, instances, heavy (0/1).
// "rtf" is the real-time factor of the whole set, "rtf_per_instance" that
// factor times the number of instances (the real-time factor one instance
// would have at the set's average cost per instance).
void processInstances (benchmark::State& state)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int instances = static_cast<int> (state.range (1));
    const bool heavy = state.range (2) != 0;
    constexpr int blockSize = 512;

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<OspraneVovuProcessor>> processors;
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int n = 0; n < instances; ++n)
    {
        processors.push_back (std::make_unique<OspraneVovuProcessor>());
        prepareProcessor (*processors.back(), sampleRate, blockSize, true, heavy);
        buffers.emplace_back (2, blockSize);
    }
    juce::MidiBuffer midi;
    const auto noise = noiseBlock (blockSize);

    for (auto _ : state)
    {
        for (int n = 0; n < instances; ++n)
        {
            auto& buffer = buffers[static_cast<size_t> (n)];
            buffer.copyFrom (0, 0, noise.data(), blockSize);
            buffer.copyFrom (1, 0, noise.data(), blockSize);
            processors[static_cast<size_t> (n)]->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (1)[blockSize - 1]);
        }
    }

    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["rtf_per_instance"] = benchmark::Counter (audioSeconds * instances, benchmark::Counter::kIsRate);
    state.SetLabel (std::to_string (instances) + (instances == 1 ? " instance" : " instances") + (heavy ? ", heavy" : ", default"));
}

BENCHMARK (processInstances)
    ->ArgNames ({ "rate", "instances", "heavy" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 1, 8, 32 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

// The lists follow the order of the state.range indices and multiply to 3 * 2 * 2 * 2 = 24 runs.
BENCHMARK (processBlock)
    ->ArgNames ({ "rate", "block", "stereo", "heavy" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
