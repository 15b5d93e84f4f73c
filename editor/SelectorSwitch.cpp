/*
 * Turns clicks, vertical drags, wheel notches, keys and screen-reader actions into requests for an
 * option, and paints the option names around a knob. Requests end in ask, which hands the index to
 * onChange; selectedIndex is only read here, so the pointer moves once the owner sets it. Wheel,
 * keyboard and accessibility go through step, which drops indices that are out of range or already
 * selected, while the mouse handlers call ask directly. Painting and hit testing share the same
 * geometry, so a name is clicked where it is drawn.
 */
#include "SelectorSwitch.h"

#include "OspraneLookAndFeel.h"
#include "Typefaces.h"

#include <cmath>

namespace
{
constexpr float degreesToRadians = 0.017453292f;
// Uneven on purpose of layout: 48 degrees between each outer pair and 64 across the top, where an
// even split of the sweep would give 53.3.
constexpr float fourOptionAnglesDeg[] = { -80.0f, -32.0f, 32.0f, 80.0f };
constexpr float sweepDeg = 160.0f;
constexpr float firstAngleDeg = -80.0f;

constexpr float centreYFraction = 0.62f;
constexpr float nameGapPx = 16.0f;
constexpr float nameBoxWidthPx = 52.0f, nameBoxHeightPx = 14.0f;
// About 28.6 degrees. Names at 32 degrees already count as side names; the middle one of three, at
// 0, is centred.
constexpr float centredNameLimitRad = 0.5f;
constexpr float nameHitMarginPx = 4.0f;
constexpr float nameBaselineBelowMiddlePx = 3.0f;

constexpr float nameTextPx = 10.26f, nameTracking = 0.056f;
constexpr float dialStartRad = -2.3561945f, dialEndRad = 2.3561945f;
constexpr float dragStepPx = 30.0f;

// The ring of keyboard focus, this far outside the knob's face.
constexpr float focusRingGapPx = 3.0f;

// The switch to a screen reader: a slider over the options whose value text
// is the selected name; set value, increment, decrement, and press for the
// next option.
class SwitchValue final : public juce::AccessibilityValueInterface
{
public:
    explicit SwitchValue (SelectorSwitch& s) : selector (s) {}

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return selector.selectedIndex; }
    void setValue (double newValue) override { selector.step (juce::roundToInt (newValue)); }
    juce::String getCurrentValueAsString() const override { return selector.items[selector.selectedIndex]; }
    // The match ignores case. Unknown text gives index -1, which step drops.
    void setValueAsString (const juce::String& text) override { selector.step (selector.items.indexOf (text.trim(), true)); }

    AccessibleValueRange getRange() const override
    {
        // The jmax keeps the maximum at 0 when there are no options, instead of -1.
        return { { 0.0, (double) juce::jmax (0, selector.items.size() - 1) }, 1.0 };
    }

private:
    SelectorSwitch& selector;
};

class SwitchAccessibility final : public juce::AccessibilityHandler
{
public:
    explicit SwitchAccessibility (SelectorSwitch& s)
        : juce::AccessibilityHandler (s, juce::AccessibilityRole::slider,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&s]
                                      {
                                          // The check keeps the modulo from dividing by zero. With
                                          // a single option the next index is the selected one,
                                          // and step ignores it.
                                          if (! s.items.isEmpty())
                                              s.step ((s.selectedIndex + 1) % s.items.size());
                                      }),
                                      Interfaces { std::make_unique<SwitchValue> (s) }),
          selector (s)
    {
    }

    juce::String getHelp() const override { return selector.getTooltip(); }

private:
    SelectorSwitch& selector;
};
} // namespace

SelectorSwitch::SelectorSwitch()
{
    setWantsKeyboardFocus (true);
}

SelectorSwitch::~SelectorSwitch() = default;

juce::Point<float> SelectorSwitch::centre() const
{
    return { (float) getWidth() * 0.5f, (float) getHeight() * centreYFraction };
}

float SelectorSwitch::optionAngle (int index) const
{
    // Fewer than three options use the two ends of the sweep, which also keeps m - 1 from being
    // zero below.
    const auto m = items.size() >= 3 ? items.size() : 2;

    if (m == 4)
        return fourOptionAnglesDeg[juce::jlimit (0, 3, index)] * degreesToRadians;

    // For three options, index 1 gives 1 x 160 / 2 - 80 = 0 degrees, straight up.
    return ((float) index * sweepDeg / (float) (m - 1) + firstAngleDeg) * degreesToRadians;
}

juce::Rectangle<float> SelectorSwitch::labelBounds (int index) const
{
    const auto theta = optionAngle (index);
    const auto c = centre();
    const auto d = knobRadius * knobFaceExtentPerRadius + nameGapPx;
    // Angle 0 points up and screen y grows downwards, hence sine for x and a subtracted cosine for
    // y.
    const auto px = c.x + std::sin (theta) * d;
    const auto py = c.y - std::cos (theta) * d;

    // Side names extend away from the knob, so longer ones do not run into it.
    const auto left = theta < -centredNameLimitRad ? px - nameBoxWidthPx
                    : theta > centredNameLimitRad  ? px
                                                   : px - nameBoxWidthPx * 0.5f;
    return { left, py - nameBoxHeightPx * 0.5f, nameBoxWidthPx, nameBoxHeightPx };
}

