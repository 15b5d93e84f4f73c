#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A rotary control attached to one parameter: the dial (drawn by the look and
// feel), the control's name above it and the parameter's value text below.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label, bool large);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Slider slider;

private:
    void updateValueText();

    juce::RangedAudioParameter* parameter = nullptr;
    juce::String labelText;
    juce::String valueText;
    float radius = 0.0f;
    bool large = false;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
