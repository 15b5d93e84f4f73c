// The shared drawing routines and the look and feel, drawn into images.

#include "EditorTestSupport.h"

#include "editor/OspraneLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Angles in these tests are radians measured clockwise from straight up, so the knobs' sweep of
// -0.75 pi to 0.75 pi runs 270 degrees, from lower left over the top to lower right.
constexpr float pi = juce::MathConstants<float>::pi;

// Cleared to transparent, so a pixel with alpha 0 was never drawn on. The software image type
// keeps the pixels in memory, where getPixelAt reads them.
juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// A pixel as drawn on a transparent image, with its colour un-premultiplied.
juce::Colour pixel (const juce::Image& image, float x, float y)
{
    // Floor picks the pixel that contains the point: y = 33.2 reads row 33.
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}

juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    // Sine goes to x and cosine is subtracted from y because image y grows downwards. For centre
    // (50, 50), radius 31 and angle -0.75 pi this gives about (28.1, 71.9), at the lower left.
    return { centre.x + std::sin (angle) * radius, centre.y - std::cos (angle) * radius };
}

// The alpha limit rejects faint strokes, and the red-over-blue margin rejects white or grey ones,
// where the two channels are equal.
bool isAmber (juce::Colour c) { return c.getAlpha() > 60 && c.getRed() > c.getBlue() + 60; }

// The selector's knob box: side 2 x 1.42 x 26 + 2.
constexpr float selectorSide = 2.0f * 1.42f * 26.0f + 2.0f;

juce::Image knobImage (float position, float opacity = 1.0f, KnobColours colours = standardKnobColours(),
                       juce::Colour accent = Palette::accent, float side = selectorSide)
{
    auto image = blank (100, 100);
    juce::Graphics g (image);
    // The box is centred in the 100 x 100 image. At the default side of 75.84 that leaves about 12
    // pixels on each side, so a test can also look at what lies outside the box.
    drawKnob (g, juce::Rectangle<float> (side, side).withCentre ({ 50.0f, 50.0f }), position, -0.75f * pi, 0.75f * pi,
              accent, colours, opacity);
    return image;
}
} // namespace