void SelectorSwitch::ask (int index)
{
    // Recorded before the callback, so a drag compares with what was asked even if the owner
    // leaves selectedIndex as it was.
    lastAskedIndex = index;
    if (onChange != nullptr)
        onChange (index);
}

void SelectorSwitch::step (int index)
{
    if (index >= 0 && index < items.size() && index != selectedIndex)
        ask (index);
}

void SelectorSwitch::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    // A wheel turn during a press is ignored, since a drag counts its steps from the index stored
    // at the press.
    if (! isEnabled() || e.mods.isAnyMouseButtonDown())
        return;

    const auto notches = wheelNotches.take (details, wheel::amountOf (details));
    // Clamped so that a fast turn stops at the end: from index 2 of four options, 3 notches give
    // 5, limited to 3. Unclamped, step would drop the request.
    if (notches != 0)
        step (juce::jlimit (0, juce::jmax (0, items.size() - 1), selectedIndex + notches));
}

bool SelectorSwitch::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! isEnabled() || items.isEmpty() || mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false; // the host's shortcuts

    const auto code = key.getKeyCode();
    const auto last = items.size() - 1;
    int index = 0;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        index = juce::jmin (last, selectedIndex + 1);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        index = juce::jmax (0, selectedIndex - 1);
    else if (code == juce::KeyPress::homeKey)
        index = 0;
    else if (code == juce::KeyPress::endKey)
        index = last;
    else if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
        index = (selectedIndex + 1) % items.size();
    else
        return false;

    // From here the key counts as used, even at an end of the range where step has nothing to ask
    // for.
    focusRing.show (true);
    step (index);
    return true;
}

void SelectorSwitch::focusGained (FocusChangeType cause)
{
    focusRing.focusGained (cause);
}

void SelectorSwitch::focusLost (FocusChangeType)
{
    focusRing.focusLost();
}

std::unique_ptr<juce::AccessibilityHandler> SelectorSwitch::createAccessibilityHandler()
{
    return std::make_unique<SwitchAccessibility> (*this);
}

juce::Rectangle<float> SelectorSwitch::knobBox() const
{
    // The face's diameter plus a margin of one pixel on each side.
    const auto side = 2.0f * knobFaceExtentPerRadius * knobRadius + 2.0f;
    return juce::Rectangle<float> (side, side).withCentre (centre());
}

void SelectorSwitch::mouseDown (const juce::MouseEvent& e)
{
    // Both are set before the hit tests, because the drag that may follow measures from the first
    // and compares with the second.
    dragStartIndex = selectedIndex;
    lastAskedIndex = selectedIndex;

    const auto n = items.size();
    if (n == 0)
        return;

    for (int i = 0; i < n; ++i)
    {
        // Names are tested before the knob, and the lowest index wins where the enlarged boxes
        // meet.
        if (labelBounds (i).expanded (nameHitMarginPx).contains (e.position))
        {
            ask (i);
            return;
        }
    }

    if (e.position.getDistanceFrom (centre()) < knobRadius)
        ask ((selectedIndex + 1) % n);
}

void SelectorSwitch::mouseDrag (const juce::MouseEvent& e)
{
    const auto n = items.size();
    if (n == 0)
        return;

    const auto dy = e.getDistanceFromDragStartY();
    // Dragging up is positive. Rounding puts the first step at half the distance: 14 px up gives
    // 0.47 and no step, 15 px gives 0.5 and one step.
    const auto steps = (int) std::round (-(float) dy / dragStepPx);

    // No whole step yet: a pick made by the press stands.
    if (steps == 0)
        return;

    const auto index = juce::jlimit (0, n - 1, dragStartIndex + steps);
    if (index != lastAskedIndex)
        ask (index);
}

void SelectorSwitch::paint (juce::Graphics& g)
{
    const auto font = makeFont (nameTextPx, Weight::medium, nameTracking);

    for (int i = 0; i < items.size(); ++i)
    {
        const auto box = labelBounds (i);
        const auto theta = optionAngle (i);

        // The anchor is the box edge nearest the knob, matching the way labelBounds places the
        // box.
        float anchor = box.getCentreX();
        auto justification = juce::Justification::horizontallyCentred;
        if (theta < -centredNameLimitRad)
        {
            anchor = box.getRight();
            justification = juce::Justification::right;
        }
        else if (theta > centredNameLimitRad)
        {
            anchor = box.getX();
            justification = juce::Justification::left;
        }

        g.setColour (i == selectedIndex ? Palette::accent : Palette::textDim);
        drawTrackedText (g, items[i].toUpperCase(), font, anchor,
                         box.getY() + box.getHeight() * 0.5f + nameBaselineBelowMiddlePx, justification);
    }

    // The pointer's place as a fraction of the 270 degree dial: -80 degrees gives 55 / 270, about
    // 0.2, and straight up gives 0.5.
    const auto position = (optionAngle (selectedIndex) - dialStartRad) / (dialEndRad - dialStartRad);
    drawKnob (g, knobBox(), position, dialStartRad, dialEndRad, Palette::accent, standardKnobColours(), 1.0f);

    if (focusRing.isShown())
    {
        // Reducing by one removes the margin of knobBox, so the gap is measured from the face
        // itself; half the width as corner radius makes the ring a circle.
        const auto ring = knobBox().reduced (1.0f).expanded (focusRingGapPx);
        drawFocusRing (g, ring, ring.getWidth() * 0.5f);
    }
}
