// The painted panel: colours at the coordinates the design fixes, and the
// whole default picture against a committed reference.
//
// To approve a deliberate visual change, run the tests once with
// VOVU_UPDATE_REFERENCE_PICTURES=1 and commit tests/editor/reference/.

#include "EditorTestSupport.h"

#include "editor/Typefaces.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editortest;

namespace
{
const juce::Colour backgroundTop (0xFF2E2426);
const juce::Colour backgroundBottom (0xFF140F10);
const juce::Colour accent (0xFFE8A07E);

juce::Colour backgroundAt (float y)
{
    return backgroundTop.interpolatedWith (backgroundBottom, y / 530.0f);
}

::testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto d = std::max ({ std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                               std::abs (actual.getBlue() - expected.getBlue()), std::abs (actual.getAlpha() - expected.getAlpha()) });
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

int amberPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (auto c = image.getPixelAt (x, y); c.getRed() > c.getBlue() + 80 && c.getRed() > 150)
                ++count;
    return count;
}

struct DefaultPicture : ::testing::Test
{
    static void SetUpTestSuite()
    {
        EditorRig rig;
        picture = render (*rig.editor);
        savePicture (picture, "default");
    }
    static void TearDownTestSuite() { picture = {}; }
    static inline juce::Image picture;
};
} // namespace

TEST_F (DefaultPicture, BackgroundGradientFromTopToBottom)
{
    ASSERT_EQ (picture.getWidth(), 860);
    ASSERT_EQ (picture.getHeight(), 530);
    EXPECT_TRUE (closeTo (picture.getPixelAt (300, 0), backgroundTop, 1));
    EXPECT_TRUE (closeTo (picture.getPixelAt (430, 529), backgroundBottom, 1));
    EXPECT_TRUE (closeTo (picture.getPixelAt (620, 265), backgroundAt (265.0f)));
    EXPECT_EQ (juce::Colour (0xFF1C1617).darker (0.4f), backgroundBottom);
}

TEST_F (DefaultPicture, HeaderRowAndFooterRules)
{
    struct Rule { int x, y; juce::uint8 alpha; };
    const Rule rules[] = { { 300, 84, 0x59 }, { 5, 84, 0x59 }, { 855, 84, 0x59 },   // header: full width
                           { 300, 300, 0x2c }, { 36, 300, 0x2c }, { 609, 300, 0x2c }, // row: 36 .. 610
                           { 300, 496, 0x35 }, { 36, 496, 0x35 }, { 823, 496, 0x35 } }; // footer: 36 .. 824
    for (const auto& r : rules)
    {
        SCOPED_TRACE (juce::String (r.x) + "," + juce::String (r.y));
        EXPECT_TRUE (closeTo (picture.getPixelAt (r.x, r.y), backgroundAt ((float) r.y + 0.5f).overlaidWith (accent.withAlpha (r.alpha))));
        EXPECT_TRUE (closeTo (picture.getPixelAt (r.x, r.y - 1), backgroundAt ((float) r.y - 0.5f)));
        EXPECT_TRUE (closeTo (picture.getPixelAt (r.x, r.y + 1), backgroundAt ((float) r.y + 1.5f)));
    }
    EXPECT_TRUE (closeTo (picture.getPixelAt (30, 300), backgroundAt (300.5f)));
    EXPECT_TRUE (closeTo (picture.getPixelAt (615, 300), backgroundAt (300.5f)));
    EXPECT_TRUE (closeTo (picture.getPixelAt (30, 496), backgroundAt (496.5f)));
}

