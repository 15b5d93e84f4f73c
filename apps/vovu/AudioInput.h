#pragma once

#include "AudioSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vovu::tool
{
// The audio formats the tool reads and writes: WAV, AIFF and FLAC.
juce::AudioFormatManager& audioFormats();

// Whether this build reads and writes FLAC.
bool hasFlac();

// Opens a file for reading, through the decoder its contents call for.
// Missing, unreadable, unsupported, empty, cut short or oversized files give
// nullptr and a message.
std::unique_ptr<AudioInput> openAudioInput (const juce::File& file, juce::String& error);
} // namespace vovu::tool
