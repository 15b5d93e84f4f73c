#pragma once

#include <juce_graphics/juce_graphics.h>

// The width of `text` laid out as one line in `font`, white space and the
// trailing letter space included: GlyphArrangement::getStringWidth of later
// framework releases, which this one lacks.
inline float glyphStringWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    return arrangement.getBoundingBox (0, -1, true).getWidth();
}