TEST_F (DefaultPicture, GlowLampAtRest)
{
    // Both glows 0 (warmth 30 % gives a little): ring, halo and a dim core at (804, 48).
    const auto core = picture.getPixelAt (804, 48);
    EXPECT_GT (core.getRed(), core.getBlue() + 40);
    EXPECT_LT (core.getRed(), 0xE8); // not opaque

    EditorRig rig;
    rig.editor.reset();
    rig.setParameter ("warmth", 0.0f);
    rig.editor = std::make_unique<OspraneVovuEditor> (rig.processor);
    const auto rest = render (*rig.editor);
    const auto bg = backgroundAt (48.5f);
    EXPECT_TRUE (closeTo (rest.getPixelAt (804, 48), bg.overlaidWith (accent.withAlpha ((juce::uint8) 11))
                                                      .overlaidWith (accent.withAlpha ((juce::uint8) 131))));
    EXPECT_TRUE (closeTo (rest.getPixelAt (804, 42), bg.overlaidWith (accent.withAlpha ((juce::uint8) 11)))); // halo only
    EXPECT_GT (rest.getPixelAt (804, 39).getRed(), bg.getRed() + 10);                                         // the ring
    EXPECT_TRUE (closeTo (rest.getPixelAt (804, 36), bg));                                                    // outside
}

TEST_F (DefaultPicture, ValueArcPresentOrAbsentByPosition)
{
    // Feedback at 40 %: the arc passes the left side of the dial (centre 252, 196; radius 39.2).
    EXPECT_TRUE (amberPixels (picture, { 211, 194, 3, 4 }) > 0);
    // Dry Drive at 0: no arc on the left side of its dial (centre 93, 383; radius 25.3).
    EXPECT_EQ (amberPixels (picture, { 66, 381, 3, 4 }), 0);
    EXPECT_GT (picture.getPixelAt (67, 383).getBrightness(), backgroundAt (383.0f).getBrightness()); // the faint track
}

TEST_F (DefaultPicture, SelectedCharacterAndReadoutInTheAccent)
{
    // TUBE's name box in editor coordinates: (629.9, 207.8, 52, 14); TAPE's (653.9, 172.1, 52, 14).
    EXPECT_GT (amberPixels (picture, { 630, 208, 52, 14 }), 10);
    EXPECT_EQ (amberPixels (picture, { 654, 172, 52, 14 }), 0);
    EXPECT_EQ (amberPixels (picture, { 762, 172, 52, 14 }), 0);
    EXPECT_EQ (amberPixels (picture, { 786, 208, 46, 14 }), 0);

    // "375 ms" centred on x 556, baseline 53.
    EXPECT_GT (amberPixels (picture, { 530, 40, 52, 14 }), 20);
    EXPECT_EQ (amberPixels (picture, { 490, 30, 30, 34 }), 0);
}

TEST_F (DefaultPicture, MatchesTheReferencePicture)
{
    // Compared at half size, which keeps the committed file small.
    EditorRig rig;
    const auto small = render (*rig.editor, 0.5f);
    const auto reference = referenceFolder().getChildFile ("default-editor.png");

    if (juce::SystemStats::getEnvironmentVariable ("VOVU_UPDATE_REFERENCE_PICTURES", {}) == "1")
    {
        reference.getParentDirectory().createDirectory();
        reference.deleteFile();
        juce::FileOutputStream out (reference);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (small, out));
        GTEST_SKIP() << "reference written to " << reference.getFullPathName();
    }

    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_TRUE (expected.isValid()) << "no reference picture at " << reference.getFullPathName();
    ASSERT_EQ (expected.getBounds(), small.getBounds());

    int differing = 0;
    double total = 0;
    for (int y = 0; y < small.getHeight(); ++y)
        for (int x = 0; x < small.getWidth(); ++x)
        {
            const auto a = small.getPixelAt (x, y), b = expected.getPixelAt (x, y);
            const auto d = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                       std::abs (a.getBlue() - b.getBlue()) });
            total += d;
            differing += d > 16;
        }
    const auto pixels = small.getWidth() * small.getHeight();
    savePicture (small, "default-half");
    EXPECT_LT (differing, pixels / 1000) << "pixels that differ clearly from the reference";
    EXPECT_LT (total / pixels, 0.5) << "mean difference per pixel";
}

