#pragma once

#include "AudioSource.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vovu::tool
{
// A FLAC file read through libFLAC itself, so that decoder errors, gaps and a
// wrong checksum are seen (the framework's reader turns them into silence).
// nullptr with a message when the file cannot be read, or when this build
// reads no FLAC.
std::unique_ptr<AudioInput> openFlacInput (const juce::File& file, juce::String& error);
} // namespace vovu::tool
