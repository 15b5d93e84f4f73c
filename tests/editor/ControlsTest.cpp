// The knob and the character selector on their own: geometry, mouse handling
// and edge input.

#include "EditorTestSupport.h"

#include "editor/Knob.h"
#include "editor/SelectorSwitch.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
// Checks the knob and the selector switch without an editor around them, by feeding them made-up
// mouse events and reading back what they did. KnobRig ties a knob to a real processor, so a
// gesture is judged by the raw parameter value it leaves behind. SwitchRig has no processor: it
// records each index the switch asks for and leaves selectedIndex alone unless a test writes it. A
// drag needs a press first, since drag events carry the press position. Expected positions are
// pixels for the rigs' sizes, so a layout change means new numbers.
constexpr float pi = juce::MathConstants<float>::pi;
const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

// The processor is declared before the knob because the knob's constructor takes its apvts;
// destruction runs in reverse, so the knob goes first.
struct KnobRig
{
    KnobRig (const juce::String& id, bool large = true, int w = 144, int h = 190)
        : knob (processor.apvts, id, id, large)
    {
        knob.setBounds (0, 0, w, h);
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        auto& s = knob.slider;
        s.mouseDown (mouseEvent (s, from, from, leftButton));
        s.mouseDrag (mouseEvent (s, to, from, leftButton, 1, true));
        s.mouseUp (mouseEvent (s, to, from, juce::ModifierKeys(), 1, true));
    }

    // getRawParameterValue returns null for an unknown id, so this may only be asked for
    // parameters that exist.
    float raw (const juce::String& id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    OspraneVovuProcessor processor;
    Knob knob;
};
} // namespace

TEST (Knob, SliderPlacedInItsCell)
{
    // The dial keeps its size and is centred in what the label and value strips leave. In the 15
    // pixel cell nothing is left below y = 15, so the 96 pixel dial starts at 15 - 48 = -33; in
    // the 30 pixel cell the label ends at 17 and the 62 pixel dial starts at 17 - 31 = -14.
    struct Case { bool large; int w, h; juce::Rectangle<int> slider; };
    const Case cases[] = { { true, 144, 190, { 24, 48, 96, 96 } },
                           { false, 115, 140, { 26, 40, 62, 62 } },
                           { true, 144, 15, { 24, -33, 96, 96 } },   // the label strip takes all 15 pixels
                           { false, 115, 30, { 26, -14, 62, 62 } } }; // label 17, value strip the other 13, none left

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        KnobRig rig ("mix", c.large, c.w, c.h);
        EXPECT_EQ (rig.knob.slider.getBounds(), c.slider);
    }
}

TEST (Knob, RotaryFromLowerLeftToLowerRightWithStops)
{
    KnobRig rig ("feedback");
    const auto& s = rig.knob.slider;
    EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // JUCE measures rotary angles clockwise from twelve o'clock. 1.2 pi is 216 degrees, lower
    // left; 2.8 pi is 504, a full turn past 144, lower right. The end lies above 2 pi so that the
    // sweep runs over the top.
    EXPECT_FLOAT_EQ (s.getRotaryParameters().startAngleRadians, 1.2f * pi);
    EXPECT_FLOAT_EQ (s.getRotaryParameters().endAngleRadians, 2.8f * pi);
    EXPECT_TRUE (s.getRotaryParameters().stopAtEnd);
    EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (s.getVelocityBasedMode());
}

