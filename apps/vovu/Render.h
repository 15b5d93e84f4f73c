#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace vovu::tool
{
struct RenderOptions
{
    int blockSize = 512;
    std::optional<double> bpm;            // supplied through the play head when set
    std::optional<double> tailSeconds;    // fixed tail; empty: automatic
    bool bypass = false;

    // Runs a step that the framework's VST3 hosting wants on the message
    // thread (it takes the message-manager lock to prepare an instance).
    // Empty: the render already runs on the message thread.
    std::function<void (const std::function<void()>&)> onMessageThread;

    // Asked between blocks; true stops the render with an error.
    std::function<bool()> shouldStop;
};

// The automatic tail ends once the output has stayed below this level for
// longer than an echo can take to come (at least quietHoldSeconds, and the
// echo spacing at the plug-in's settings plus echoMarginSeconds), or when the
// plug-in's own tail length is reached. With feedback at or above unity an
// echo may always still come, so the tail then runs to that cap. Reaching the
// cap while the output is still above stillLoudDb is reported.
inline constexpr float autoTailThresholdDb = -90.0f;
inline constexpr double quietHoldSeconds = 2.5;
inline constexpr double echoMarginSeconds = 0.5;   // well beyond the few ms the wobble stretches an echo
inline constexpr float stillLoudDb = -60.0f;

// How the automatic tail may end at the settings a plug-in has now.
struct TailRule
{
    bool settingsKnown = false;        // the plug-in's echo settings could be read
    double echoSpacingSeconds = 0.0;   // time between echoes at those settings
    double quietHoldSeconds = 0.0;     // quiet stretch that ends the tail
    bool echoesNeverEnd = false;       // feedback at or above unity: only the cap ends it
    float feedback = 0.0f;             // as a fraction (1.0 = 100 %)
};
TailRule tailRuleFor (juce::AudioProcessor& instance, std::optional<double> bpm);

// Fills the first count frames of block (one channel per input channel)
// with the next input; false with error filled stops the render.
using InputPull = std::function<bool (juce::AudioBuffer<float>& block, int count, juce::String& error)>;

// Takes the next count frames of output (aligned with the input: the n-th
// frame passed belongs to input frame n); it may change them.
using OutputPush = std::function<bool (juce::AudioBuffer<float>& block, int count, juce::String& error)>;

struct RenderResult
{
    juce::int64 outputSamples = 0;     // frames passed to the output
    juce::int64 tailSamples = 0;       // output length minus input length
    int latencySamples = 0;
    double processingSeconds = 0.0;    // wall-clock time spent in the plug-in
    bool autoTail = false;
    double tailCapSeconds = 0.0;       // the longest tail the render allowed
    bool tailHitCap = false;           // the automatic tail ran into the cap
    float finalPeakDb = -150.0f;       // output peak over the last quietHoldSeconds
    TailRule tailRule;                 // how the automatic tail could end
};

// Runs inputLength frames of inputChannels (one or two) through a hosted
// plug-in instance the way a DAW bounces a track: at the given rate, in
// blocks of the host's size, mono through the mono-to-stereo layout and
// stereo through stereo-to-stereo. The reported latency is compensated, so
// the output lines up with the input sample for sample. Input and output
// stream through in blocks: memory does not grow with the length (the
// automatic tail holds back at most quietHoldSeconds of output).
// progress receives the fraction done now and then.
bool render (juce::AudioPluginInstance& instance, int inputChannels, juce::int64 inputLength, double sampleRate,
             const RenderOptions& options, const InputPull& pull, const OutputPush& push,
             const std::function<void (double)>& progress, RenderResult& result, juce::String& error);
} // namespace vovu::tool
