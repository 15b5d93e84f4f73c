// Typed values, fine drags, the wheel and the keys, through the real editor's
// controls and the parameters they are attached to.

#include "EditorTestSupport.h"
#include "plugin/ParameterText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editortest;

namespace
{
const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys shiftDrag (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// Counts the host-visible traffic of one parameter.
struct GestureCount : juce::AudioProcessorListener
{
    // The listener callbacks carry only a parameter's index, so the id is turned into one here. If
    // no parameter has the id, watched stays -1 and all three counts stay at zero.
    GestureCount (juce::AudioProcessor& p, const juce::String& id) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
                watched = parameter->getParameterIndex();
        processor.addListener (this);
    }
    // The processor must still be alive here, so a count is declared after its rig and is
    // destroyed before it.
    ~GestureCount() override { processor.removeListener (this); }

    // The comparison adds 1 for the watched parameter and 0 for the others. A test creates its
    // count after setting the start value, which keeps that change out of the numbers.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes += index == watched; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == watched; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index == watched; }

    juce::AudioProcessor& processor;
    int watched = -1;
    int changes = 0, begins = 0, ends = 0;
};

juce::RangedAudioParameter& parameterOf (EditorRig& rig, const juce::String& id)
{
    // The id must exist, since the null that getParameter gives for an unknown one would be
    // dereferenced.
    return *rig.processor.apvts.getParameter (id);
}

float normalised (EditorRig& rig, const juce::String& id)
{
    // The position along the dial's travel, from 0 to 1. EditorRig::rawParameter gives the plain
    // value instead, such as 6500 for a Tone of 6.5 kHz.
    return parameterOf (rig, id).getValue();
}

// Clicks the knob's value text, types `text` key by key and presses Return.
void typeIntoKnob (Knob& knob, const juce::String& text, int finalKey = juce::KeyPress::returnKey)
{
    // The value text's baseline is 15 pixels below the dial's face; its
    // letters stand about 4 pixels above it.
    const auto dial = knob.slider.getBounds().toFloat();
    // The face is taken as 2 pixels narrower than the slider. For a slider 90 pixels wide that
    // gives a radius of 44, and 44 + 15 - 4 puts the click 55 pixels below the centre. If the
    // knob's layout changes, this sum has to follow.
    const juce::Point<float> onValueText (dial.getCentreX(), dial.getCentreY() + (dial.getWidth() - 2.0f) * 0.5f + 15.0f - 4.0f);
    // The press goes to the knob and not to its slider, so the position is in the knob's
    // coordinates.
    knob.mouseDown (mouseEvent (knob, onValueText, onValueText, leftButton));
    auto* field = knob.openValueField();
    // A failed ASSERT leaves only this helper. The calling test runs on, so it has to check the
    // result for itself.
    ASSERT_NE (field, nullptr) << "the value text opens the field";
    EXPECT_EQ (field->getHighlightedRegion().getLength(), field->getTotalNumChars()) << "the old text is selected";
    // With the whole text selected, one Backspace empties the field. Typing an empty text
    // therefore means pressing Return on an empty field.
    field->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)); // and cleared

    // Typed characters travel as the key press's text character, with no key code. The editing
    // keys above and below are the other way round.
    for (auto c : text)
        field->keyPressed (juce::KeyPress (0, juce::ModifierKeys(), c));
    // Return or Escape closes the field, so `field` is not used after this. Callers ask the knob
    // for openValueField again.
    field->keyPressed (juce::KeyPress (finalKey));
}

// In these tests a deltaY of 0.2 is one full notch upwards, and a negative one turns down.
// `smooth` marks a wheel that sends parts of a notch, such as 0.05 for a quarter.
juce::MouseWheelDetails notch (float deltaY, bool smooth = false)
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = smooth;
    wheel.isInertial = false;
    return wheel;
}

