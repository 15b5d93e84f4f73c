#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "FocusRing.h"
#include "WheelInput.h"

#include <functional>

// A rotary switch whose pointer points at one of several names set in an arc
// above it. Clicking a name asks for it, clicking the knob asks for the next
// option, dragging vertically steps through the options, the wheel steps one
// option per notch. With keyboard focus the arrow keys step (Up/Right to the
// next), Home/End pick the first/last and Space/Return the next. The switch
// keeps no parameter state: it reports what the user asks for through
// onChange and shows the selectedIndex its owner sets.
class SelectorSwitch : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    SelectorSwitch();
    ~SelectorSwitch() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void paint (juce::Graphics& g) override;

    // Whether the ring that marks keyboard focus is drawn around the knob.
    bool showsFocusRing() const { return focusRing.isShown(); }

    // Angle of option `index` in radians, 0 up, clockwise.
    float optionAngle (int index) const;
    // The box in which the name of option `index` is drawn and clicked.
    juce::Rectangle<float> labelBounds (int index) const;

    juce::StringArray items;
    int selectedIndex = 0;
    std::function<void (int)> onChange;
    float knobRadius = 26.0f;
    int dragStartIndex = 0;

    // Asks for option `index` if it is one and not the selected one.
    void step (int index);

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    juce::Point<float> centre() const;
    juce::Rectangle<float> knobBox() const;
    void ask (int index);

    FocusRing focusRing { [this] { repaint(); } };
    wheel::NotchCounter wheelNotches;

    // The index last handed to onChange during the current press (or the
    // selection at the press): a drag asks again only for a different one.
    int lastAskedIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorSwitch)
};
