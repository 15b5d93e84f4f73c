#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DryPath.h"
#include "EngineParameters.h"
#include "FeedbackLoop.h"
#include "Stage.h"

// What a block leaves for the editor: the delay time it used and the echo level.
struct EngineReadouts
{
    float delayMs = 0.0f; // ms
    float level = 0.0f;   // echo level, 0..1
};

// The echo engine: orchestrates the dry path, the feedback loop and the final
// mix with its level meter. It knows nothing of hosts or editors; the
// processor hands it the parameter values once per block, gives it the
// block's output channels (one or two) and stores the read-outs it leaves.
class VovuEngine
{
public:
    // Paths::reference runs the dry path, the loop and the mix through their
    // plain per-sample loops, which the faster ones must match bit for bit (Stage.h).
    explicit VovuEngine (Paths enginePaths = Paths::fast) noexcept : paths (enginePaths), dryPath (enginePaths), loop (enginePaths) {}

    static constexpr float meterAttackSeconds = 0.03f;
    static constexpr float meterReleaseSeconds = 0.35f;
    static constexpr double mixRampSeconds = 0.05;   // mix, output gain and wet makeup
    static constexpr float silentDecibels = -100.0f; // "output" at or below this is silence

    // Allocates everything for blocks of up to spec.maximumBlockSize samples
    // at spec.sampleRate (the host rate, Hz) with spec.numChannels outputs,
    // and snaps every smoother to `params`.
    void prepare (const juce::dsp::ProcessSpec& spec, const EngineParameters& params);

    // Silence: the echoes and the dry path's memory start afresh; the
    // settings stay as they are.
    void reset() noexcept;

    // The parameter values of the next block.
    void setParameters (const EngineParameters& params) noexcept { parameters = params; }

    // In place: on entry the block's first one or two channels hold the
    // input, on return the output. A block without samples or channels, or
    // one before prepare, changes nothing.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // What the last block that had samples left for the editor.
    EngineReadouts readouts() const noexcept { return lastReadouts; }

    bool isPrepared() const noexcept { return prepared; }
    int latencySamples() const noexcept { return dryPath.latencySamples(); } // host samples

    // Read-outs for tests and tools.
    float glidedDelaySamples() const noexcept { return loop.glidedDelaySamples(); }        // oversampled samples
    float latencyCompensationSamples() const noexcept { return latencyCompensation; }     // oversampled samples
    float oversampledSampleRate() const noexcept { return oversampledRate; }              // Hz

private:
    LoopSettings loopSettingsFor (const EngineParameters& params, int model, bool pingPong) const noexcept;
    void mixAndMeter (const juce::dsp::AudioBlock<float>& io, const juce::dsp::AudioBlock<const float>& dry, float vovuPeak) noexcept;

    Paths paths;
    DryPath dryPath;
    FeedbackLoop loop;
    juce::AudioBuffer<float> dryBuffer;   // the dry signal of the block, host samples
    EngineParameters parameters;
    EngineReadouts lastReadouts;
    bool prepared = false;
    float oversampledRate = 96000.0f;     // Hz
    float latencyCompensation = 0.0f;     // oversampled samples
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother, outputGainSmoother, makeupSmoother;
    float makeupAmount = -1.0f;       // warmth the makeup target was computed for
    float lawMix = -1.0f, dryGain = 1.0f, wetGain = 0.0f; // the mix law at lawMix
    float levelMeterState = 0.0f;
};