TEST (KnobFace, ValueArcOnlyAbovePositionFiveThousandths)
{
    // m = 26.7, arc radius 31.0: the arc starts at -135 degrees.
    const juce::Point<float> centre (50.0f, 50.0f);
    // Works back from the box to the knob's unit: 75.84 / 2 / 1.42 = 26.7. The arc radius is 1.16
    // times that, 31.0.
    const auto m = selectorSide * 0.5f / 1.42f;
    // The first point any value arc covers, so even the shortest arc shows here.
    const auto startPoint = onCircle (centre, 1.16f * m, -0.75f * pi);

    struct Case { float position; bool arcAtStart; };
    // 0.005 and 0.006 pin the threshold as strictly above 0.005. At 0.006 the arc spans only 0.006
    // x 270 = 1.6 degrees, under a pixel at radius 31.
    const Case cases[] = { { 0.0f, false }, { 0.005f, false }, { 0.006f, true }, { 0.5f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        const auto image = knobImage (c.position);
        EXPECT_EQ (isAmber (pixel (image, startPoint.x, startPoint.y)), c.arcAtStart);
    }

    // Half way: the arc reaches straight up only from the left, the right half is track.
    const auto half = knobImage (0.5f);
    // 72 degrees left of the top. At position 0.5 the arc ends at -135 + 0.5 x 270 = 0 degrees, so
    // this point is covered and its mirror image on the right is not.
    const auto left = onCircle (centre, 1.16f * m, -0.4f * pi);
    const auto right = onCircle (centre, 1.16f * m, 0.4f * pi);
    EXPECT_TRUE (isAmber (pixel (half, left.x, left.y)));
    EXPECT_FALSE (isAmber (pixel (half, right.x, right.y)));
    EXPECT_GT (pixel (half, right.x, right.y).getAlpha(), 10); // the faint track
}

TEST (KnobFace, SelectorSizedFaceGeometry)
{
    // Box 75.84: m 26.7, ring radius 31.0, body diameter 49.4, dot radius
    // 2.94 at 16.8 from the centre; position 0.5 points straight up.
    const auto image = knobImage (0.5f);
    EXPECT_TRUE (isAmber (pixel (image, 50.0f, 50.0f - 16.8f)));           // the dot
    // 4.5 pixels from the dot's centre is clear of its 2.94 radius.
    EXPECT_FALSE (isAmber (pixel (image, 50.0f, 50.0f - 16.8f + 4.5f)));  // just below it: body
    EXPECT_TRUE (isAmber (pixel (image, 50.0f, 50.0f - 31.0f)));          // the arc at the top
    EXPECT_EQ (pixel (image, 50.0f, 50.0f - 36.0f).getAlpha(), 0);        // beyond the arc: nothing
    // The rim: white at alpha 28 just inside the body's edge.
    const auto rimAlpha = pixel (image, 50.0f - 24.7f + 0.5f, 50.0f).getAlpha();
    EXPECT_GT (rimAlpha, 20);
}

TEST (KnobFace, OpacityHalvesEveryAlpha)
{
    const juce::Point<float> centre (50.0f, 50.0f);
    const auto m = selectorSide * 0.5f / 1.42f;
    // The track is sampled at the far right with position 0, so no value arc covers it and the
    // ratio compares the track alone.
    const auto trackPoint = onCircle (centre, 1.16f * m, 0.5f * pi);

    const auto full = knobImage (0.0f, 1.0f);
    const auto half = knobImage (0.0f, 0.5f);
    const auto a1 = (float) pixel (full, trackPoint.x, trackPoint.y).getAlpha();
    const auto a2 = (float) pixel (half, trackPoint.x, trackPoint.y).getAlpha();
    // Keeps the ratio meaningful: alphas are whole numbers, and at 15 a single step already moves
    // it by about 0.07.
    ASSERT_GT (a1, 15.0f);
    EXPECT_NEAR (a2 / a1, 0.5f, 0.1f);

    // The outermost shadow ring below the body: black at alpha 33 (16 at half opacity).
    const auto s1 = pixel (full, 50.0f, 50.0f + 24.7f + 1.87f + 2.0f);
    const auto s2 = pixel (half, 50.0f, 50.0f + 24.7f + 1.87f + 2.0f);
    EXPECT_NEAR ((float) s2.getAlpha() / (float) s1.getAlpha(), 0.5f, 0.1f);
    EXPECT_LT (s1.getBrightness(), 0.1f);
}

TEST (KnobFace, TinyBoxDrawsNoBody)
{
    // A green body makes it easy to see; track and accent are invisible.
    const KnobColours greenBody { juce::Colours::transparentBlack, juce::Colour (0xFF00FF00) };
    // Requires green to exceed red, so neutral shadow or rim pixels don't count as body.
    const auto hasGreen = [] (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (auto c = image.getPixelAt (x, y); c.getAlpha() > 0 && c.getGreen() > c.getRed() + 20)
                    return true;
        return false;
    };

    for (const auto side : { 5.0f, 5.6f, 0.0f })
    {
        SCOPED_TRACE (side);
        EXPECT_FALSE (hasGreen (knobImage (0.5f, 1.0f, greenBody, juce::Colours::transparentBlack, side)));
    }
    // Shows that the detector does find a body once the box is large enough. The cutoff is held
    // only to lie between 5.6 and 9.
    EXPECT_TRUE (hasGreen (knobImage (0.5f, 1.0f, greenBody, juce::Colours::transparentBlack, 9.0f)));
}

TEST (PillButton, OnOffHeldAndHovered)
{
    // A 74 x 24 button: body (1, 1, 72, 22), corner radius 11, LED centred at (13, 12).
    struct Case { bool on, highlighted, down; juce::Colour fill, outline, led; };
    // Builds the expected hover or held fill by laying white over the base: alpha 41 under white
    // at 15 gives about 54.
    const auto overlay = [] (juce::Colour base, juce::uint8 alpha) { return base.overlaidWith (juce::Colours::white.withAlpha (alpha)); };
    const auto accent = Palette::accent;
    // Holding the button changes only the fill. Hovering while off also raises the outline from
    // alpha 46 to 66, and the LED stays the same in both cases.
    const Case cases[] = {
        { true,  false, false, accent.withAlpha ((juce::uint8) 41), accent, accent },
        { true,  false, true,  overlay (accent.withAlpha ((juce::uint8) 41), 15), accent, accent },
        { false, false, false, juce::Colours::white.withAlpha ((juce::uint8) 13), juce::Colours::white.withAlpha ((juce::uint8) 46),
          juce::Colours::white.withAlpha ((juce::uint8) 36) },
        { false, true,  false, overlay (juce::Colours::white.withAlpha ((juce::uint8) 13), 8), juce::Colours::white.withAlpha ((juce::uint8) 66),
          juce::Colours::white.withAlpha ((juce::uint8) 36) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.down ? " down" : "") + (c.highlighted ? " hover" : ""));
        auto image = blank (74, 24);
        {
            // The inner scope ends the Graphics before any pixel is read.
            juce::Graphics g (image);
            drawPillButton (g, { 0.0f, 0.0f, 74.0f, 24.0f }, c.on, c.highlighted, c.down, accent, -1.0f);
        }
        const auto near = [] (juce::Colour a, juce::Colour b)
        {
            // low alphas are stored premultiplied: their colour rounds coarsely
            return std::abs (a.getAlpha() - b.getAlpha()) <= 3 && std::abs (a.getRed() - b.getRed()) <= 10
                && std::abs (a.getGreen() - b.getGreen()) <= 10 && std::abs (a.getBlue() - b.getBlue()) <= 10;
        };
        // The samples must stay clear of each other's shapes: (40, 12) is plain body, (37, 1) lies
        // on the top edge away from the corners, and (12, 11) touches the LED's centre.
        const auto fill = image.getPixelAt (40, 12);
        const auto outline = image.getPixelAt (37, 1);
        const auto led = image.getPixelAt (12, 11);
        EXPECT_TRUE (near (fill, c.fill)) << fill.toDisplayString (true) << " vs " << c.fill.toDisplayString (true);
        // outline and LED are drawn over the body's fill
        EXPECT_TRUE (near (outline, c.fill.overlaidWith (c.outline))) << outline.toDisplayString (true);
        EXPECT_TRUE (near (led, c.fill.overlaidWith (c.led))) << led.toDisplayString (true);
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);   // outside the rounded corner
        EXPECT_EQ (image.getPixelAt (40, 0).getAlpha(), 0);  // the 1-pixel margin
        // The LED spans x 10 to 16, so x 20 must already be plain fill.
        EXPECT_EQ (image.getPixelAt (20, 12).getAlpha(), fill.getAlpha()); // LED is 6 pixels wide
    }
}

