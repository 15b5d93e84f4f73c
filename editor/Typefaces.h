#pragma once

#include <juce_graphics/juce_graphics.h>

// The plug-in's one font family, Readex Pro, embedded in four weights, and
// the helpers that draw tracked text placed by its baseline.
//
// Typeface indices: 0 ExtraLight, 1 Light, 2 Regular, anything else Medium.
namespace Weight
{
enum : int { extraLight = 0, light = 1, regular = 2, medium = 3 };
} // namespace Weight

// The shared typeface of the given index, created once per process.
juce::Typeface::Ptr typefaceFor (int index);

// A font of the given typeface whose em is 0.8 x `height` pixels on every
// platform (the font's ascender plus descender span `height`), with
// `tracking` x `height` pixels of letter space added after every glyph.
juce::Font makeFont (float height, int typefaceIndex, float tracking);

// Draws `text` on one line in the current colour, its baseline at `baseline`,
// with its left edge, right edge or centre at `x` (Justification::left, right
// or horizontallyCentred; vertical flags are ignored). The letter space after
// the last glyph is not counted, so text is placed by its visible ink.
void drawTrackedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float x, float baseline, juce::Justification justification);
