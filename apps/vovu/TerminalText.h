#pragma once

#include <juce_core/juce_core.h>

// Text for a terminal, from names the tool did not choose (file names):
// control characters shown as escapes rather than sent, and columns padded
// by the width a terminal gives each character, not by bytes.
namespace vovu::tool
{
// The text with every control character (C0, DEL, C1) written as \xNN.
juce::String shownText (const juce::String& text);

// Columns a terminal takes for the text: 0 for combining marks and other
// zero-width characters, 2 for East Asian wide and full-width ones, 1 else.
int displayWidth (const juce::String& text);

// The text shown and padded with spaces to width columns (never cut).
juce::String paddedShown (const juce::String& text, int width);
} // namespace vovu::tool