juce::MouseEvent wheelEvent (juce::Component& target, juce::ModifierKeys mods = {})
{
    const juce::Point<float> at (20.0f, 20.0f);
    // No button is held and the click count is 0, so the only modifiers are those the test asks
    // for.
    return mouseEvent (target, at, at, mods, 0);
}
} // namespace

//==============================================================================
TEST (TypedValue, EachExampleTextIsReadByEachKindOfKnobThroughItsParameter)
{
    const char* const texts[] = { "350", "1.5 s", "6.5k", "-3 dB", "Off", "1/4T" };
    // Time (ms and s), percentages, frequencies, gain, Dry Drive's "Off" and the
    // division's names.
    const char* const knobs[] = { "time", "feedback", "mix", "tone", "lowcut", "output", "drive", "division" };

    // Every pair gets a fresh rig, 48 in all, so no value or refusal notice is carried from one
    // pair to the next.
    for (const auto* id : knobs)
        for (const auto* text : texts)
        {
            SCOPED_TRACE (juce::String (id) + " <- \"" + text + "\"");
            EditorRig rig;
            auto& parameter = parameterOf (rig, id);
            parameter.setValueNotifyingHost (0.25f); // a quarter of the way: none of the texts
            // Read back and not assumed to be 0.25, because a stepped parameter such as Division
            // may settle on a neighbouring step.
            const auto before = parameter.getValue();
            // Numbers with their units for every number-valued knob; "Off"
            // for Dry Drive; note values for Division, which takes only them.
            const auto readable = juce::String (id) == "division" ? juce::String (text) == "1/4T"
                                : juce::String (text) == "Off" ? juce::String (id) == "drive"
                                                                 : juce::String (text) != "1/4T";
            EXPECT_EQ (vovu::parametertext::read (parameter, text).has_value(), readable);
            // Created after the start value is set, so that the counts below belong to the typed
            // text alone.
            GestureCount traffic (rig.processor, id);

            typeIntoKnob (EditorInspector::knob (*rig.editor, id), text);

            auto& knob = EditorInspector::knob (*rig.editor, id);
            EXPECT_EQ (knob.openValueField(), nullptr) << "Return closes the field";
            if (readable)
            {
                // The limit covers texts beyond the range: 350 typed into a percentage is expected
                // at the end of the dial, 1.0.
                EXPECT_NEAR (parameter.getValue(), juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text)), 1.0e-6f);
                // A typed value reaches the host as one complete gesture, begun once and ended
                // once.
                EXPECT_EQ (traffic.begins, 1);
                EXPECT_EQ (traffic.ends, 1);
                EXPECT_TRUE (knob.refusalNotice().isEmpty());
            }
            else
            {
                // Compared exactly: a refused text must not even write the old value back, which
                // the count of changes would show.
                EXPECT_EQ (parameter.getValue(), before);
                EXPECT_EQ (traffic.begins, 0);
                EXPECT_EQ (traffic.changes, 0);
                EXPECT_FALSE (knob.refusalNotice().isEmpty());
            }
        }
}

