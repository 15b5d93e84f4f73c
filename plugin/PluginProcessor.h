#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "Parameters.h"
#include "engine/BypassFader.h"
#include "engine/VovuEngine.h"

// The plug-in's audio processor: parameters, host contract and saved state.
// The sound itself is made by the engine stages it owns.
class OspraneVovuProcessor : public juce::AudioProcessor
{
public:
    OspraneVovuProcessor();
    ~OspraneVovuProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // The buses an instance starts with. VST3 hosts renegotiate the layout,
    // so their default stays mono in, stereo out; the formats whose hosts
    // take the ports they are offered (LV2, CLAP, the standalone app) start
    // with stereo in so that a stereo source keeps its image. The framework
    // has no wrapper type for CLAP: the CLAP wrapper marks the instances it
    // builds, which builtForClap says.
    static BusesProperties busesFor (WrapperType wrapper, bool builtForClap = false);

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Sets every parameter to the factory preset of that name (the ones it
    // leaves out to their defaults), each read by the parameter-text rule;
    // false with error, nothing changed, for a name the bank does not hold.
    bool loadFactoryPreset (const juce::String& name, juce::String& error);

    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float> vovuLevel { 0.0f };      // echo level, 0..1
    std::atomic<float> currentDelayMs { 375.0f }; // delay time of the last block, ms

    // The engine core for one sub-block of at most the prepared size.
    void processVovuBlock (juce::AudioBuffer<float>& buffer);

private:
    EngineParameters readParameters() const;
    void runThroughFader (juce::AudioBuffer<float>& buffer, float target);

    BypassFader bypassFader;
    VovuEngine engine;

    // The raw value of every parameter, in host order (the parameter table's).
    std::array<std::atomic<float>*, numParameters> rawValues {};
    // The index is a template argument, so the search by name runs while compiling.
    template <int index>
    float raw() const noexcept { return rawValues[static_cast<size_t> (index)]->load(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OspraneVovuProcessor)
};
