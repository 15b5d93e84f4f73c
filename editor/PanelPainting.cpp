// The editor's own drawing beneath its controls: background, header with
// title, subtitle, readout and glow lamp, the two section panels, the rule
// between the knob rows and the footer with the maker's mark.

#include "PluginEditor.h"

#include "Typefaces.h"

namespace
{
constexpr juce::uint8 headerRuleAlpha = 0x59, rowRuleAlpha = 0x2c, footerRuleAlpha = 0x35;
constexpr float headerRuleY = 84.0f;
// Fixed to the knob layout in resized(): the upper row ends at y = 290 and the lower one starts at
// 312, and the rule's right end at 610 lies just short of both rows' right edges. Moving the knobs
// means moving this too.
constexpr float rowRuleX = 36.0f, rowRuleY = 300.0f, rowRuleWidth = 574.0f;

constexpr float titleX = 40.0f, titleBaseline = 48.0f, titleHeightPx = 34.0f;
constexpr float titleTracking = 0.42f, titleWordGapPerHeight = 0.41f;

constexpr float subtitleX = 41.0f, subtitleBaseline = 66.0f, subtitleHeightPx = 9.0f, subtitleTracking = 0.2f;

constexpr juce::uint8 readoutFillAlpha = 0x5c, readoutEdgeAlpha = 0x42;
constexpr float readoutCornerPx = 10.0f;
constexpr float readoutTextPx = 17.0f, readoutTracking = 0.06f, readoutBaselineBelowTopPx = 25.0f;

constexpr float panelCornerPx = 10.0f;
constexpr juce::uint8 panelShadowAlpha = 0x1e;
constexpr float panelShadowDropPx = 3.5f;
constexpr juce::uint8 panelTopAlpha = 0x16, panelBottomAlpha = 0x0a, panelEdgeAlpha = 0x1c, panelHighlightAlpha = 0x1a;
constexpr float panelEdgeInsetPx = 0.45f, panelEdgeThicknessPx = 0.9f;
constexpr juce::uint8 panelTitleAlpha = 0xcc;
constexpr float panelTitleInsetPx = 14.0f, panelTitleBaselinePx = 18.0f;
constexpr float panelTitlePx = 9.69f, panelTitleTracking = 0.126f;

constexpr float glowDriveHueShift = 0.6f;
constexpr float glowFloor = 0.25f;
constexpr juce::uint8 glowRingAlpha = 0x59;
constexpr float glowRingRadiusPx = 9.0f, glowHaloRadiusPx = 7.0f, glowCoreRadiusPx = 4.5f;
constexpr float glowHaloAlpha = 0.18f, glowCoreBaseAlpha = 0.35f;

constexpr float footerHeightPx = 30.0f, footerRuleAbovePx = 4.0f, footerMarginPx = 36.0f;
constexpr float markX = 40.0f, markBelowPx = 3.0f, markSizePx = 22.0f, markStrokePx = 1.4f;
constexpr float makerX = 70.0f, makerBaselineBelowPx = 17.0f, makerTextPx = 9.5f, makerTracking = 0.28f;
constexpr float secondWordGapPerCapitalA = 0.6f;

constexpr float markGridUnits = 96.0f;

// An alpha fraction as a byte: 0 at or below 0, 255 at or above 1.
juce::uint8 alphaByte (float fraction)
{
    // The limits come before the cast because a byte wraps: a fraction of 1.004 would round to 256
    // and turn into 0, fully transparent.
    if (fraction <= 0.0f)
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (255.0f * fraction);
}
} // namespace

