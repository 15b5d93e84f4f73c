/*
 * Turns mouse, wheel, key, screen reader and typed input into changes of one parameter, and paints
 * the name and value text around the dial. Wheel, keys and screen reader moves go through
 * Dial::moveTo as positions from 0 to 1, a drag sets the slider directly, and typed text goes to
 * the parameter through applyTypedText. The attachment links slider and parameter, and each slider
 * change comes back through onValueChange to refresh the text. The typed-value field is made on
 * first use, then hidden and shown again. Without a parameter the dial still turns, but has no
 * value text and opens no field.
 */
#include "Knob.h"

#include "plugin/ParameterText.h"

#include "OspraneLookAndFeel.h"
#include "Typefaces.h"

#include <cmath>

namespace
{
// Angles run clockwise from the top: 216 degrees to 504 degrees, a sweep of 288 degrees that
// leaves the gap at the bottom.
constexpr float rotaryStartRad = 1.2f * juce::MathConstants<float>::pi;
constexpr float rotaryEndRad = 2.8f * juce::MathConstants<float>::pi;
// Mouse travel in pixels for the full range, without Shift.
constexpr int dragSensitivityPx = 220;
constexpr int popupHideDelayMs = 2000;

constexpr float largeRadiusPx = 33.0f;
constexpr float smallRadiusPx = 21.0f;
constexpr int largeLabelStripPx = 20, smallLabelStripPx = 17;
constexpr int largeValueStripPx = 18, smallValueStripPx = 16;

constexpr float largeTextPx = 10.5f, smallTextPx = 9.5f;
constexpr float labelHeightFactor = 1.14f, labelTracking = 0.056f;
constexpr float valueHeightFactor = 1.12f;
constexpr float labelGapAboveDialPx = 8.0f, valueGapBelowDialPx = 15.0f;
constexpr juce::uint8 valueTextAlpha = 0xe0;

// The typed-value field over the value text, and the refusal notice.
constexpr float largeFieldWidthPx = 96.0f, smallFieldWidthPx = 80.0f;
// The field starts 12.5 px above the text's baseline and, being 17 px high, ends 4.5 px below it.
constexpr float fieldHeightPx = 17.0f, fieldTopAboveBaselinePx = 12.5f;
constexpr int refusalNoticeMs = 1500;
constexpr const char* refusalText = "not a value";

// The ring of keyboard focus, this far outside the dial's face.
constexpr float focusRingGapPx = 3.0f;

// Fractions of the dial's travel: a drag with Shift, an arrow key (with
// Shift), Page Up/Down, and a wheel delta of 1 (so one notch of a mouse
// wheel turns about 2 %).
constexpr double fineDragSpeed = 0.1;
constexpr double keyStep = 0.01, fineKeyStep = 0.001, pageStep = 0.1;
constexpr double wheelTravelPerDelta = 0.1;

// Speaks in positions along the travel from 0 to 1, not in the parameter's units; the value text
// carries the units.
class DialValue final : public juce::AccessibilityValueInterface
{
public:
    explicit DialValue (Knob& k) : knob (k) {}

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return knob.slider.position(); }
    void setValue (double newValue) override { knob.slider.moveTo (newValue); }
    juce::String getCurrentValueAsString() const override { return knob.slider.getTextFromValue (knob.slider.getValue()); }
    // Takes the same path as the typed-value field, so unreadable text brings up the same notice
    // and announcement.
    void setValueAsString (const juce::String& text) override { knob.applyTypedText (text); }

    AccessibleValueRange getRange() const override
    {
        const auto& s = knob.slider;
        // A stepped dial reports one step as its share of the range: an interval of 1 over 0 to 4
        // gives 0.25. The test for maximum above minimum also keeps the division from being by
        // zero.
        const auto stepped = s.getInterval() > 0.0 && s.getMaximum() > s.getMinimum();
        return { { 0.0, 1.0 }, stepped ? s.getInterval() / (s.getMaximum() - s.getMinimum()) : keyStep };
    }

private:
    Knob& knob;
};