TEST (TypedValue, ExamplesLandOnTheirValues)
{
    // The expected numbers are plain values. "1.5 s" is 1500 ms, and "9 s" would be 9000 but stops
    // at 2000. Percentages are stored as fractions, with or without the sign, so "40%" is 0.4 and
    // "50" is 0.5. A division is its place in the list counted from 0, so "1/4T" is 7. Letter case
    // and outer spaces do not matter, as "off", "1/16d" and " 1/1 " show.
    struct Case { const char* id; const char* text; float expected; };
    const Case cases[] = {
        { "time", "350", 350.0f },        { "time", "1.5 s", 1500.0f },  { "time", "1.5s", 1500.0f },
        { "time", "350 ms", 350.0f },     { "time", "9 s", 2000.0f },    // beyond the end: the end
        { "tone", "6.5k", 6500.0f },      { "tone", "6.5 kHz", 6500.0f }, { "lowcut", "350", 350.0f },
        { "output", "-3 dB", -3.0f },     { "output", "+6", 6.0f },      { "output", "-3", -3.0f },
        { "feedback", "40%", 0.4f },      { "mix", "50", 0.5f },
        { "drive", "Off", 0.0f },         { "drive", "off", 0.0f },      { "drive", "35", 0.35f },
        { "division", "1/4T", 7.0f },     { "division", "1/16d", 3.0f }, { "division", " 1/1 ", 13.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- \"" + c.text + "\"");
        EditorRig rig;
        // Dry Drive starts half way up, so the 0 expected for "Off" can only come from the typed
        // text.
        rig.setParameter ("drive", 0.5f);
        typeIntoKnob (EditorInspector::knob (*rig.editor, c.id), c.text);
        // The tolerance grows with the value, since the parameter is stored as a position and
        // converted back. It is about 0.15 ms at 1500 ms, and the fixed part leaves 0.0001 where 0
        // is expected.
        EXPECT_NEAR (rig.rawParameter (c.id), c.expected, std::abs (c.expected) * 1.0e-4f + 1.0e-4f);
    }
}

TEST (TypedValue, TextTheParameterCannotReadChangesNothing)
{
    const juce::String tooLong = juce::String::repeatedString ("1", 40);
    // These range from nothing at all to texts that almost pass: a unit before its number, numbers
    // too large or too small for a float, doubled signs and points, and a name that belongs to
    // Character. The literal before the 5 is closed on purpose, because a hex escape takes in
    // every hex digit that follows it.
    const juce::String texts[] = { "", "   ", "abc", "ms 350", "nan", "inf", "-inf", "1e999", "1e-999999", "--3", "3..5",
                                   "0x10", "12/8", "\xe2\x82\xac" "5", "Tube", tooLong };
    const char* const knobs[] = { "time", "feedback", "tone", "output", "drive", "division" };

    for (const auto* id : knobs)
        for (const auto& text : texts)
        {
            SCOPED_TRACE (juce::String (id) + " <- \"" + text.substring (0, 12) + "\"");
            EditorRig rig;
            auto& parameter = parameterOf (rig, id);
            const auto before = parameter.getValue();
            GestureCount traffic (rig.processor, id);

            auto& knob = EditorInspector::knob (*rig.editor, id);
            EXPECT_FALSE (vovu::parametertext::read (parameter, text).has_value());
            // The text is tried on the reader, then on the knob directly and, where it fits,
            // through the field. All three have to refuse it.
            EXPECT_FALSE (knob.applyTypedText (text));
            // The forty ones would be cut to 32 on their way in, so the field would be tested with
            // another text than the one meant.
            if (text.length() <= vovu::parametertext::maxCharacters) // the field takes no more
                typeIntoKnob (knob, text);

            EXPECT_EQ (parameter.getValue(), before);
            // The sum covers both attempts. A gesture that begins and ends without a change would
            // also fail here, as the host would still see it.
            EXPECT_EQ (traffic.begins + traffic.changes + traffic.ends, 0);
            EXPECT_EQ (knob.refusalNotice(), "not a value");
        }
}

TEST (TypedValue, TheFieldTakesAtMostThirtyTwoCharacters)
{
    EditorRig rig;
    auto& knob = EditorInspector::knob (*rig.editor, "feedback");
    // Over-long typing ended by Escape comes first, to show that the field can be opened again
    // afterwards.
    typeIntoKnob (knob, juce::String::repeatedString ("9", 40), juce::KeyPress::escapeKey);
    knob.showValueField();
    auto* field = knob.openValueField();
    ASSERT_NE (field, nullptr);
    for (int i = 0; i < 40; ++i)
        field->keyPressed (juce::KeyPress (0, juce::ModifierKeys(), '5'));
    // Forty keys are more than the field has room for, so the length must be exactly the limit:
    // the surplus is dropped and the first characters stay.
    EXPECT_EQ (field->getText().length(), vovu::parametertext::maxCharacters);
}

