// processBlock cost across sample rates, block sizes, layouts and settings.
// The "rtf" counter is the real-time factor: seconds of audio processed per
// second of CPU time.
#include <benchmark/benchmark.h>

#include "plugin/PluginProcessor.h"

namespace
{
// Takes the value in the parameter's own units and converts it to the 0 to 1 scale that
// setValueNotifyingHost expects. The id must exist, since the pointer is used unchecked.
void setParameter (OspraneVovuProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Arguments: sample rate, block size, stereo input (0 mono, 1 stereo), heavy settings (0/1).
void processBlock (benchmark::State& state)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));
    const bool stereoIn = state.range (2) != 0;
    const bool heavy = state.range (3) != 0;

    // Declared before the processor so that it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI juce;
    OspraneVovuProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (stereoIn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be in place before prepareToPlay; the output is stereo even for mono
    // input.
    processor.setBusesLayout (layout);

    if (heavy)
    {
        setParameter (processor, "character", 0.0f); // Tube
        setParameter (processor, "warmth", 1.0f);
        setParameter (processor, "drive", 1.0f);
        setParameter (processor, "pingpong", 1.0f);
        setParameter (processor, "feedback", 0.9f);
    }
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // A fixed seed gives each run the same noise, between -0.25 and 0.25, so timings stay
    // comparable.
    juce::Random random (42);
    std::vector<float> noise (static_cast<size_t> (blockSize));
    for (auto& v : noise)
        v = 0.5f * (random.nextFloat() - 0.5f);

    for (auto _ : state)
    {
        // processBlock works in place, so without a refill each pass would process the previous
        // output. The copying is part of the measured time.
        buffer.copyFrom (0, 0, noise.data(), blockSize);
        buffer.copyFrom (1, 0, noise.data(), blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (1)[blockSize - 1]);
    }

    // kIsRate divides by the CPU time: 1000 blocks of 512 at 48000 Hz are about 10.7 s of audio,
    // so 0.1 s of CPU gives an rtf near 107.
    state.counters["rtf"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / sampleRate,
                                                benchmark::Counter::kIsRate);
    state.SetLabel (std::string (stereoIn ? "stereo" : "mono->stereo") + (heavy ? ", heavy" : ", default"));
}

// The lists follow the order of the state.range indices and multiply to 3 * 2 * 2 * 2 = 24 runs.
BENCHMARK (processBlock)
    ->ArgNames ({ "rate", "block", "stereo", "heavy" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