TEST (EditorPicture, SyncPingPongAndBbd)
{
    EditorRig rig;
    rig.setParameter ("sync", 1.0f);
    rig.setParameter ("pingpong", 1.0f);
    rig.setParameter ("character", 3.0f);
    rig.editor->timerCallback();
    const auto picture = render (*rig.editor);
    savePicture (picture, "sync-pingpong-bbd");

    EXPECT_GT (amberPixels (picture, { 656, 375, 6, 6 }), 10);  // Sync's LED (centred at 659, 378)
    EXPECT_GT (amberPixels (picture, { 738, 375, 6, 6 }), 10);  // Ping-Pong's LED (741, 378)
    EXPECT_GT (amberPixels (picture, { 786, 208, 46, 14 }), 10); // BBD lit
    EXPECT_EQ (amberPixels (picture, { 630, 208, 52, 14 }), 0);  // TUBE not
    EXPECT_GT (amberPixels (picture, { 500, 40, 20, 14 }), 5);   // the longer readout "1/8D   375 ms"
    EXPECT_EQ (amberPixels (picture, { 60, 140, 40, 10 }), 0);   // the division knob's label is white, no arc there
}

TEST (EditorPainting, TitleRunsAdvanceByTheirWidthsAndOneGap)
{
    EditorRig rig;
    juce::Image image (juce::Image::ARGB, 860, 100, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto font = makeFont (34.0f, 0, 0.42f);

    const auto end = EditorInspector::drawTitleRuns (*rig.editor, g, 40.0f, 48.0f,
                                                     { { "OSPRANE", Palette::textBright }, { "VOVU", Palette::accent } }, 34.0f);
    EXPECT_NEAR (end, 40.0f + font.getStringWidthFloat ("OSPRANE") + 0.41f * 34.0f + font.getStringWidthFloat ("VOVU"), 1.0e-3f);
    EXPECT_NEAR (EditorInspector::drawTitleRuns (*rig.editor, g, 10.0f, 48.0f, { { "VOVU", Palette::accent } }, 34.0f),
                 10.0f + font.getStringWidthFloat ("VOVU"), 1.0e-3f);
    EXPECT_EQ (EditorInspector::drawTitleRuns (*rig.editor, g, 10.0f, 48.0f, {}, 34.0f), 10.0f);
}

TEST (EditorPainting, PanelCaptionOnlyWithATitle)
{
    EditorRig rig;
    const auto panel = [&] (const juce::String& title)
    {
        juce::Image image (juce::Image::ARGB, 240, 160, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF2E2426));
        EditorInspector::drawPanel (*rig.editor, g, { 20.0f, 20.0f, 196.0f, 120.0f }, title);
        return image;
    };
    const auto captionInk = [] (const juce::Image& image)
    {
        int bright = 0;
        for (int y = 26; y < 40; ++y)
            for (int x = 30; x < 120; ++x)
                bright += image.getPixelAt (x, y).getBrightness() > 0.5f;
        return bright;
    };

    EXPECT_GT (captionInk (panel ("MODE")), 20);
    EXPECT_EQ (captionInk (panel ({})), 0);

    // The body is lit: white at alpha 0x16 near the top over the background.
    const auto plain = panel ({});
    EXPECT_GT (plain.getPixelAt (120, 30).getBrightness(), juce::Colour (0xFF2E2426).getBrightness());
    // The shadow sits below the panel, darker than the background.
    EXPECT_LT (plain.getPixelAt (120, 142).getBrightness(), juce::Colour (0xFF2E2426).getBrightness());
}

namespace
{
// Pixels in `area` of `picture` that differ clearly from `plain`.
int changedPixels (const juce::Image& picture, const juce::Image& plain, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto a = picture.getPixelAt (x, y), b = plain.getPixelAt (x, y);
            count += std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                 std::abs (a.getBlue() - b.getBlue()) }) > 40;
        }
    return count;
}

// Opens Mix's typed-value field and shows the keyboard focus ring on Feedback,
// on the selector and on Sync, as tabbing to each would.
void openFieldAndRings (OspraneVovuEditor& e)
{
    EditorInspector::knob (e, "mix").showValueField();
    EditorInspector::knob (e, "feedback").slider.focusGained (juce::Component::focusChangedByTabKey);
    EditorInspector::characterSwitch (e).focusGained (juce::Component::focusChangedByTabKey);
    EditorInspector::syncButton (e).focusGained (juce::Component::focusChangedByTabKey);
}
} // namespace

