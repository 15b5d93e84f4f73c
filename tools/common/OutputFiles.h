#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vovutool
{
// Writes an image as PNG through a temporary file beside file, so an existing
// file is replaced whole or not at all.
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);

// Checks that a file can be created at file's place: its folder exists and is
// writable, and file is not a folder.
bool checkWritable (const juce::File& file, juce::String& error);
} // namespace vovutool
