#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vovuhost
{
// The plug-in formats the host can load the product in. A format joins by an
// entry here, a row in PluginFormat.cpp and the framework format that loads
// it (PluginHost.cpp).
enum class PluginFormat
{
    vst3,
    lv2
};

// The format's name on the command line ("vst3", "lv2").
juce::String formatName (PluginFormat format);

// The format named on the command line, if this build hosts it.
std::optional<PluginFormat> parseFormat (const juce::String& name);

// The names parseFormat takes, joined by "|" for usage texts.
juce::String formatChoices();

// Where the product is installed in this format: the user's plug-in folder
// for it (~/.vst3, ~/.lv2; the system's VST3 folder on Windows).
juce::File installedBundle (PluginFormat format);
} // namespace vovuhost