TEST (TypedValue, EscapeCancelsAndTheNoticePasses)
{
    EditorRig rig;
    auto& knob = EditorInspector::knob (*rig.editor, "mix");
    GestureCount traffic (rig.processor, "mix");
    typeIntoKnob (knob, "90", juce::KeyPress::escapeKey);
    EXPECT_EQ (knob.openValueField(), nullptr);
    // 0.3 is the value a fresh rig gives Mix. The 90 that was typed must leave no trace in it.
    EXPECT_NEAR (rig.rawParameter ("mix"), 0.3f, 1.0e-6f);
    EXPECT_EQ (traffic.begins, 0);
    EXPECT_TRUE (knob.refusalNotice().isEmpty());

    // Return on the text as it was shown changes nothing either.
    knob.showValueField();
    knob.openValueField()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (knob.openValueField(), nullptr);
    // The count has been running since the top of the test, so this zero covers the Escape as well
    // as the Return.
    EXPECT_EQ (traffic.begins, 0);
    EXPECT_TRUE (knob.refusalNotice().isEmpty());

    // A refusal is shown until the value next changes.
    typeIntoKnob (knob, "loud");
    EXPECT_EQ (knob.refusalNotice(), "not a value");
    // The change comes from the parameter's side, not from the knob. The notice has to go at once,
    // without a tick of the editor's timer.
    rig.setParameter ("mix", 0.6f);
    EXPECT_TRUE (knob.refusalNotice().isEmpty());
}

