#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

#include "CharacterSaturator.h"
#include "DelayGlide.h"
#include "DryPath.h"
#include "SlowSmoother.h"
#include "VovuLine.h"
#include "WobbleLfo.h"

// Raw parameter values for one block, in the parameters' own units.
struct EngineParameters
{
    float timeMs = 375.0f;
    bool sync = false;
    int division = 6;
    float feedback = 0.4f;
    float mix = 0.3f;
    float warmth = 0.3f;
    int character = 0;
    float toneHz = 6500.0f;
    float lowCutHz = 100.0f;
    float wobble = 0.15f;
    bool pingPong = false;
    float outputDb = 0.0f;
    float drive = 0.0f;
    double bpm = 120.0; // host tempo, or 120 when the host gives none
};

// The echo engine: the 2x oversampled echo loop, the dry path and the final
// mix. It knows nothing of hosts or editors; the processor feeds it parameter
// values once per block and reads back what it publishes.
class VovuEngine
{
public:
    // Allocates everything for blocks of up to maximumBlockSize samples with
    // numOutputChannels outputs, and snaps every smoother to `params`.
    void prepare (double sampleRate, int maximumBlockSize, int numOutputChannels, const EngineParameters& params);

    // Runs one block in place: on entry the buffer holds the input, on return
    // the output. Allocates nothing, locks nothing.
    void process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels, const EngineParameters& params) noexcept;

    bool isPrepared() const noexcept { return wetOversampler != nullptr; }
    int latencySamples() const noexcept { return dryPath.latencySamples(); }

    std::atomic<float>* publishedDelayMs = nullptr; // written once per non-empty block
    std::atomic<float>* publishedLevel = nullptr;   // written once per non-empty block

    // Read-outs for tests and tools.
    float glidedDelaySamples() const noexcept { return delayGlide.current(); }
    float latencyCompensationSamples() const noexcept { return latencyCompensation; }
    float oversampledSampleRate() const noexcept { return oversampledRate; }

private:
    float computeDelayMs (const EngineParameters& params) const noexcept;
    void changeCharacter (int model) noexcept;
    void setFilterCutoffs() noexcept;
    void updateSlowSmoothers (int model) noexcept;
    float runEchoLoop (juce::AudioBuffer<float>& buffer, int channels, int n, int model, bool pingPongWanted, float bbdBoostTarget) noexcept;
    void resetLoop() noexcept;
    void mixAndMeter (juce::AudioBuffer<float>& buffer, int channels, int n, float vovuPeak) noexcept;
    float limitCutoff (float hertz) const noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> wetOversampler;
    DryPath dryPath;
    std::array<VovuLine, 2> vovuLines;
    std::array<CharacterSaturator, 2> wetCharacter, wetCharacterPrevious;
    int lastCharacter = 0;
    float wetCrossfade = 0.0f;
    float crossfadeStep = 0.0f;
    float pingPongAmount = 0.0f;
    float bbdWobbleBoost = 0.0f;
    std::array<WobbleLfo, 2> wobbleLfos;
    juce::dsp::StateVariableTPTFilter<float> toneFilter, lowCutFilter;
    SlowSmoother warmthSmoother, toneSmoother, lowCutSmoother, toneCeilingSmoother;
    int slowUpdateCounter = 0;
    DelayGlide delayGlide;
    float oversampledRate = 96000.0f;
    float latencyCompensation = 0.0f;
    bool firstBlock = true;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackSmoother, mixSmoother, outputGainSmoother,
                                                                   wobbleSmoother, makeupSmoother;
    float levelMeterState = 0.0f;
};
