#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// CLAP plug-ins for the framework's plug-in hosting, which has no CLAP of its
// own: a plug-in format that scans .clap files and makes instances through
// the project's CLAP host (ClapHost.h), each shown to the framework as an
// AudioPluginInstance. Code written for hosted VST3 instances (vovu info and
// render) runs on them unchanged.
namespace vovu::hosting::clap
{
// A preset of the CLAP's own bank, as its preset-discovery factory lists it.
struct DiscoveredPreset
{
    juce::String name, category;
    juce::String location, key;   // location empty: the preset is inside the plug-in
};

// The presets the instance's module lists through its preset-discovery
// factory for this plug-in (none for an instance that is no CLAP).
std::vector<DiscoveredPreset> discoveredPresets (juce::AudioPluginInstance& instance);

// Loads one of them through the plug-in's preset-load extension, and reads
// the parameter values back; false with error.
bool loadDiscoveredPreset (juce::AudioPluginInstance& instance, const DiscoveredPreset& preset, juce::String& error);

class ClapPluginFormat : public juce::AudioPluginFormat
{
public:
    static constexpr const char* formatName = "CLAP";

    juce::String getName() const override { return formatName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& fileOrIdentifier) override;
    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;
    juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override;
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription& description) override;
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return false; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& directories, bool recursive, bool allowAsync) override;
    juce::FileSearchPath getDefaultLocationsToSearch() override;
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    void createPluginInstance (const juce::PluginDescription& description, double initialSampleRate, int initialBufferSize,
                               PluginCreationCallback callback) override;
};
} // namespace vovu::hosting::clap