//==============================================================================
TEST (FineDrag, ShiftMovesATenthAsFarWithoutAJump)
{
    // Each move holds the distance from the press point, negative upwards, and whether Shift is
    // down. The full travel is 220 pixels, or 2200 with Shift, and Mix starts at 0.3. So 22 pixels
    // give 0.3 + 0.1 = 0.4, and with Shift 0.3 + 0.01 = 0.31. In the mixed cases the second move
    // adds 22 pixels to the first, giving 0.3 + 0.1 + 0.01 = 0.41. Scaling all 44 pixels anew when
    // Shift changes would give 0.32 or 0.5, which is the jump meant.
    struct Case { const char* what; std::vector<std::pair<float, bool>> moves; float expected; };
    const Case cases[] = {
        { "22 px up", { { -22.0f, false } }, 0.4f },
        { "22 px up with Shift", { { -22.0f, true } }, 0.31f },
        { "220 px up with Shift", { { -220.0f, true } }, 0.4f },
        { "Shift pressed half way", { { -22.0f, false }, { -44.0f, true } }, 0.41f },
        { "Shift released half way", { { -22.0f, true }, { -44.0f, false } }, 0.41f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;
        auto& dial = EditorInspector::knob (*rig.editor, "mix").slider;
        GestureCount traffic (rig.processor, "mix");
        const juce::Point<float> from (48.0f, 48.0f);
        // The press already carries the Shift state of the first move, so a case that starts with
        // Shift has it from the beginning.
        dial.mouseDown (mouseEvent (dial, from, from, c.moves.front().second ? shiftDrag : leftButton));
        juce::Point<float> at = from;
        for (const auto& [dy, shift] : c.moves)
        {
            at = from + juce::Point<float> (0.0f, dy);
            dial.mouseDrag (mouseEvent (dial, at, from, shift ? shiftDrag : leftButton, 1, true));
        }
        // On release the button is no longer held, so the event has no modifiers. It ends at the
        // last position and moves nothing further.
        dial.mouseUp (mouseEvent (dial, at, from, juce::ModifierKeys(), 1, true));
        EXPECT_NEAR (rig.rawParameter ("mix"), c.expected, 1.0e-4f);
        // A drag is one gesture from press to release, however many moves it has and even if Shift
        // changes on the way.
        EXPECT_EQ (traffic.begins, 1);
        EXPECT_EQ (traffic.ends, 1);
    }
}

//==============================================================================
TEST (Wheel, ANotchTurnsEveryDialTheSameDistanceAlongItsTravel)
{
    // Time, Tone and Low Cut are skewed: the same turn is a different number
    // of units at each end, but the same distance along the dial.
    struct Case { const char* id; float startPosition; float deltaY; bool shift; float expectedTurn; };
    // Positions and turns are parts of the travel from 0 to 1. A notch of 0.2 turns the dial by
    // 0.02 and Shift makes that 0.002. From 0.995 only 0.005 is left before the end, so the rest
    // of the notch is lost.
    const Case cases[] = {
        { "time", 0.1f, 0.2f, false, 0.02f },   { "time", 0.8f, 0.2f, false, 0.02f },
        { "tone", 0.1f, 0.2f, false, 0.02f },   { "tone", 0.8f, -0.2f, false, -0.02f },
        { "lowcut", 0.5f, 0.2f, false, 0.02f }, { "feedback", 0.5f, 0.2f, false, 0.02f },
        { "lowcut", 0.5f, 0.2f, true, 0.002f }, { "time", 0.995f, 0.2f, false, 0.005f }, // stops at the end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.startPosition));
        EditorRig rig;
        parameterOf (rig, c.id).setValueNotifyingHost (c.startPosition);
        auto& dial = EditorInspector::knob (*rig.editor, c.id).slider;
        GestureCount traffic (rig.processor, c.id);
        dial.mouseWheelMove (wheelEvent (dial, c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys()),
                             notch (c.deltaY));
        // The difference is taken between positions, not plain values. In units, the two Time
        // cases would differ although the dial turns equally far.
        EXPECT_NEAR (normalised (rig, c.id) - c.startPosition, c.expectedTurn, 1.0e-4f);
        EXPECT_EQ (traffic.begins, 1);
        EXPECT_EQ (traffic.ends, 1);
    }
}

TEST (Wheel, SteppedControlsMoveOneStepPerNotch)
{
    // One rig serves the whole list, so each case starts where the one before it ended and their
    // order matters. Division starts at 6 and Character at 0.
    EditorRig rig;
    auto& e = *rig.editor;
    auto& division = EditorInspector::knob (e, "division").slider;
    auto& selector = EditorInspector::characterSwitch (e);

    struct Case { juce::Component* target; const char* id; float deltaY; bool smooth; float expected; };
    // A stepped control moves once a full notch of 0.2 has come in. Smooth parts add up: 0.05
    // leaves Division at 7, and 0.15 more completes the notch and gives 8. The selector does the
    // same with 0.1 and 0.1. A single large delta such as 3.0 does not count as fifteen notches.
    const Case cases[] = {
        { &division, "division", 0.2f, false, 7.0f },  // 1/8D to 1/4T
        { &division, "division", 3.0f, false, 8.0f },  // a big notch is still one step
        { &division, "division", -0.2f, false, 7.0f },
        { &division, "division", 0.05f, true, 7.0f },  // a quarter notch of a smooth wheel: not yet
        { &division, "division", 0.15f, true, 8.0f },  // the rest of the notch
        { &selector, "character", 0.2f, false, 1.0f }, // Tube to Tape
        { &selector, "character", 0.2f, false, 2.0f },
        { &selector, "character", -0.2f, false, 1.0f },
        { &selector, "character", 0.1f, true, 1.0f },
        { &selector, "character", 0.1f, true, 2.0f },
        { &selector, "character", 0.2f, false, 3.0f },
        { &selector, "character", 0.2f, false, 3.0f }, // BBD is the last
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.deltaY));
        c.target->mouseWheelMove (wheelEvent (*c.target), notch (c.deltaY, c.smooth));
        // The timer is ticked by hand, because no message loop runs while a test body does.
        e.timerCallback();
        EXPECT_EQ (rig.rawParameter (c.id), c.expected);
    }
}