// Paints in layers, since nearly all that follows the opaque background is translucent or lies on
// top of it. The areas come from resized(); the readout text and the two glow levels are what
// timerCallback() last stored, so painting reads no parameters itself. Child components are
// painted afterwards, over this.
void OspraneVovuEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (Palette::backgroundTop, 0.0f, 0.0f, Palette::backgroundBottom, 0.0f, h, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));

    g.setColour (Palette::accent.withAlpha (headerRuleAlpha));
    g.fillRect (juce::Rectangle<float> (0.0f, headerRuleY, w, 1.0f));

    drawTitleRuns (g, titleX, titleBaseline, { { "OSPRANE", Palette::textBright }, { "VOVU", Palette::accent } }, titleHeightPx);

    g.setColour (Palette::textDim);
    drawTrackedText (g, "WARM ANALOG DELAY", makeFont (subtitleHeightPx, Weight::medium, subtitleTracking), subtitleX, subtitleBaseline,
                     juce::Justification::left);

    g.setColour (Palette::shade.withAlpha (readoutFillAlpha));
    g.fillRoundedRectangle (readoutArea, readoutCornerPx);
    g.setColour (Palette::accent.withAlpha (readoutEdgeAlpha));
    // The half-pixel offset puts the centre of the 1 px line in the middle of a pixel row, so it
    // stays sharp and inside the filled box.
    g.drawRoundedRectangle (readoutArea.getX() + 0.5f, readoutArea.getY() + 0.5f, juce::jmax (0.0f, readoutArea.getWidth() - 1.0f),
                            juce::jmax (0.0f, readoutArea.getHeight() - 1.0f), readoutCornerPx, 1.0f);
    g.setColour (Palette::accent);
    drawTrackedText (g, readoutText, makeFont (readoutTextPx, Weight::light, readoutTracking),
                     readoutArea.getX() + readoutArea.getWidth() * 0.5f, readoutArea.getY() + readoutBaselineBelowTopPx,
                     juce::Justification::horizontallyCentred);

    drawGlow (g, glowArea, warmthGlow, driveGlow);

    drawPanel (g, characterPanelArea, "CHARACTER", panelCornerPx);
    drawPanel (g, modePanelArea, "MODE", panelCornerPx);

    g.setColour (Palette::accent.withAlpha (rowRuleAlpha));
    g.fillRect (juce::Rectangle<float> (rowRuleX, rowRuleY, rowRuleWidth, 1.0f));

    drawFooter (g, { 0.0f, 0.0f, w, h });
}

// Draws the runs one after another on a shared baseline, each in its own colour, and returns the x
// where the last one ends, without a gap after it. The gap between runs grows with the height:
// 0.41 x 34 gives 13.94 px for the title.
float OspraneVovuEditor::drawTitleRuns (juce::Graphics& g, float x, float baseline,
                                        const std::vector<std::pair<juce::String, juce::Colour>>& runs, float height)
{
    const auto font = makeFont (height, Weight::extraLight, titleTracking);
    const auto gap = titleWordGapPerHeight * height;
    const auto letterSpace = font.getExtraKerningFactor() * font.getHeight();

    for (size_t i = 0; i < runs.size(); ++i)
    {
        g.setColour (runs[i].second);
        drawTrackedText (g, runs[i].first, font, x, baseline, juce::Justification::left);

        const auto width = font.getStringWidthFloat (runs[i].first);
        // Moves on by the run's measured width, but by no less than one letter space. With a
        // letter space of 14, a run 200 wide advances 200 and an empty one 14.
        x += juce::jmax (0.0f, width - letterSpace) + letterSpace;
        if (i + 1 < runs.size())
            x += gap;
    }

    return x;
}

void OspraneVovuEditor::drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float cornerRadius)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto r = cornerRadius;

    g.setColour (Palette::shade.withAlpha (panelShadowAlpha));
    // Three faint boxes, grown by 6, 4 and 2 px and lowered by 3.5, overlap into a soft shadow
    // that reaches 9.5 px below the panel but only 2.5 above it. The corner radius grows along
    // with each box so that the curves stay concentric.
    for (const auto s : { 6.0f, 4.0f, 2.0f })
        g.fillRoundedRectangle (x - s, y + panelShadowDropPx - s, juce::jmax (0.0f, w + 2.0f * s), juce::jmax (0.0f, h + 2.0f * s), r + s);

    g.setGradientFill (juce::ColourGradient (Palette::ink.withAlpha (panelTopAlpha), 0.0f, y,
                                             Palette::ink.withAlpha (panelBottomAlpha), 0.0f, y + h, false));
    g.fillRoundedRectangle (area, r);

    g.setColour (Palette::ink.withAlpha (panelEdgeAlpha));
    // The inset is half the line's thickness, which places the outer side of the edge exactly on
    // the panel's boundary.
    g.drawRoundedRectangle (x + panelEdgeInsetPx, y + panelEdgeInsetPx, juce::jmax (0.0f, w - 2.0f * panelEdgeInsetPx),
                            juce::jmax (0.0f, h - 2.0f * panelEdgeInsetPx), r, panelEdgeThicknessPx);

    g.setColour (Palette::ink.withAlpha (panelHighlightAlpha));
    g.fillRect (juce::Rectangle<float> (x + r, y + 1.0f, w - 2.0f * r, 1.0f));

    if (title.isNotEmpty())
    {
        g.setColour (Palette::textLabel.withAlpha (panelTitleAlpha));
        drawTrackedText (g, title, makeFont (panelTitlePx, Weight::medium, panelTitleTracking), x + panelTitleInsetPx, y + panelTitleBaselinePx,
                         juce::Justification::left);
    }
}