TEST (EditorPicture, TypedValueFieldAndFocusRingsInThePalette)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto plain = render (e);

    // Focus from a mouse click shows no ring.
    EditorInspector::knob (e, "feedback").slider.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (changedPixels (render (e), plain, e.getLocalBounds()), 0);

    openFieldAndRings (e);
    const auto picture = render (e);
    savePicture (picture, "typed-value-and-focus-rings");

    // The field over Mix's value text (492, 245, 96, 17): an amber outline, the old text "30%" selected.
    auto* field = EditorInspector::knob (e, "mix").openValueField();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "30%");
    EXPECT_EQ (e.getLocalArea (field, field->getLocalBounds()), juce::Rectangle<int> (492, 245, 96, 17));
    EXPECT_GT (amberPixels (picture, { 492, 245, 96, 1 }), 60);
    EXPECT_GT (changedPixels (picture, plain, { 492, 245, 96, 17 }), 200);

    // The ring around Feedback's dial (centre 252, 196), about 49 pixels out,
    // in the palette's bright text colour; nothing changes further out.
    const auto ringPixel = picture.getPixelAt (252 + 49, 196);
    EXPECT_GT (ringPixel.getBrightness(), 0.6f);
    EXPECT_LT (std::abs (ringPixel.getHue() - Palette::focusRing.getHue()), 0.1f);
    EXPECT_EQ (changedPixels (picture, plain, { 252 + 53, 150, 10, 90 }), 0);
    EXPECT_GT (changedPixels (picture, plain, { 202, 146, 100, 100 }), 200);

    // The selector's ring and Sync's (646, 366, 74, 24).
    EXPECT_GT (changedPixels (picture, plain, { 646, 366, 74, 1 }), 30);
    EXPECT_GT (changedPixels (picture, plain, EditorInspector::characterSwitch (e).getBounds()), 150);

    // Nothing else on the panel changes.
    EXPECT_EQ (changedPixels (picture, plain, { 0, 0, 180, 530 }), 0);
    EXPECT_EQ (changedPixels (picture, plain, { 0, 460, 860, 70 }), 0);
}

TEST (EditorScale, AtTheHostsScaleOfTwoTheWindowFieldAndRingsAreTwiceTheSize)
{
    // A host's content scale factor reaches the editor as setScaleFactor; the
    // host's window then holds the editor's transformed bounds.
    EditorRig rig;
    auto& e = *rig.editor;
    const auto plain = render (e, 2.0f);
    e.setScaleFactor (2.0f);

    juce::Component window;
    window.addAndMakeVisible (e);
    const auto area = window.getLocalArea (&e, e.getLocalBounds());
    EXPECT_EQ (area, juce::Rectangle<int> (0, 0, 1720, 1060));
    window.setSize (area.getWidth(), area.getHeight());

    openFieldAndRings (e);
    auto* field = EditorInspector::knob (e, "mix").openValueField();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (window.getLocalArea (field, field->getLocalBounds()), juce::Rectangle<int> (984, 490, 192, 34));

    const auto picture = render (window);
    savePicture (picture, "scale-2-typed-value-and-focus-rings");
    ASSERT_EQ (picture.getWidth(), 1720);
    ASSERT_EQ (picture.getHeight(), 1060);

    // Drawn at twice the size: the field's outline along its top edge and
    // the ring twice as far out from Feedback's dial, nothing beyond it.
    EXPECT_GT (amberPixels (picture, { 984, 490, 192, 2 }), 150);
    EXPECT_GT (picture.getPixelAt (2 * (252 + 49), 2 * 196).getBrightness(), 0.6f);
    EXPECT_EQ (changedPixels (picture, plain, { 2 * (252 + 53), 300, 20, 180 }), 0);

    window.removeChildComponent (&e);
}
