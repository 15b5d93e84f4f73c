#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Knob.h"
#include "OspraneLookAndFeel.h"
#include "SelectorSwitch.h"
#include "quellis/VersionTag.h"

#include <utility>
#include <vector>

class OspraneVovuProcessor;

// The plug-in window: a fixed 860 x 530 panel with ten knobs, the character
// selector, the Sync and Ping-Pong buttons, a delay-time readout, a glow lamp
// and the update badge. It only polls the processor, on a 33 ms timer.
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
    juce::TextButton syncButton;
    juce::TextButton pingPongButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> pingPongAttachment;

    juce::Rectangle<float> glowArea;
    juce::Rectangle<float> readoutArea;
    juce::Rectangle<float> characterPanelArea;
    juce::Rectangle<float> modePanelArea;

    float warmthGlow = 0.0f;
    float driveGlow = 0.0f;
    int shownCharacter = -1;
    juce::String readoutText;

    quellis::VersionTag versionTag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OspraneVovuEditor)
};