TEST (OspraneLookAndFeel, ColoursAndSliderAccentProperty)
{
    OspraneLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::textColourId), Palette::textLabel);
    // A default Colour is fully transparent, so the slider's text box gets no outline.
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour());

    juce::Label label;
    label.setFont (juce::Font (23.0f));
    EXPECT_EQ (lookAndFeel.getLabelFont (label).getHeight(), 23.0f);

    juce::Slider slider;
    // Draws the same slider afresh on each call, so a property set between two calls shows up in
    // the second picture.
    const auto draw = [&]
    {
        auto image = blank (76, 76);
        juce::Graphics g (image);
        // Position 1 fills the whole sweep, which puts the arc under the sample point at the top,
        // about (38, 7).
        lookAndFeel.drawRotarySlider (g, 0, 0, 76, 76, 1.0f, -0.75f * pi, 0.75f * pi, slider);
        return image;
    };
    const auto m = 38.0f / 1.42f;
    const auto top = onCircle ({ 38.0f, 38.0f }, 1.16f * m, 0.0f);

    EXPECT_TRUE (isAmber (pixel (draw(), top.x, top.y)));

    // The cast is needed because this ARGB value doesn't fit a signed 32-bit int. Its red is 111
    // and its blue 188, a gap of 77 against the 50 required below.
    slider.getProperties().set ("accent", (juce::int64) 0xFF6FB1BC);
    const auto blue = pixel (draw(), top.x, top.y);
    EXPECT_GT (blue.getBlue(), blue.getRed() + 50);
}

TEST (OspraneLookAndFeel, ButtonTextBrightWhenOnAndDimWhenOff)
{
    OspraneLookAndFeel lookAndFeel;
    juce::TextButton button ("Sync");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 74, 24);

    const auto brightest = [&] (bool on)
    {
        button.setToggleState (on, juce::dontSendNotification);
        auto image = blank (74, 24);
        juce::Graphics g (image);
        // Only the text is drawn, without the button's body, so every solid pixel found belongs to
        // a letter.
        lookAndFeel.drawButtonText (g, button, false, false);
        juce::Colour best;
        juce::Rectangle<int> ink;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 74; ++x)
                if (auto c = image.getPixelAt (x, y); c.getAlpha() > 200)
                {
                    // Keeps the last solid pixel in scan order, not the brightest. That is enough
                    // for text of one colour, and the alpha limit leaves out the blended edges of
                    // the letters.
                    best = c;
                    // The first solid pixel starts the box and later ones widen it, giving the
                    // bounds of the ink.
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
                }
        return std::make_pair (best, ink);
    };

    const auto [onColour, onInk] = brightest (true);
    const auto [offColour, offInk] = brightest (false);
    EXPECT_NEAR (onColour.getRed(), Palette::textBright.getRed(), 3);
    EXPECT_NEAR (offColour.getRed(), Palette::textDim.getRed(), 3);
    EXPECT_NEAR (offColour.getGreen(), Palette::textDim.getGreen(), 3);

    // Upper case, centred right of the 14-pixel LED column, baseline 3.06 below the middle.
    EXPECT_NEAR (onInk.toFloat().getCentreX(), 14.0f + 30.0f, 1.5f);
    // The baseline is at 12 + 3.06 = 15.06. Capitals don't descend below it, and getBottom is one
    // past the last inked row, so 15 is expected.
    EXPECT_NEAR (onInk.getBottom(), 15, 1);
    // The button doesn't own the look and feel, so it lets go while that object is still alive.
    button.setLookAndFeel (nullptr);
}