// A slider to a screen reader: its caption, the parameter's value text, set
// value, increment and decrement (by the arrow key's step) and press, which
// opens the typed-value field.
class DialAccessibility final : public juce::AccessibilityHandler
{
public:
    explicit DialAccessibility (Knob& k)
        : juce::AccessibilityHandler (k.slider, juce::AccessibilityRole::slider,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                              [&k] { k.showValueField(); }),
                                      Interfaces { std::make_unique<DialValue> (k) }),
          knob (k)
    {
    }

    juce::String getHelp() const override { return knob.slider.getTooltip(); }

private:
    Knob& knob;
};
} // namespace

//==============================================================================
// The field that takes a typed value: Return applies, Escape cancels, and so
// does a click elsewhere (the field loses focus).
class Knob::ValueField final : public juce::TextEditor
{
public:
    explicit ValueField (Knob& k) : knob (k)
    {
        setInputRestrictions (vovu::parametertext::maxCharacters);
        setJustification (juce::Justification::centred);
        setSelectAllWhenFocused (true);
        setPopupMenuEnabled (false);
        setTitle (knob.slider.getTitle());
    }

    // The text shown when the field opened: Return on it changes nothing.
    juce::String shownText;

    void returnPressed() override
    {
        // The shown text can be rounded. Reading it back would move a value of 6.54 shown as "6.5"
        // to 6.5, so unchanged text just closes the field.
        if (getText() == shownText)
            knob.closeValueField (true);
        else
            knob.applyTypedText (getText());
    }
    void escapePressed() override { knob.closeValueField (true); }

    void focusLost (FocusChangeType cause) override
    {
        juce::TextEditor::focusLost (cause);
        // Closing by Return or Escape hides the field first, and that also takes its focus away;
        // the test keeps this from closing it a second time. Focus is not pulled back to the dial
        // here, as the user has moved it elsewhere.
        if (isVisible())
            knob.closeValueField (false);
    }

private:
    Knob& knob;
};

//==============================================================================
Knob::Dial::Dial (Knob& owner) : knob (owner)
{
    setWantsKeyboardFocus (true);
}

double Knob::Dial::position()
{
    return valueToProportionOfLength (getValue());
}

bool Knob::Dial::isStepped() const
{
    return getInterval() > 0.0 && getMaximum() > getMinimum();
}

// Expects a position, not a value; one outside 0 to 1 is limited to the nearer end, so callers can
// add a step without checking.
void Knob::Dial::moveTo (double newPosition)
{
    auto target = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, newPosition));
    // Rounds to the nearest step counted from the minimum: with a range of 0 to 4, no skew and an
    // interval of 1, position 0.3 is 1.2 and becomes 1.
    if (isStepped())
        target = getMinimum() + getInterval() * std::round ((target - getMinimum()) / getInterval());
    target = juce::jlimit (getMinimum(), getMaximum(), target);

    // Leaves before a gesture begins, so an arrow key pressed at the end of the range sends the
    // host no empty gesture.
    if (target == getValue())
        return;

    // Opens the gesture now and closes it when the function returns. The notification is
    // synchronous so that the change falls between the two.
    ScopedDragNotification gesture (*this);
    setValue (target, juce::sendNotificationSync);
}

void Knob::Dial::mouseDown (const juce::MouseEvent& e)
{
    // The base class goes first, because it decides whether this press starts a drag and opens the
    // gesture that surrounds it.
    juce::Slider::mouseDown (e);
    dragging = getThumbBeingDragged() >= 0;
    lastDragPosition = e.position;
    dragPosition = position();
}

// Each move turns the dial by its own distance, at a tenth of the speed while
// Shift is held, so pressing or releasing Shift during a drag never jumps.
void Knob::Dial::mouseDrag (const juce::MouseEvent& e)
{
    // The base class's mouseDrag is not called, as it would also move the value by its own rule.
    if (! dragging || ! isEnabled())
        return;

    // Right and up both increase. Screen y grows downwards, so the vertical difference is taken
    // the other way round.
    const auto moved = (double) ((e.position.x - lastDragPosition.x) + (lastDragPosition.y - e.position.y));
    lastDragPosition = e.position;
    const auto speed = e.mods.isShiftDown() ? fineDragSpeed : 1.0;
    // 22 px of 220 add 0.1, or 0.01 with Shift. The sum is kept apart from the slider's value, so
    // small moves on a stepped dial add up instead of being rounded away. Limiting it lets the
    // dial turn back at once after the mouse overshoots an end.
    dragPosition = juce::jlimit (0.0, 1.0, dragPosition + moved * speed / (double) getMouseDragSensitivity());
    // Not moveTo, which would open a gesture of its own for every mouse move.
    setValue (proportionOfLengthToValue (dragPosition), juce::sendNotificationSync);
}

