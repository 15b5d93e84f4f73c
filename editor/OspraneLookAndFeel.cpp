/*
 * Draws the editor's knobs, toggle buttons, focus ring and text fields from plain bounds and state
 * flags. The free functions keep no state: each call works out its geometry anew from the
 * rectangle it is given, so other painting code can call them directly. The look-and-feel methods
 * mostly turn JUCE's callbacks into those calls and choose the accent. The constructor stores
 * palette colours under JUCE's colour ids, and the text field methods read them back through
 * findColour(), which lets a single field override them.
 */
#include "OspraneLookAndFeel.h"

#include "Typefaces.h"

#include <cmath>

namespace
{
constexpr float arcRadiusPerRadius = 1.16f;
constexpr float strokePerRadius = 0.07f;
constexpr float minimumStrokePx = 1.6f;
constexpr float bodyInsetPx = 2.0f;
constexpr float shadowStepPerRadius = 0.05f;
constexpr float minimumShadowStepPx = 1.0f;
constexpr juce::uint8 shadowAlpha = 33;
constexpr juce::uint8 rimAlpha = 28;
constexpr float rimThicknessPx = 0.9f;
constexpr float bodyTopAlphaFactor = 3.0f;
constexpr float bodyBottomAlphaFactor = 0.5f;
constexpr float dotRadiusPerRadius = 0.11f;
constexpr float minimumDotRadiusPx = 2.0f;
constexpr float dotDistancePerRadius = 0.68f;
constexpr float minimumArcPosition = 0.005f;

// Typed as bytes so that withAlpha() takes its 0..255 overload. The overlay and outline strengths
// below are fractions instead and are scaled by 255 where they are used.
constexpr juce::uint8 buttonOnFillAlpha = 0x29;
constexpr juce::uint8 buttonOffFillAlpha = 0x0D;
constexpr float buttonDownOverlay = 0.06f;
constexpr float buttonHoverOverlay = 0.03f;
constexpr float buttonOffOutlineHover = 0.26f;
constexpr float buttonOffOutline = 0.18f;
constexpr juce::uint8 ledOffAlpha = 0x24;
constexpr float ledSizePx = 6.0f;
constexpr float ledCentreFromLeftPx = 12.0f;
constexpr float ledColumnPx = 14.0f;

constexpr float focusRingThicknessPx = 1.5f;
constexpr float fieldCornerPx = 4.0f;
constexpr float fieldOutlineThicknessPx = 1.0f;

constexpr float buttonTextHeightPx = 9.69f;
constexpr float buttonTextTracking = 0.07f;
constexpr float buttonTextBaselineBelowMiddlePx = 3.06f;

juce::Path arcPath (float cx, float cy, float radius, float from, float to)
{
    juce::Path p;
    // The last argument starts a new sub-path at the arc's first point; without it JUCE would join
    // the arc to the origin with a straight line.
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return p;
}
} // namespace

KnobColours standardKnobColours()
{
    return { Palette::ink.withAlpha ((juce::uint8) 26), Palette::ink.withAlpha ((juce::uint8) 14) };
}

