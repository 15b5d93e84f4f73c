#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FocusRing.h"
#include "WheelInput.h"

#include <optional>

// A rotary control attached to one parameter: the dial (drawn by the look and
// feel), the control's name above it and the parameter's value text below.
//
// The dial takes keyboard focus: arrow keys step it (Shift for fine steps),
// Page Up/Down take bigger steps, Home/End go to the ends of the range,
// Delete/Backspace return to the default and Return opens the typed-value
// field; a Shift-drag moves at a tenth of the speed; the wheel moves it
// evenly along the dial's travel. A click on the value text opens the
// typed-value field: Return applies the text, Escape or a click elsewhere
// cancels.
class Knob : public juce::Component,
             private juce::Timer
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label, bool large);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;

    // The slider that turns with the mouse, wheel and keys.
    class Dial : public juce::Slider
    {
    public:
        explicit Dial (Knob& owner);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;

        // The dial's position along its travel, 0..1.
        double position();
        // Moves to `newPosition` (0..1) as one host gesture.
        void moveTo (double newPosition);

    private:
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
        bool isStepped() const;

        Knob& knob;
        bool dragging = false;
        juce::Point<float> lastDragPosition;
        double dragPosition = 0.0;
        wheel::NotchCounter wheelNotches;
    };

    Dial slider;

    // Opens the typed-value field over the value text, its text selected.
    void showValueField();
    // The open typed-value field, or nullptr.
    juce::TextEditor* openValueField() const;
    // Applies a typed text through the parameter's own parsing as one host
    // gesture; a text it cannot read changes nothing, shows a brief notice
    // and returns false.
    bool applyTypedText (const juce::String& text);
    // The notice shown in place of the value text after a refused text, or empty.
    const juce::String& refusalNotice() const { return notice; }

    // Whether the ring that marks keyboard focus is drawn around the dial.
    bool showsFocusRing() const { return focusRing.isShown(); }

private:
    class ValueField;

    void updateValueText();
    void closeValueField (bool keepFocus);
    void timerCallback() override;
    juce::Rectangle<float> valueTextArea() const;
    juce::Rectangle<float> focusRingArea() const;

    juce::RangedAudioParameter* parameter = nullptr;
    juce::String labelText;
    juce::String valueText;
    juce::String notice;
    float radius = 0.0f;
    bool large = false;
    FocusRing focusRing { [this] { repaint (focusRingArea().getSmallestIntegerContainer()); } };
    std::unique_ptr<ValueField> valueField;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
