#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostedPlugin.h"
#include "PluginFormat.h"

namespace vovu::hosting
{
// A plug-in loaded the way a DAW loads it: a VST3 or LV2 bundle through the
// framework's hosting of its format (VST3 unless told otherwise), or a .clap
// file through the project's own CLAP host (tools/clap). Create and use it on
// the message thread.
class PluginHost
{
public:
    explicit PluginHost (PluginFormat format = PluginFormat::vst3);
    ~PluginHost();

    PluginFormat format() const { return hostedFormat; }

    // Scans the bundle (a .vst3 or .lv2 folder); returns false and fills
    // error when it holds no plug-in of the format.
    bool scan (const juce::File& bundle, juce::String& error);

    const juce::PluginDescription& description() const { return descriptionFound; }

    // A new instance of the scanned plug-in, prepared for the given rate and
    // block size, or nullptr with error filled: the format's instance, as the
    // framework's hosting (or the CLAP host) makes it.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);

    // A new instance behind the host contract (HostedPlugin.h), the same in
    // every format; nullptr with error filled.
    std::unique_ptr<HostedPlugin> open (double sampleRate, int blockSize, juce::String& error);

private:
    PluginFormat hostedFormat;
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription descriptionFound;
};

// The three layouts an echo can be asked for and the ones it must refuse.
struct LayoutCase
{
    const char* text;
    juce::AudioChannelSet input, output;
};
juce::Array<LayoutCase> layoutCases();

// A readable report of the plug-in as the host sees it: identity, latency,
// tail, accepted layouts and the parameter table with each default's text.
juce::String describe (const juce::PluginDescription& description, juce::AudioPluginInstance& instance);
} // namespace vovu::hosting
