#pragma once

#include "hosting/HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vovu::tool
{
// The folders VST3 hosts search for this plug-in's presets, the user's own
// first (where the main command installs the factory bank).
juce::Array<juce::File> presetFolders();

// Loads a preset into a hosted instance the way a host does, from a
// .vstpreset file path, or by name from the preset folders: the whole preset
// file into a VST3, its component state (the plug-in's own state) into the
// other formats. shown receives the preset's name and file; false with error
// filled (the file is refused when it is not a preset, damaged, too large or
// for another plug-in).
bool applyPreset (vovu::hosting::HostedPlugin& instance, const juce::String& nameOrFile, juce::String& shown, juce::String& error);

} // namespace vovu::tool