//==============================================================================
TEST (Keyboard, KeysOnAKnob)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    // Start and expected value are positions along the travel. An arrow moves 0.01, Shift makes it
    // 0.001 and Page Up moves 0.1. Division's names are numbered 0 to 13, so one name is 1/13 of
    // the travel. Shift cannot make that finer, and Shift with Down still goes from 6/13 to 5/13.
    struct Case { const char* id; float start; juce::KeyPress key; float expected; };
    const Case cases[] = {
        { "mix", 0.5f, juce::KeyPress (juce::KeyPress::upKey), 0.51f },
        { "mix", 0.5f, juce::KeyPress (juce::KeyPress::rightKey), 0.51f },
        { "mix", 0.5f, juce::KeyPress (juce::KeyPress::downKey), 0.49f },
        { "mix", 0.5f, juce::KeyPress (juce::KeyPress::leftKey), 0.49f },
        { "mix", 0.5f, juce::KeyPress (juce::KeyPress::upKey, shift, 0), 0.501f },
        { "mix", 0.5f, juce::KeyPress (juce::KeyPress::downKey, shift, 0), 0.499f },
        { "mix", 0.5f, juce::KeyPress (juce::KeyPress::pageUpKey), 0.6f },
        { "mix", 0.5f, juce::KeyPress (juce::KeyPress::homeKey), 0.0f },
        { "mix", 0.5f, juce::KeyPress (juce::KeyPress::endKey), 1.0f },
        { "mix", 0.995f, juce::KeyPress (juce::KeyPress::upKey), 1.0f },
        { "mix", 0.9f, juce::KeyPress (juce::KeyPress::deleteKey), 0.3f },   // the default
        { "time", 0.5f, juce::KeyPress (juce::KeyPress::homeKey), 0.0f },
        { "time", 0.5f, juce::KeyPress (juce::KeyPress::endKey), 1.0f },
        { "time", 0.5f, juce::KeyPress (juce::KeyPress::upKey), 0.51f },      // a step along the dial, not in ms
        { "output", 0.5f, juce::KeyPress (juce::KeyPress::upKey, shift, 0), 0.501f },
        { "division", 6.0f / 13.0f, juce::KeyPress (juce::KeyPress::upKey), 7.0f / 13.0f },     // one name
        { "division", 6.0f / 13.0f, juce::KeyPress (juce::KeyPress::downKey, shift, 0), 5.0f / 13.0f },
        { "division", 6.0f / 13.0f, juce::KeyPress (juce::KeyPress::endKey), 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.key.getTextDescription());
        EditorRig rig;
        parameterOf (rig, c.id).setValueNotifyingHost (c.start);
        auto& dial = EditorInspector::knob (*rig.editor, c.id).slider;
        GestureCount traffic (rig.processor, c.id);
        // True means the key was used. It is handed straight to the slider, so the test needs no
        // keyboard focus and no window.
        EXPECT_TRUE (dial.keyPressed (c.key));
        EXPECT_NEAR (normalised (rig, c.id), c.expected, 1.0e-5f);
        // Each key is a gesture of its own, also when it goes to an end or back to the default.
        EXPECT_EQ (traffic.begins, 1);
        EXPECT_EQ (traffic.ends, 1);
        EXPECT_TRUE (EditorInspector::knob (*rig.editor, c.id).showsFocusRing()) << "a key shows where the focus is";
    }
}