void Knob::Dial::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    dragging = false;
}

void Knob::Dial::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    // With a button held a drag may be running, and its stored position would not know of a wheel
    // move.
    if (! isEnabled() || e.mods.isAnyMouseButtonDown())
        return;

    const auto amount = wheel::amountOf (details);
    if (amount == 0.0f)
        return;

    if (isStepped())
    {
        // One step per notch.
        const auto steps = wheelNotches.take (details, amount);
        // The count of steps becomes travel: two steps of 1 over a range of 0 to 4 move by 0.5.
        // Zero steps leave the dial alone.
        if (steps != 0)
            moveTo (position() + steps * getInterval() / (getMaximum() - getMinimum()));
        return;
    }

    // An amount of 0.25 moves the dial by 0.025, or by 0.0025 with Shift.
    const auto speed = e.mods.isShiftDown() ? fineDragSpeed : 1.0;
    moveTo (position() + (double) amount * wheelTravelPerDelta * speed);
}

bool Knob::Dial::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! isEnabled() || mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false; // the host's shortcuts

    const auto stepped = isStepped();
    // Shift has no effect on a stepped dial: a tenth of a step would be rounded back to the value
    // it came from. Page keys move it by one step too.
    const auto step = stepped ? getInterval() / (getMaximum() - getMinimum()) : (mods.isShiftDown() ? fineKeyStep : keyStep);
    const auto page = stepped ? step : pageStep;
    const auto code = key.getKeyCode();
    double target = 0.0;

    // The branches only work out a target, which may lie outside 0 to 1 until moveTo limits it. A
    // key not listed here returns false and is left to others.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = position() + step;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = position() - step;
    else if (code == juce::KeyPress::pageUpKey)
        target = position() + page;
    else if (code == juce::KeyPress::pageDownKey)
        target = position() - page;
    else if (code == juce::KeyPress::homeKey)
        target = 0.0;
    else if (code == juce::KeyPress::endKey)
        target = 1.0;
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        target = valueToProportionOfLength (getDoubleClickReturnValue());
    else if (code == juce::KeyPress::returnKey && ! mods.isShiftDown())
    {
        // Returns before the ring is shown, since the focus goes to the field.
        knob.showValueField();
        return true;
    }
    else
        return false;

    // The ring may be hidden because focus came with a click; working the dial by key brings it
    // up. The key counts as used even when the dial is already at its end.
    knob.focusRing.show (true);
    moveTo (target);
    return true;
}

void Knob::Dial::focusGained (FocusChangeType cause)
{
    knob.focusRing.focusGained (cause);
}

void Knob::Dial::focusLost (FocusChangeType)
{
    knob.focusRing.focusLost();
}

std::unique_ptr<juce::AccessibilityHandler> Knob::Dial::createAccessibilityHandler()
{
    return std::make_unique<DialAccessibility> (knob);
}

