#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OspraneVovuProcessor;

// The plug-in window: a fixed 860 x 530 panel with a control for every
// parameter the user plays with. It only polls the processor.
class OspraneVovuEditor : public juce::AudioProcessorEditor
{
public:
    explicit OspraneVovuEditor (OspraneVovuProcessor& processor);
    ~OspraneVovuEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Control;
    std::vector<std::unique_ptr<Control>> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OspraneVovuEditor)
};
