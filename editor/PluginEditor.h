#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FocusRing.h"
#include "Knob.h"
#include "OspraneLookAndFeel.h"
#include "SelectorSwitch.h"
#include "quellis/VersionTag.h"

#include <utility>
#include <vector>

class OspraneVovuProcessor;

// A lit pill button attached to a switch parameter. Space or Return flips it
// (one host gesture); to a screen reader it is a toggle button with the
// parameter's value text.
class ModeButton : public juce::TextButton
{
public:
    ModeButton (juce::AudioProcessorValueTreeState& state, const char* parameterID, const juce::String& name);
    ~ModeButton() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Flips the switch as one host gesture.
    void flip();
    // The parameter's text of the current state ("On", "Off").
    juce::String valueText() const;
    // Whether the ring that marks keyboard focus is drawn around the button.
    bool showsFocusRing() const { return focusRing.isShown(); }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::RangedAudioParameter* parameter = nullptr;
    FocusRing focusRing { [this] { repaint(); } };
    juce::AudioProcessorValueTreeState::ButtonAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeButton)
};

// The delay-time readout to a screen reader: static text whose value is the
// readout's text. It draws nothing; the editor paints the readout.
class ReadoutText : public juce::Component
{
public:
    ReadoutText();
    void setText (const juce::String& newText);
    const juce::String& getText() const { return text; }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    juce::String text;
};

// The plug-in window: a fixed 860 x 530 panel with ten knobs, the character
// selector, the Sync and Ping-Pong buttons, a delay-time readout, a glow lamp
// and the update badge. It only polls the processor, on a 33 ms timer.
//
// Tab and Shift-Tab move through the controls in reading order (the large
// knobs, the character selector, the small knobs, Sync, Ping-Pong); keys
// that no control uses are left to the host.
class OspraneVovuEditor : public juce::AudioProcessorEditor,
                          public juce::Timer
{
public:
    explicit OspraneVovuEditor (OspraneVovuProcessor& processor);
    ~OspraneVovuEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int widthPx = 860;
    static constexpr int heightPx = 530;
    static constexpr int timerIntervalMs = 33;

private:
    friend struct EditorInspector; // read access for the test suite

    void setCharacter (int index);

    float drawTitleRuns (juce::Graphics& g, float x, float baseline,
                         const std::vector<std::pair<juce::String, juce::Colour>>& runs, float height);
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float cornerRadius);
    void drawFooter (juce::Graphics& g, juce::Rectangle<float> bounds);
    void drawMark (juce::Graphics& g, float x, float y, float size, juce::Colour ridgeColour, juce::Colour riverColour,
                   float strokeWidth);
    void drawGlow (juce::Graphics& g, juce::Rectangle<float> area, float warmth, float drive);

    OspraneVovuProcessor& vovuProcessor;
    OspraneLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;

    Knob timeKnob;
    Knob divisionKnob;
    Knob feedbackKnob;
    Knob warmthKnob;
    Knob mixKnob;
    Knob driveKnob;
    Knob toneKnob;
    Knob lowCutKnob;
    Knob wobbleKnob;
    Knob outputKnob;

    SelectorSwitch characterSwitch;
    int lastModeBits = -1;
    ModeButton syncButton;
    ModeButton pingPongButton;
    ReadoutText readoutLabel;

    juce::Rectangle<float> glowArea;
    juce::Rectangle<float> readoutArea;
    juce::Rectangle<float> characterPanelArea;
    juce::Rectangle<float> modePanelArea;

    float warmthGlow = 0.0f;
    float driveGlow = 0.0f;
    int shownCharacter = -1;
    juce::String readoutText;
    juce::String announcedReadout;
    int readoutSteadyTicks = 0;
    bool updateAnnounced = false;

    quellis::VersionTag versionTag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OspraneVovuEditor)
};