//==============================================================================
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label, bool isLarge)
    : slider (*this),
      parameter (state.getParameter (parameterID)),
      large (isLarge)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (rotaryStartRad, rotaryEndRad, true);
    slider.setMouseDragSensitivity (dragSensitivityPx);
    slider.setVelocityBasedMode (false);
    slider.setTitle (label);

    // getParameter gives nullptr for an unknown ID, so everything that reads the parameter is kept
    // behind this test.
    if (parameter != nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        const auto normalisedDefault = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
        // The default is stored as 0 to 1, while the slider wants real units, so it is converted
        // and snapped: 0.5 in an even range of 0 to 10 becomes 5. Delete and Backspace read this
        // value back.
        slider.setDoubleClickReturnValue (true, range.snapToLegalValue (range.convertFrom0to1 (normalisedDefault)),
                                          juce::ModifierKeys::altModifier);

        // The parameter's own name is added only when it differs from the label, so that a screen
        // reader is not given the same words twice.
        if (const auto name = parameter->getName (vovu::parametertext::maxCharacters); name != label)
            slider.setDescription (name);
    }

    slider.setPopupDisplayEnabled (false, false, nullptr, popupHideDelayMs);
    addAndMakeVisible (slider);

    radius = large ? largeRadiusPx : smallRadiusPx;
    labelText = label.toUpperCase();

    // Gives the slider the parameter's range and current value, so it must come before the first
    // updateValueText below.
    if (parameter != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);

    slider.onValueChange = [this] { updateValueText(); };
    updateValueText();
}

// Defined here because ValueField is complete only in this file. Members go in reverse order of
// declaration, so the attachment lets go of the slider while the slider still exists.
Knob::~Knob() = default;

void Knob::updateValueText()
{
    // Without a parameter the slider moves freely and has no text to show.
    if (parameter != nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        const auto v = (float) slider.getValue();
        // Snapped first, so the text names a value the parameter can hold; at most 32 characters
        // are asked for.
        valueText = parameter->getText (range.convertTo0to1 (range.snapToLegalValue (v)), 32);
    }

    // A changed value makes an earlier refusal out of date. The timer stops with it, as nothing is
    // left to clear.
    if (notice.isNotEmpty())
    {
        notice.clear();
        stopTimer();
    }

    repaint();
}

void Knob::resized()
{
    const auto h = getHeight();
    // The strips give way when height is short: a large knob 30 px high keeps 20 px for the label,
    // 10 px for the value and nothing between.
    const auto top = juce::jmin (large ? largeLabelStripPx : smallLabelStripPx, h);
    const auto bottom = juce::jmin (large ? largeValueStripPx : smallValueStripPx, h - top);
    const auto freeHeight = (float) (h - top - bottom);
    const auto d = 2.0f * std::ceil (knobFaceExtentPerRadius * radius) + 2.0f;

    // The size follows from the radius alone, with at least 1 px around the face; a small
    // component does not shrink the dial but only moves its centre.
    slider.setBounds (juce::roundToInt ((float) getWidth() / 2.0f - d / 2.0f),
                      juce::roundToInt (freeHeight / 2.0f + (float) top - d / 2.0f),
                      juce::roundToInt (d), juce::roundToInt (d));

    if (valueField != nullptr)
        valueField->setBounds (valueTextArea().toNearestInt());
}

// One area serves the field, the click and the text cursor. It uses the same baseline as the value
// text in paint, so the two must change together. Its top lies 2.5 px below the dial's face.
juce::Rectangle<float> Knob::valueTextArea() const
{
    const auto centre = slider.getBounds().toFloat().getCentre();
    const auto baseline = centre.y + knobFaceExtentPerRadius * radius + valueGapBelowDialPx;
    const auto width = large ? largeFieldWidthPx : smallFieldWidthPx;
    return { centre.x - width * 0.5f, baseline - fieldTopAboveBaselinePx, width, fieldHeightPx };
}

juce::Rectangle<float> Knob::focusRingArea() const
{
    // Used for both drawing and repainting the ring, so a change of size here reaches both.
    const auto side = 2.0f * (knobFaceExtentPerRadius * radius + focusRingGapPx);
    return juce::Rectangle<float> (side, side).withCentre (slider.getBounds().toFloat().getCentre());
}

