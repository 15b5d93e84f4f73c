#pragma once

#include "hosting/PresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vovu::hosting
{
// Presets of a hosted VST3 plug-in, through the framework's VST3 client
// extension: the same preset bytes a DAW writes and reads. Use on the
// message thread.

// The hosted instance's current state as a preset file (class ID, component
// and controller state), as the framework writes it.
bool currentPreset (juce::AudioPluginInstance& instance, vst3preset::PresetFile& preset, juce::String& error);

// The current state as the bytes of a preset file carrying an Info chunk with
// the given name and category and the plug-in's name and category.
bool savePreset (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& category,
                 juce::MemoryBlock& bytes, juce::String& error);

// Loads a checked preset file into the instance the way a host does; refuses
// a preset made for another plug-in.
bool loadPreset (juce::AudioPluginInstance& instance, const vst3preset::PresetFile& preset, juce::String& error);
} // namespace vovu::hosting
