#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vovu::hosting
{
// The plug-in formats the host can load the product in. A format joins by an
// entry here, a row in PluginFormat.cpp and the format that loads it
// (PluginHost.cpp): the framework's for VST3 and LV2, the project's own CLAP
// host for CLAP.
enum class PluginFormat
{
    vst3,
    lv2,
    clap
};

// The format's name on the command line ("vst3", "lv2", "clap").
juce::String formatName (PluginFormat format);

// The format named on the command line, if this build hosts it.
std::optional<PluginFormat> parseFormat (const juce::String& name);

// The names parseFormat takes, joined by "|" for usage texts.
juce::String formatChoices();

// Where the product is installed in this format: the user's plug-in folder
// for it (~/.vst3, ~/.lv2, ~/.clap; the system's folders on Windows).
juce::File installedBundle (PluginFormat format);
} // namespace vovu::hosting
