#include "Typefaces.h"

#include <ReadexProFonts.h>

namespace
{
// Readex Pro has 1000 units per em, an ascender of 1000 and a descender of
// 250: text of height h has an em of 1000 / 1250 x h. FreeType scales by
// ascender plus descender and gives exactly that; Windows' GDI scales by the
// font's Windows ascent plus descent (1755 units) instead. The em is therefore
// set through the point height, which both platforms map to the em.
constexpr float emPerPixelHeight = 1000.0f / 1250.0f;

juce::Typeface::Ptr embedded (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

juce::Typeface::Ptr typefaceFor (int index)
{
    static const juce::Typeface::Ptr extraLight = embedded (BinaryData::ReadexProExtraLight_ttf, BinaryData::ReadexProExtraLight_ttfSize);
    static const juce::Typeface::Ptr light = embedded (BinaryData::ReadexProLight_ttf, BinaryData::ReadexProLight_ttfSize);
    static const juce::Typeface::Ptr regular = embedded (BinaryData::ReadexProRegular_ttf, BinaryData::ReadexProRegular_ttfSize);
    static const juce::Typeface::Ptr medium = embedded (BinaryData::ReadexProMedium_ttf, BinaryData::ReadexProMedium_ttfSize);

    switch (index)
    {
        case Weight::extraLight: return extraLight;
        case Weight::light:      return light;
        case Weight::regular:    return regular;
        default:                 return medium;
    }
}

juce::Font makeFont (float height, int typefaceIndex, float tracking)
{
    auto font = juce::Font (typefaceFor (typefaceIndex)).withPointHeight (height * emPerPixelHeight);

    if (tracking != 0.0f)
        font.setExtraKerningFactor (height * tracking / font.getHeight());

    return font;
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float x, float baseline, juce::Justification justification)
{
    if (text.isEmpty())
        return;

    constexpr float unlimitedWidth = 1.0e10f;
    juce::GlyphArrangement arrangement;
    arrangement.addCurtailedLineOfText (font, text, 0.0f, 0.0f, unlimitedWidth, false);

    const auto letterSpace = font.getExtraKerningFactor() * font.getHeight();
    const auto width = juce::jmax (0.0f, arrangement.getBoundingBox (0, -1, true).getWidth() - letterSpace);

    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x -= width * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x -= width;

    arrangement.moveRangeOfGlyphs (0, -1, x, baseline);
    arrangement.draw (g, juce::AffineTransform());
}
