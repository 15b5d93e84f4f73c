#pragma once

#include <juce_dsp/juce_dsp.h>

#include <optional>

#include "DryPath.h"
#include "EngineParameters.h"
#include "FeedbackLoop.h"

// What a block leaves for the editor: the delay time it used and the echo level.
struct EngineReadouts
{
    float delayMs = 0.0f; // ms
    float level = 0.0f;   // echo level, 0..1
};

// The echo engine: orchestrates the dry path, the feedback loop and the final
// mix with its level meter. It knows nothing of hosts or editors; the
// processor feeds it parameter values once per block and stores what each
// block hands back.
class VovuEngine
{
public:
    static constexpr float meterAttackSeconds = 0.03f;
    static constexpr float meterReleaseSeconds = 0.35f;
    static constexpr double mixRampSeconds = 0.05;   // mix, output gain and wet makeup
    static constexpr float silentDecibels = -100.0f; // "output" at or below this is silence

    // Allocates everything for blocks of up to spec.maximumBlockSize samples
    // at spec.sampleRate with spec.numChannels outputs, and snaps every
    // smoother to `params`.
    void prepare (const juce::dsp::ProcessSpec& spec, const EngineParameters& params);

    // Silence: the echoes and the dry path's memory start afresh; the
    // settings stay as they are.
    void reset() noexcept;

    // Runs one block in place: on entry the buffer holds the input, on return
    // the output. Allocates nothing, locks nothing. Returns the read-outs, or
    // nothing for a block with no samples or channels (which changes nothing).
    std::optional<EngineReadouts> process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                                           const EngineParameters& params) noexcept;

    bool isPrepared() const noexcept { return prepared; }
    int latencySamples() const noexcept { return dryPath.latencySamples(); }

    // Read-outs for tests and tools.
    float glidedDelaySamples() const noexcept { return loop.glidedDelaySamples(); }
    float latencyCompensationSamples() const noexcept { return latencyCompensation; }
    float oversampledSampleRate() const noexcept { return oversampledRate; }

private:
    LoopSettings loopSettingsFor (const EngineParameters& params, int model, bool pingPong) const noexcept;
    void mixAndMeter (juce::AudioBuffer<float>& buffer, int channels, int n, float vovuPeak) noexcept;

    DryPath dryPath;
    FeedbackLoop loop;
    bool prepared = false;
    int lastModel = 0;
    float oversampledRate = 96000.0f;
    float latencyCompensation = 0.0f; // oversampled samples
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother, outputGainSmoother, makeupSmoother;
    float makeupAmount = -1.0f;       // warmth the makeup target was computed for
    float lawMix = -1.0f, dryGain = 1.0f, wetGain = 0.0f; // the mix law at lawMix
    float levelMeterState = 0.0f;
};
