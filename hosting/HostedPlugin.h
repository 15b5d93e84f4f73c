#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "PluginFormat.h"

#include <memory>
#include <optional>
#include <vector>

// The contract every format's adapter keeps with the host, whichever format
// the plug-in is loaded in (VST3 and LV2 through the framework's hosting,
// CLAP through the project's CLAP host). A host that drives a HostedPlugin
// gets the same behaviour from all three:
//
//  - the transport: the play head set on it reaches the plug-in with every
//    block (tempo, time signature, playing state and position);
//  - parameters: one per entry of the parameter table, found by the table's
//    id ("time"), normalised as the plug-in normalises them, and shown and
//    read in the plug-in's own texts ("40%", "1/4", "350 ms"); then the
//    bypass, as a VST3 host lists it;
//  - layouts: mono input goes through the layout the format offers, the
//    plug-in's own mono-to-stereo or both inputs of a stereo-only format;
//  - latency is known once it is prepared (a format that reports it only
//    after a block has run one block of silence, then starts afresh);
//  - the tail is the format's, or the plug-in's own where the format has none;
//  - bypass: the plug-in's own where the format has one, else the host's,
//    passing the input delayed by the latency (the same samples);
//  - state: getStateInformation and setStateInformation carry the plug-in's
//    own state blob in every format, so a state saved in one restores in any
//    other, and a preset's component state restores everywhere;
//  - the factory bank as the format offers it (presets()).
//
// Create and use it on the message thread; processBlock on the audio thread.
namespace vovu::hosting
{
// The identifier a host of the format keeps for the plug-in's parameter of
// that id: the framework's VST3 parameter number, the LV2 parameter's URI,
// the CLAP parameter's id. These are frozen in hosts' sessions.
juce::String formatParameterId (PluginFormat format, const juce::String& id);

// One preset of the factory bank as the format lists it.
struct FormatPreset
{
    juce::String name, category;
    juce::String location, key;   // where the format finds it (a file, a program number, a CLAP location and key)
};

class HostedPlugin : public juce::AudioPluginInstance
{
public:
    HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> formatInstance, PluginFormat format);
    ~HostedPlugin() override;

    PluginFormat format() const { return hostedFormat; }

    // The instance the format's hosting made, for what is particular to it.
    juce::AudioPluginInstance& formatInstance() { return *inner; }

    // The factory bank as the format lists it: the preset files in the VST3
    // preset folders, the LV2's presets, the CLAP's preset-discovery
    // factory. vst3Folders are where VST3 presets are looked for.
    std::vector<FormatPreset> presets (const juce::Array<juce::File>& vst3Folders);
    // Loads one of them the way the format loads a preset; false with error.
    bool loadPreset (const FormatPreset& preset, juce::String& error);

    // The plug-in's own state blob; false with error when the format gave none.
    bool pluginState (juce::MemoryBlock& blob, juce::String& error);
    // Restores the plug-in's own state blob; false with error when the format refused it.
    bool restorePluginState (const void* data, size_t size, juce::String& error);

    // Whether the host passes the input by itself when bypassed (the format
    // has no bypass of its own).
    bool bypassedByHost() const { return hostsBypass; }

    // ------------------------------------------------ AudioPluginInstance --
    void fillInPluginDescription (juce::PluginDescription& description) const override;
    void getExtensions (juce::ExtensionsVisitor& visitor) const override;
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;
    void reset() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    void setPlayHead (juce::AudioPlayHead* playHead) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    // The plug-in's own state blob, as pluginState() and restorePluginState().
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;

private:
    class Parameter;
    class HostBypass;

    void chooseFormatLayout();
    void runHostBypass (juce::AudioBuffer<float>& buffer);
    void runLv2Block();

    std::unique_ptr<juce::AudioPluginInstance> inner;
    const PluginFormat hostedFormat;
    HostBypass* bypassParameter = nullptr;   // owned by the parameter list
    bool hostsBypass = false;
    bool monoToBothInputs = false;   // the format's layout is stereo in; a mono input feeds both
    juce::AudioBuffer<float> dryRing;
    int dryPosition = 0;
    juce::AudioPlayHead* hostPlayHead = nullptr;
    bool prepared = false;
    double preparedRate = 48000.0;   // Hz: the last prepared rate, or a common one before the first
    int preparedBlock = 512;         // frames
};
} // namespace vovu::hosting