void OspraneVovuEditor::drawGlow (juce::Graphics& g, juce::Rectangle<float> area, float warmth, float drive)
{
    // Even full drive moves the colour only 0.6 of the way to the drive tint, so the lamp keeps
    // some of the accent.
    const auto colour = Palette::accent.interpolatedWith (Palette::driveTint, glowDriveHueShift * juce::jlimit (0.0f, 1.0f, drive));
    // The stronger of the two levels sets the brightness, above a floor that keeps the lamp
    // faintly lit at zero. Warmth 0.2 and drive 0.6 give t = 0.25 + 0.75 x 0.6 = 0.7, hence a halo
    // alpha of 0.126, byte 32, and a core at 0.35 + 0.65 x 0.7 = 0.805. The ring does not follow
    // t.
    const auto t = glowFloor + (1.0f - glowFloor) * juce::jlimit (0.0f, 1.0f, juce::jmax (warmth, drive));
    const auto centre = area.getCentre();

    const auto circle = [centre] (float radius) { return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre); };

    g.setColour (colour.withAlpha (glowRingAlpha));
    g.drawEllipse (circle (glowRingRadiusPx), 1.0f);

    g.setColour (colour.withAlpha (alphaByte (t * glowHaloAlpha)));
    g.fillEllipse (circle (glowHaloRadiusPx));

    g.setColour (colour.withMultipliedAlpha (glowCoreBaseAlpha + (1.0f - glowCoreBaseAlpha) * juce::jlimit (0.0f, 1.0f, t)));
    g.fillEllipse (circle (glowCoreRadiusPx));
}

void OspraneVovuEditor::drawFooter (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    // The top of the footer strip. Everything in the footer hangs from it, so the strip follows
    // the bottom edge when the editor's height changes.
    const auto b = bounds.getBottom() - footerHeightPx;

    g.setColour (Palette::accent.withAlpha (footerRuleAlpha));
    g.fillRect (juce::Rectangle<float> (footerMarginPx, b - footerRuleAbovePx, bounds.getWidth() - 2.0f * footerMarginPx, 1.0f));

    drawMark (g, markX, b + markBelowPx, markSizePx, Palette::textLabel, Palette::logoBlue, markStrokePx);

    const auto makerFont = makeFont (makerTextPx, Weight::regular, makerTracking);
    g.setColour (Palette::textLabel);
    drawTrackedText (g, "CORVAIN", makerFont, makerX, b + makerBaselineBelowPx, juce::Justification::left);

    const auto k = makerTracking * makerTextPx;
    // The second word starts after the first word's width plus 0.6 of a capital A measured without
    // its tracking. Tracking k is 0.28 x 9.5 = 2.66, so an A measuring 8.66 counts as 6 and adds a
    // gap of 3.6 px.
    const auto x2 = makerX + juce::jmax (0.0f, makerFont.getStringWidthFloat ("CORVAIN") - k) + k
                  + secondWordGapPerCapitalA * juce::jmax (0.0f, makerFont.getStringWidthFloat ("A") - k);

    g.setColour (Palette::logoBlue);
    drawTrackedText (g, "AUDIO", makeFont (makerTextPx, Weight::light, makerTracking), x2, b + makerBaselineBelowPx, juce::Justification::left);
}

void OspraneVovuEditor::drawMark (juce::Graphics& g, float x, float y, float size, juce::Colour ridgeColour,
                                  juce::Colour riverColour, float strokeWidth)
{
    const auto s = size / markGridUnits;
    // Maps the drawing grid so that its point (2, 16) lands on (x, y). At size 22 one grid unit is
    // 22 / 96, about 0.229 px, and the ridge's start at (6, 66) comes out 0.92 px right of x and
    // 11.46 px below y.
    const juce::AffineTransform toEditor (s, 0.0f, x - 2.0f * s, 0.0f, s, y - 16.0f * s);

    juce::Path ridge;
    ridge.startNewSubPath (6.0f, 66.0f);
    for (const auto& point : { juce::Point<float> (24, 42), { 34, 52 }, { 52, 22 }, { 70, 50 }, { 78, 42 }, { 94, 62 } })
        ridge.lineTo (point);

    juce::Path river;
    // The river begins at the ridge's last point; change both together or the two strokes come
    // apart.
    river.startNewSubPath (94.0f, 62.0f);
    river.cubicTo (70.0f, 64.0f, 46.0f, 60.0f, 40.0f, 70.0f);
    river.cubicTo (34.0f, 80.0f, 60.0f, 82.0f, 52.0f, 94.0f);

    const juce::PathStrokeType stroke (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (ridgeColour);
    // JUCE applies the transform to the path before stroking it, so strokeWidth stays in editor
    // pixels and is not shrunk along with the grid.
    g.strokePath (ridge, stroke, toEditor);
    g.setColour (riverColour);
    g.strokePath (river, stroke, toEditor);
}
