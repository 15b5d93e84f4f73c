#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace vovutool
{
struct RenderOptions
{
    int blockSize = 512;
    std::optional<double> bpm;            // supplied through the play head when set
    std::optional<double> tailSeconds;    // fixed tail; empty: automatic
    bool bypass = false;
};

// The automatic tail ends once the output has stayed below this level for
// quietHoldSeconds (longer than the longest delay, so a gap between two
// repeats does not end it), or when the plug-in's own tail length is reached.
inline constexpr float autoTailThresholdDb = -90.0f;
inline constexpr double quietHoldSeconds = 2.5;

struct RenderResult
{
    juce::AudioBuffer<float> output;   // aligned with the input: output[i] belongs to input[i]
    int latencySamples = 0;
    int tailSamples = 0;               // output length minus input length
    double processingSeconds = 0.0;    // wall-clock time spent in the plug-in
};

// Runs input (one or two channels) through a hosted plug-in instance the way
// a DAW bounces a track: at the given rate, in blocks of the host's size,
// mono through the mono-to-stereo layout and stereo through stereo-to-stereo.
// The reported latency is compensated, so the result lines up with the input
// sample for sample. progress receives the fraction done now and then.
bool render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, double sampleRate,
             const RenderOptions& options, const std::function<void (double)>& progress,
             RenderResult& result, juce::String& error);
} // namespace vovutool