void Knob::paint (juce::Graphics& g)
{
    const auto f = large ? largeTextPx : smallTextPx;
    const auto centre = slider.getBounds().toFloat().getCentre();
    const auto dialExtent = knobFaceExtentPerRadius * radius;

    g.setColour (Palette::textLabel);
    drawTrackedText (g, labelText, makeFont (f * labelHeightFactor, Weight::medium, labelTracking),
                     centre.x, centre.y - dialExtent - labelGapAboveDialPx, juce::Justification::horizontallyCentred);

    if (openValueField() != nullptr)
        return; // the field shows the text being typed

    // The notice takes the place of the value text, in its own colour, until the timer or a value
    // change clears it.
    g.setColour (notice.isNotEmpty() ? Palette::refusal : Palette::textLabel.withAlpha (valueTextAlpha));
    drawTrackedText (g, notice.isNotEmpty() ? notice : valueText, makeFont (f * valueHeightFactor, Weight::regular, 0.0f),
                     centre.x, centre.y + dialExtent + valueGapBelowDialPx, juce::Justification::horizontallyCentred);
}

void Knob::paintOverChildren (juce::Graphics& g)
{
    // Drawn by the knob and not by the dial, because the ring lies 3 px outside the face, beyond
    // the slider's bounds, where the slider's own painting would be cut off.
    if (focusRing.isShown())
    {
        const auto ring = focusRingArea();
        drawFocusRing (g, ring, ring.getWidth() * 0.5f);
    }
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the dial go to the slider, so this sees those around it. A popup-menu click is
    // left alone.
    if (valueTextArea().contains (e.position) && ! e.mods.isPopupMenu())
        showValueField();
}

void Knob::mouseMove (const juce::MouseEvent& e)
{
    // A text cursor over the value text tells that it can be typed into.
    setMouseCursor (valueTextArea().contains (e.position) ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::NormalCursor);
}

void Knob::showValueField()
{
    if (parameter == nullptr || ! isEnabled())
        return;

    if (valueField == nullptr)
    {
        valueField = std::make_unique<ValueField> (*this);
        addChildComponent (*valueField);
    }

    const auto font = makeFont ((large ? largeTextPx : smallTextPx) * valueHeightFactor, Weight::regular, 0.0f);
    valueField->setFont (font);
    // Taken from the same string as the field's content, so returnPressed can tell whether
    // anything was typed.
    valueField->shownText = valueText;
    valueField->setText (valueText, juce::dontSendNotification);
    // setFont applies to text entered from now on; this brings the text already in the field to
    // the same font.
    valueField->applyFontToAllText (font);
    valueField->setBounds (valueTextArea().toNearestInt());
    valueField->setVisible (true);
    valueField->selectAll();
    // Comes after setVisible, since a hidden component cannot take the focus.
    valueField->grabKeyboardFocus();
    repaint();
}

juce::TextEditor* Knob::openValueField() const
{
    return valueField != nullptr && valueField->isVisible() ? valueField.get() : nullptr;
}

// Hides the field but does not delete it: this is called from the field's own key and focus
// handlers, which still have to return into it.
void Knob::closeValueField (bool keepFocus)
{
    if (openValueField() == nullptr)
        return;

    // Must be read before hiding, which takes the focus away. Without it, closing could pull the
    // focus to the dial from some other control.
    const auto hadFocus = valueField->hasKeyboardFocus (false);
    valueField->setVisible (false);
    if (keepFocus && hadFocus)
        slider.grabKeyboardFocus();
    repaint();
}

bool Knob::applyTypedText (const juce::String& text)
{
    // A missing parameter counts as unreadable text, so the code after the refusal branch can rely
    // on having one.
    const auto value = parameter != nullptr ? vovu::parametertext::read (*parameter, text) : std::nullopt;
    closeValueField (true);

    if (! value.has_value())
    {
        notice = refusalText;
        // Starting again restarts the count, so a second refusal shows its notice for the full
        // time.
        startTimer (refusalNoticeMs);
        repaint();
        juce::AccessibilityHandler::postAnnouncement (slider.getTitle() + ": " + refusalText,
                                                      juce::AccessibilityHandler::AnnouncementPriority::medium);
        return false;
    }

    parameter->beginChangeGesture();
    // The value read is in the parameter's 0 to 1 form, as this call expects. The attachment then
    // moves the slider, which refreshes the value text.
    parameter->setValueNotifyingHost (*value);
    parameter->endChangeGesture();
    return true;
}

void Knob::timerCallback()
{
    // The timer would repeat, so it is stopped on its first call.
    stopTimer();
    notice.clear();
    repaint();
}