void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float position, float startAngle, float endAngle,
               juce::Colour accentColour, const KnobColours& colours, float opacity)
{
    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();
    // Half the shorter side has to hold 1.42 x m, so a 144 x 190 area gives m = 72 / 1.42, about
    // 50.7, and the face sits centred in the spare height.
    const auto m = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f / knobFaceExtentPerRadius;

    const auto arcRadius = arcRadiusPerRadius * m;
    // Kept apart from the drawn thickness because it also sets how far the shadow drops, which
    // stays in proportion even when the stroke is held at its minimum.
    const auto t = strokePerRadius * m;
    const auto thickness = juce::jmax (t, minimumStrokePx);
    const auto diameter = 2.0f * (m - bodyInsetPx);
    const auto left = cx - diameter * 0.5f;
    const auto top = cy - diameter * 0.5f;
    // With angles from -2.4 to 2.4, position 0.75 gives 1.2. The value arc ends at this angle and
    // the pointer dot sits on it. Nothing clamps position here, so the caller has to keep it
    // within 0..1.
    const auto angle = startAngle + position * (endAngle - startAngle);

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (colours.track.withMultipliedAlpha (opacity));
    g.strokePath (arcPath (cx, cy, arcRadius, startAngle, endAngle), stroke);

    // Near zero the value arc is left out, since the rounded caps of even a tiny arc would show as
    // a blob; the pointer dot still marks the position.
    if (position > minimumArcPosition)
    {
        g.setColour (accentColour.withMultipliedAlpha (opacity));
        g.strokePath (arcPath (cx, cy, arcRadius, startAngle, angle), stroke);
    }

    const auto step = juce::jmax (shadowStepPerRadius * m, minimumShadowStepPx);
    g.setColour (Palette::shade.withAlpha (shadowAlpha).withMultipliedAlpha (opacity));
    // Three translucent discs overlap, so the shadow is darkest in the middle and fades outward.
    // With m = 50 they reach 7.5, 5 and 2.5 px past the body's edge, all shifted down by 3.5 px.
    for (int k = 3; k >= 1; --k)
    {
        const auto grow = (float) k * step;
        const auto size = juce::jmax (diameter + 2.0f * grow, 0.0f);
        g.fillEllipse (left - grow, top + t - grow, size, size);
    }

    // An ellipse of negative size would be drawn with its absolute size.
    if (diameter > 0.0f)
    {
        // withMultipliedAlpha() caps at 255. The standard body alpha of 14 becomes 42 at the top
        // and 7 at the bottom before opacity is applied, so the shadow shows through the body.
        g.setGradientFill (juce::ColourGradient (colours.body.withMultipliedAlpha (bodyTopAlphaFactor).withMultipliedAlpha (opacity), cx, top,
                                                 colours.body.withMultipliedAlpha (bodyBottomAlphaFactor).withMultipliedAlpha (opacity), cx, top + diameter,
                                                 false));
        g.fillEllipse (left, top, diameter, diameter);

        g.setColour (Palette::ink.withAlpha (rimAlpha).withMultipliedAlpha (opacity));
        const auto rimSize = juce::jmax (diameter - 1.0f, 0.0f);
        g.drawEllipse (left + 0.5f, top + 0.5f, rimSize, rimSize, rimThicknessPx);
    }

    const auto dotRadius = juce::jmax (dotRadiusPerRadius * m, minimumDotRadiusPx);
    const auto dotDistance = dotDistancePerRadius * (m - bodyInsetPx);
    g.setColour (accentColour.withMultipliedAlpha (opacity));
    // Sine for x and minus cosine for y make angle 0 point up and grow clockwise, the convention
    // addCentredArc() uses too, so the dot lines up with the end of the value arc.
    g.fillEllipse (cx + std::sin (angle) * dotDistance - dotRadius, cy - std::cos (angle) * dotDistance - dotRadius,
                   2.0f * dotRadius, 2.0f * dotRadius);
}

void drawPillButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool on, bool highlighted, bool down,
                     juce::Colour accentColour, float cornerSize)
{
    // One pixel stays free on each side: a 74 x 24 button gets a 72 x 22 body and, with a negative
    // cornerSize, corners of 11 px.
    const juce::Rectangle<float> r (bounds.getX() + 1.0f, bounds.getY() + 1.0f,
                                    juce::jmax (0.0f, bounds.getWidth() - 2.0f), juce::jmax (0.0f, bounds.getHeight() - 2.0f));
    const auto corner = cornerSize < 0.0f ? r.getHeight() * 0.5f : cornerSize;

    g.setColour (on ? accentColour.withAlpha (buttonOnFillAlpha) : Palette::ink.withAlpha (buttonOffFillAlpha));
    g.fillRoundedRectangle (r, corner);

    // Pressed wins over hovered, so the two overlays never add up; as alpha bytes they come to 15
    // and 8.
    const auto overlay = down ? buttonDownOverlay : (highlighted ? buttonHoverOverlay : 0.0f);
    if (overlay > 0.0f)
    {
        g.setColour (Palette::ink.withAlpha ((juce::uint8) juce::roundToInt (overlay * 255.0f)));
        g.fillRoundedRectangle (r, corner);
    }

    g.setColour (on ? accentColour
                    : Palette::ink.withAlpha ((juce::uint8) juce::roundToInt ((highlighted ? buttonOffOutlineHover : buttonOffOutline) * 255.0f)));
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                            juce::jmax (r.getHeight() - 1.0f, 0.0f), corner, 1.0f);

    g.setColour (on ? accentColour : Palette::ink.withAlpha (ledOffAlpha));
    g.fillEllipse (r.getX() + ledCentreFromLeftPx - ledSizePx * 0.5f, r.getY() + r.getHeight() * 0.5f - ledSizePx * 0.5f,
                   ledSizePx, ledSizePx);
}

// A stroke lies half on each side of its path, so the path moves in by 0.75 px to keep the whole
// ring inside the area. A component passing its own bounds would otherwise have the outer half
// clipped away.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    g.setColour (Palette::focusRing);
    g.drawRoundedRectangle (area.reduced (focusRingThicknessPx * 0.5f), cornerSize, focusRingThicknessPx);
}

OspraneLookAndFeel::OspraneLookAndFeel()
{
    setColour (juce::Label::textColourId, Palette::textLabel);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour());

    setColour (juce::TextEditor::backgroundColourId, Palette::fieldFill);
    setColour (juce::TextEditor::textColourId, Palette::textBright);
    setColour (juce::TextEditor::highlightColourId, Palette::accent.withAlpha ((juce::uint8) 0x60));
    setColour (juce::TextEditor::highlightedTextColourId, Palette::textBright);
    setColour (juce::TextEditor::outlineColourId, Palette::accent);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    setColour (juce::CaretComponent::caretColourId, Palette::accent);
}

void OspraneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    auto accentColour = Palette::accent;
    // The number goes through int64 because an opaque ARGB value such as 0xFFE8A07E does not fit a
    // signed 32-bit int; a negative int with the same bits converts to the same colour. The alpha
    // byte has to be set, or the accent comes out transparent.
    if (const auto* property = slider.getProperties().getVarPointer ("accent"))
        accentColour = juce::Colour ((juce::uint32) (juce::int64) *property);

    drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPos, rotaryStartAngle, rotaryEndAngle,
              accentColour, standardKnobColours(), 1.0f);
}

void OspraneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    drawPillButton (g, button.getLocalBounds().toFloat(), button.getToggleState(), shouldDrawButtonAsHighlighted,
                    shouldDrawButtonAsDown, Palette::accent, -1.0f);
}

void OspraneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (button.getToggleState() ? Palette::textBright : Palette::textDim);
    const auto width = (float) button.getWidth();
    // The text is centred in the space right of the LED column, not in the whole button: at 74 x
    // 24 the centre is 14 + 60 / 2 = 44 and the baseline 12 + 3.06 = 15.06.
    drawTrackedText (g, button.getButtonText().toUpperCase(), makeFont (buttonTextHeightPx, Weight::medium, buttonTextTracking),
                     ledColumnPx + (width - ledColumnPx) * 0.5f, (float) button.getHeight() * 0.5f + buttonTextBaselineBelowMiddlePx,
                     juce::Justification::horizontallyCentred);
}

juce::Font OspraneLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void OspraneLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), fieldCornerPx);
}

void OspraneLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (editor.hasKeyboardFocus (true) ? juce::TextEditor::focusedOutlineColourId
                                                                   : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (juce::Rectangle<int> (width, height).toFloat().reduced (fieldOutlineThicknessPx * 0.5f),
                            fieldCornerPx, fieldOutlineThicknessPx);
}