TEST (Knob, DoubleClickAndAltClickReturnToTheDefault)
{
    struct Case { const char* id; float moved; float expected; };
    const Case cases[] = { { "feedback", 0.9f, 0.4f }, { "time", 1500.0f, 375.0f }, { "output", -12.0f, 0.0f }, { "division", 2.0f, 6.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        KnobRig rig (c.id);
        auto& s = rig.knob.slider;
        const juce::Point<float> centre (48.0f, 48.0f);

        // The synchronous notification lets the attachment write the parameter before setValue
        // returns. The check that follows makes sure the knob has left its default, or a reset
        // that does nothing could pass.
        s.setValue (c.moved, juce::sendNotificationSync);
        ASSERT_NEAR (rig.raw (c.id), c.moved, 1.0e-3f);
        s.mouseDoubleClick (mouseEvent (s, centre, centre, leftButton, 2));
        EXPECT_NEAR (rig.raw (c.id), c.expected, 1.0e-3f);

        s.setValue (c.moved, juce::sendNotificationSync);
        const juce::ModifierKeys altClick (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
        s.mouseDown (mouseEvent (s, centre, centre, altClick));
        s.mouseUp (mouseEvent (s, centre, centre, juce::ModifierKeys::altModifier));
        EXPECT_NEAR (rig.raw (c.id), c.expected, 1.0e-3f);
    }
}

TEST (Knob, TwoHundredTwentyPixelsCoverTheRangeAndTheEndsStop)
{
    // 220 pixels span the range, with up and right counting as positive: 110 up gives 110 / 220 =
    // 0.5, 55 right plus 55 up gives the same, and 22 to the left takes 0.1 off 0.5. The 600 pixel
    // rows go far past the range and must be held at its ends.
    struct Case { float start; juce::Point<float> offset; float expected; };
    const Case cases[] = {
        { 0.0f, { 0.0f, -110.0f }, 0.5f },   // up raises
        { 0.0f, { 110.0f, 0.0f }, 0.5f },    // right raises
        { 0.0f, { 55.0f, -55.0f }, 0.5f },   // both add up
        { 0.0f, { 0.0f, -600.0f }, 1.0f },   // beyond the end: stays at the end
        { 1.0f, { 0.0f, 600.0f }, 0.0f },    // and at the start
        { 0.5f, { -22.0f, 0.0f }, 0.4f },    // left lowers
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offset.toString());
        KnobRig rig ("mix");
        rig.knob.slider.setValue (c.start, juce::sendNotificationSync);
        const juce::Point<float> from (48.0f, 48.0f);
        rig.drag (from, from + c.offset);
        EXPECT_NEAR (rig.raw ("mix"), c.expected, 1.0e-3f);
    }
}

TEST (Knob, ValueTextsComeFromTheParameter)
{
    // The value text is drawn under the dial: compare pictures of two values
    // whose texts differ and of two whose texts are the same.
    KnobRig rig ("division");
    const auto picture = [&] (float v)
    {
        rig.knob.slider.setValue (v, juce::sendNotificationSync);
        return render (rig.knob);
    };
    const auto textRow = [] (const juce::Image& image)
    {
        juce::String row; // ink per column of the value strip
        for (int x = 0; x < image.getWidth(); ++x)
        {
            int ink = 0;
            // Rows 146 to 161 lie below the dial, which ends at 48 + 96 = 144. With the dial
            // included, two pictures could differ although their texts are the same.
            for (int y = 146; y < 162; ++y)
                ink += image.getPixelAt (x, y).getAlpha() > 128;
            row << ink << ",";
        }
        return row;
    };
    const auto dotted = textRow (picture (6.0f));
    EXPECT_EQ (rig.processor.apvts.getParameter ("division")->getCurrentValueAsText(), "1/8D");
    const auto triplet = textRow (picture (7.0f));
    EXPECT_EQ (rig.processor.apvts.getParameter ("division")->getCurrentValueAsText(), "1/4T");
    const auto snapped = textRow (picture (6.2f));
    EXPECT_NE (dotted, triplet);
    EXPECT_EQ (dotted, snapped);
}

TEST (Knob, WithoutItsParameterItMovesFreelyAndDrawsNoValue)
{
    OspraneVovuProcessor processor;
    // Without a parameter the slider has no steps to snap to, so 0.7 must survive as it is; the
    // double click and the drawing only have to get through.
    Knob knob (processor.apvts, "nosuchparameter", "Ghost", false);
    knob.setBounds (0, 0, 115, 140);
    knob.slider.setValue (0.7, juce::sendNotificationSync);
    EXPECT_NEAR (knob.slider.getValue(), 0.7, 1.0e-9);
    const juce::Point<float> centre (31.0f, 31.0f);
    knob.slider.mouseDoubleClick (mouseEvent (knob.slider, centre, centre, leftButton, 2));
    const auto image = render (knob);
    EXPECT_EQ (image.getWidth(), 115);
}

//==============================================================================
namespace
{
// Stands in for the switch's owner. onChange only notes the request, so selectedIndex keeps its
// starting value and even a request for the index already selected shows up.
struct SwitchRig
{
    explicit SwitchRig (int selected = 3, juce::StringArray names = { "Tube", "Tape", "Iron", "BBD" })
    {
        selector.items = names;
        selector.selectedIndex = selected;
        selector.setBounds (0, 0, 176, 150);
        selector.onChange = [this] (int i) { asked.push_back (i); };
    }

    void press (juce::Point<float> at)
    {
        downAt = at;
        selector.mouseDown (mouseEvent (selector, at, at, leftButton));
    }

    // dy is the distance from the press, not from the previous move: -15 followed by -20 is 5
    // pixels more, not 20. Negative is up.
    void dragBy (float dy)
    {
        selector.mouseDrag (mouseEvent (selector, downAt + juce::Point<float> (0.0f, dy), downAt, leftButton, 1, true));
    }

    SelectorSwitch selector;
    std::vector<int> asked;
    juce::Point<float> downAt;
};

// The switch's centre is (88, 93); names sit 52.92 pixels from it.
const juce::Point<float> switchCentre (88.0f, 93.0f);
} // namespace

TEST (SelectorSwitch, FourNamesAroundTheKnob)
{
    SwitchRig rig;
    const float degrees[] = { -80.0f, -32.0f, 32.0f, 80.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (rig.selector.optionAngle (i), degrees[i] * pi / 180.0f, 1.0e-5f);
    EXPECT_NEAR (rig.selector.optionAngle (9), 80.0f * pi / 180.0f, 1.0e-5f);   // clamped
    EXPECT_NEAR (rig.selector.optionAngle (-2), -80.0f * pi / 180.0f, 1.0e-5f);

    struct Box { float x, y; };
    // Each box hangs outward from its anchor on the circle. First name: anchor x = 88 - 52.92 *
    // sin 80 = 35.884, minus the width 52 gives -16.116; anchor y = 93 - 52.92 * cos 80 = 83.811,
    // minus half the height gives 76.811. Names on the right start at their anchor: 88 + 52.92 *
    // sin 32 = 116.044.
    const Box boxes[] = { { -16.116f, 76.811f }, { 7.956f, 41.122f }, { 116.044f, 41.122f }, { 140.116f, 76.811f } };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto box = rig.selector.labelBounds (i);
        EXPECT_NEAR (box.getX(), boxes[i].x, 0.01f);
        EXPECT_NEAR (box.getY(), boxes[i].y, 0.01f);
        EXPECT_EQ (box.getWidth(), 52.0f);
        EXPECT_EQ (box.getHeight(), 14.0f);
    }
}

TEST (SelectorSwitch, OtherNumbersOfNames)
{
    SwitchRig three (0, { "A", "B", "C" });
    EXPECT_NEAR (three.selector.optionAngle (0), -80.0f * pi / 180.0f, 1.0e-5f);
    EXPECT_NEAR (three.selector.optionAngle (1), 0.0f, 1.0e-5f);
    EXPECT_NEAR (three.selector.optionAngle (2), 80.0f * pi / 180.0f, 1.0e-5f);
    EXPECT_NEAR (three.selector.labelBounds (1).getCentreX(), 88.0f, 1.0e-4f); // centred on its anchor

    // Five names spread evenly over the 160 degrees, 40 apart, so the second is at -80 + 40 = -40.
    SwitchRig five (0, { "A", "B", "C", "D", "E" });
    EXPECT_NEAR (five.selector.optionAngle (1), -40.0f * pi / 180.0f, 1.0e-5f);
    EXPECT_NEAR (five.selector.labelBounds (2).getCentreX(), 88.0f, 1.0e-4f);

    SwitchRig one (0, { "Only" });
    EXPECT_NEAR (one.selector.optionAngle (0), -80.0f * pi / 180.0f, 1.0e-5f);
    SwitchRig two (0, { "A", "B" });
    EXPECT_NEAR (two.selector.optionAngle (1), 80.0f * pi / 180.0f, 1.0e-5f);
}

TEST (SelectorSwitch, ClicksOnNamesAndOnTheKnob)
{
    // A name accepts clicks slightly outside its box, 3 pixels but not 5; the knob accepts them
    // strictly less than 26 pixels from its centre. The edges used are 76.811 + 14 = 90.811 and
    // 116.044 + 52 = 168.044.
    struct Case { const char* what; int selected; juce::Point<float> at; std::vector<int> asked; };
    const Case cases[] = {
        { "knob steps from the last to the first", 3, switchCentre, { 0 } },
        { "knob steps to the next", 1, switchCentre + juce::Point<float> (5.0f, 5.0f), { 2 } },
        { "first name", 3, { 10.0f, 83.8f }, { 0 } },
        { "the selected name is asked again", 3, { 166.0f, 83.8f }, { 3 } },
        { "3 px above the second name", 3, { 33.9f, 41.122f - 3.0f }, { 1 } },
        { "5 px above the second name", 3, { 33.9f, 41.122f - 5.0f }, {} },
        { "3 px below the first name", 3, { 10.0f, 90.811f + 3.0f }, { 0 } },
        { "5 px below the first name", 3, { 10.0f, 90.811f + 5.0f }, {} },
        { "3 px right of the third name's box", 0, { 168.044f + 3.0f, 48.0f }, { 2 } },
        { "5 px right of the third name's box", 0, { 168.044f + 5.0f, 48.0f }, {} },
        { "25.9 from the centre", 2, switchCentre + juce::Point<float> (25.9f, 0.0f), { 3 } },
        { "26.0 from the centre", 2, switchCentre + juce::Point<float> (26.0f, 0.0f), {} },
        { "26.0 below the centre", 2, switchCentre + juce::Point<float> (0.0f, 26.0f), {} },
        { "nowhere", 0, { 88.0f, 145.0f }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SwitchRig rig (c.selected);
        rig.press (c.at);
        EXPECT_EQ (rig.asked, c.asked);
        EXPECT_EQ (rig.selector.dragStartIndex, c.selected);
        EXPECT_EQ (rig.selector.selectedIndex, c.selected); // the owner sets it, not the switch
    }
}

TEST (SelectorSwitch, VerticalDragStepsEveryThirtyPixels)
{
    // Steps are the distance over 30, halves rounded away from zero, added to the index at the
    // press: -45 is 1.5, so 2 steps, and 1 + 2 = 3; -44 is 1.47, so 1 step, and 3 + 1 is held at
    // 3, which asks nothing. selectedIndex stays put here, so repeats can only be avoided by
    // remembering the last request.
    struct Case { int selected; std::vector<float> moves; std::vector<int> asked; };
    const Case cases[] = {
        { 1, { -14.0f }, {} },
        { 1, { -15.0f }, { 2 } },
        { 1, { -45.0f }, { 3 } },
        { 1, { -15.0f, -20.0f, -29.0f }, { 2 } },          // asked once, not at every move
        { 1, { -15.0f, -45.0f, -400.0f }, { 2, 3 } },      // stops at the last option
        { 1, { 15.0f }, { 0 } },
        { 1, { 200.0f }, { 0 } },                          // stops at the first option
        { 0, { 200.0f }, {} },                             // already first: nothing to ask
        { 3, { -44.0f }, {} },
        { 2, { -15.0f, 0.0f, 14.0f }, { 3 } },             // back within half a step asks nothing
        { 2, { -15.0f, 16.0f }, { 3, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.selected) + " " + juce::String (c.moves.front()));
        SwitchRig rig (c.selected);
        rig.press ({ 88.0f, 145.0f }); // empty space below the knob
        for (auto dy : c.moves)
            rig.dragBy (dy);
        EXPECT_EQ (rig.asked, c.asked);
    }
}

TEST (SelectorSwitch, ClickedPickIsNotUndoneByTheFollowingMouseMoves)
{
    // A click on IRON asks for it; the owner shows it while the button is
    // still down; small moves then ask for nothing.
    SwitchRig rig (0);
    rig.press ({ 140.0f, 48.0f });
    ASSERT_EQ (rig.asked, std::vector<int> ({ 2 }));
    // The test plays the owner here. The index shown is now 2 while the one at the press was 0,
    // and moves under half a step must not ask for 0 again.
    rig.selector.selectedIndex = 2;
    for (auto dy : { 1.0f, 3.0f, -2.0f, 14.0f, -14.0f })
        rig.dragBy (dy);
    EXPECT_EQ (rig.asked, std::vector<int> ({ 2 }));

    // A real drag counts from the option selected before the click.
    rig.dragBy (-30.0f);
    // 30 pixels up is one step from 0, hence 1; counting from the shown 2 would give 3.
    EXPECT_EQ (rig.asked, std::vector<int> ({ 2, 1 }));
}

TEST (SelectorSwitch, WithoutNamesNothingFails)
{
    SwitchRig rig (0, {});
    rig.press (switchCentre);
    rig.dragBy (-60.0f);
    rig.dragBy (60.0f);
    EXPECT_TRUE (rig.asked.empty());
    const auto image = render (rig.selector);
    EXPECT_EQ (image.getWidth(), 176);

    // Calling an empty std::function throws, so the switch has to test onChange before passing on
    // a request.
    rig.selector.onChange = nullptr;
    rig.selector.items = { "A", "B" };
    rig.press (switchCentre); // no callback set: nothing to call
}

TEST (SelectorSwitch, SelectedNameIsLitInTheAccent)
{
    // Counts pixels that are more than half opaque and clearly more red than blue. Columns start
    // at 0 because the first name's box begins at -16; past the right edge getPixelAt gives a
    // transparent colour.
    const auto amberInBox = [] (const juce::Image& image, juce::Rectangle<float> box)
    {
        int amber = 0;
        for (int y = (int) box.getY(); y < (int) box.getBottom(); ++y)
            for (int x = juce::jmax (0, (int) box.getX()); x < (int) box.getRight(); ++x)
                if (auto c = image.getPixelAt (x, y); c.getAlpha() > 128 && c.getRed() > c.getBlue() + 60)
                    ++amber;
        return amber;
    };

    for (int selected = 0; selected < 4; ++selected)
    {
        SCOPED_TRACE (selected);
        SwitchRig rig (selected);
        const auto image = render (rig.selector);
        for (int i = 0; i < 4; ++i)
        {
            const auto amber = amberInBox (image, rig.selector.labelBounds (i));
            if (i == selected)
                EXPECT_GT (amber, 5) << "name " << i;
            else
                EXPECT_EQ (amber, 0) << "name " << i;
        }
    }
}