TEST (Keyboard, ReturnOnAKnobOpensTheField)
{
    EditorRig rig;
    auto& knob = EditorInspector::knob (*rig.editor, "tone");
    // The slider receives the key, but the field belongs to the knob around it, so the knob is
    // asked for it.
    EXPECT_TRUE (knob.slider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_NE (knob.openValueField(), nullptr);
    // The field opens with the value as displayed, unit included. That text can be read back, as
    // the "6.5 kHz" case among the typed examples shows.
    EXPECT_EQ (knob.openValueField()->getText(), "6.5 kHz");
    knob.openValueField()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (knob.openValueField(), nullptr);
}

TEST (Keyboard, ArrowsOnTheSelectorAndSpaceOnTheToggles)
{
    // The control is a function and not a pointer, because each case builds its own editor and the
    // component does not exist until then.
    struct Case { const char* what; std::function<juce::Component& (OspraneVovuEditor&)> control; const char* id; float start;
                  juce::KeyPress key; float expected; };
    const auto selector = [] (OspraneVovuEditor& e) -> juce::Component& { return EditorInspector::characterSwitch (e); };
    const auto sync = [] (OspraneVovuEditor& e) -> juce::Component& { return EditorInspector::syncButton (e); };
    const auto pingPong = [] (OspraneVovuEditor& e) -> juce::Component& { return EditorInspector::pingPongButton (e); };
    // Arrows, Home and End stop at the ends of the selector. Space goes round instead, from 3 back
    // to 0. On the toggles, Space and Return both flip the state.
    const Case cases[] = {
        { "right", selector, "character", 1.0f, juce::KeyPress (juce::KeyPress::rightKey), 2.0f },
        { "up", selector, "character", 1.0f, juce::KeyPress (juce::KeyPress::upKey), 2.0f },
        { "left", selector, "character", 1.0f, juce::KeyPress (juce::KeyPress::leftKey), 0.0f },
        { "down", selector, "character", 1.0f, juce::KeyPress (juce::KeyPress::downKey), 0.0f },
        { "home", selector, "character", 2.0f, juce::KeyPress (juce::KeyPress::homeKey), 0.0f },
        { "end", selector, "character", 1.0f, juce::KeyPress (juce::KeyPress::endKey), 3.0f },
        { "space: the next one, round", selector, "character", 3.0f, juce::KeyPress (juce::KeyPress::spaceKey), 0.0f },
        { "Sync on", sync, "sync", 0.0f, juce::KeyPress (juce::KeyPress::spaceKey), 1.0f },
        { "Sync off", sync, "sync", 1.0f, juce::KeyPress (juce::KeyPress::spaceKey), 0.0f },
        { "Ping-Pong on", pingPong, "pingpong", 0.0f, juce::KeyPress (juce::KeyPress::spaceKey), 1.0f },
        { "Ping-Pong by Return", pingPong, "pingpong", 1.0f, juce::KeyPress (juce::KeyPress::returnKey), 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;
        rig.setParameter (c.id, c.start);
        // The parameter was set from outside, so the editor gets a tick to catch up before the key
        // is pressed.
        rig.editor->timerCallback();
        GestureCount traffic (rig.processor, c.id);
        EXPECT_TRUE (c.control (*rig.editor).keyPressed (c.key));
        EXPECT_EQ (rig.rawParameter (c.id), c.expected);
        EXPECT_EQ (traffic.begins, 1);
        EXPECT_EQ (traffic.ends, 1);
        // Exactly one change: a second write of the same value would also reach the host and fail
        // here.
        EXPECT_EQ (traffic.changes, 1);
    }

    // At the ends, an arrow asks for nothing.
    EditorRig rig;
    rig.setParameter ("character", 3.0f);
    rig.editor->timerCallback();
    GestureCount traffic (rig.processor, "character");
    // The arrow still counts as used, although there is nowhere to go. Otherwise it would travel
    // on to the host whenever the selector stood at an end.
    EXPECT_TRUE (EditorInspector::characterSwitch (*rig.editor).keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (traffic.begins, 0);
}

TEST (Keyboard, KeysTheEditorDoesNotUseGoToTheHost)
{
    // JUCE's command modifier is the Command key on macOS and Ctrl elsewhere.
    const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    // The last three are keys some control does use when pressed alone. With Command or Alt they
    // belong to the host, so a control has to look at the modifiers as well as the key code.
    const juce::KeyPress unused[] = { juce::KeyPress ('a', {}, 'a'), juce::KeyPress ('z', command, 'z'),
                                      juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress (juce::KeyPress::F1Key),
                                      juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress ('1', {}, '1'),
                                      juce::KeyPress (juce::KeyPress::upKey, command, 0), juce::KeyPress (juce::KeyPress::upKey, alt, 0),
                                      juce::KeyPress (juce::KeyPress::spaceKey, command, ' ') };

    EditorRig rig;
    auto& e = *rig.editor;
    // The editor itself is in the list too, as a key that a control leaves alone passes up to its
    // parents and could be caught there.
    std::vector<juce::Component*> controls { &e, &EditorInspector::characterSwitch (e), &EditorInspector::syncButton (e),
                                             &EditorInspector::pingPongButton (e) };
    // Time and Division share one place and are not shown together, but both are tried.
    for (const char* id : { "time", "division", "feedback", "warmth", "mix", "drive", "tone", "lowcut", "wobble", "output" })
        controls.push_back (&EditorInspector::knob (e, id).slider);

    std::vector<float> before;
    for (auto* parameter : rig.processor.getParameters())
        before.push_back (parameter->getValue());

    for (auto* control : controls)
        for (const auto& key : unused)
        {
            SCOPED_TRACE (control->getTitle() + " " + key.getTextDescription());
            // False lets the key travel on. Using it without any effect would still keep it from
            // the host.
            EXPECT_FALSE (control->keyPressed (key));
        }

    // Space on a knob is not a knob's key either.
    EXPECT_FALSE (EditorInspector::knob (e, "mix").slider.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));

    std::vector<float> after;
    for (auto* parameter : rig.processor.getParameters())
        after.push_back (parameter->getValue());
    // All parameters are compared exactly, so a key that was passed on but changed something on
    // the way is caught as well.
    EXPECT_EQ (before, after);
}

TEST (Keyboard, TabOrderIsTheReadingOrder)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto order = [&]
    {
        juce::StringArray names;
        // The traverser lists the components in the order Tab visits them. It is created afresh
        // for each call, so the list follows what the editor shows at that moment.
        for (auto* c : e.createKeyboardFocusTraverser()->getAllComponents (&e))
            names.add (c->getTitle());
        return names;
    };

    // Division is missing because Sync is off and Time holds the shared place.
    EXPECT_EQ (order(), juce::StringArray ({ "Time", "Feedback", "Warmth", "Mix", "Character", "Dry Drive", "Tone", "Low Cut",
                                             "Wobble", "Output", "Sync", "Ping-Pong" }));
    auto all = e.createKeyboardFocusTraverser()->getAllComponents (&e);
    // The size is asserted before any index is used, since reading past the end of the vector
    // would be undefined.
    ASSERT_EQ (all.size(), 12u);
    EXPECT_EQ (all[0], &EditorInspector::knob (e, "time").slider);
    EXPECT_EQ (all[10], &EditorInspector::syncButton (e));

    // With Sync on, Division takes Time's place.
    rig.setParameter ("sync", 1.0f);
    e.timerCallback();
    all = e.createKeyboardFocusTraverser()->getAllComponents (&e);
    // Still twelve stops: one knob has replaced the other, and none was added.
    ASSERT_EQ (all.size(), 12u);
    EXPECT_EQ (all[0], &EditorInspector::knob (e, "division").slider);

    // An open typed-value field is next after its knob.
    EditorInspector::knob (e, "mix").showValueField();
    // The earlier list is a snapshot without the new field, so it has to be fetched again.
    all = e.createKeyboardFocusTraverser()->getAllComponents (&e);
    ASSERT_EQ (all.size(), 13u);
    // Time, Feedback, Warmth and Mix hold places 0 to 3 in the order above, so the field opened on
    // Mix comes at 4 and moves Character to 5.
    EXPECT_EQ (all[4], EditorInspector::knob (e, "mix").openValueField());
}
