#include "Knob.h"

#include "OspraneLookAndFeel.h"
#include "Typefaces.h"

#include <cmath>

namespace
{
constexpr float rotaryStartRad = 1.2f * juce::MathConstants<float>::pi;
constexpr float rotaryEndRad = 2.8f * juce::MathConstants<float>::pi;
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
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& label, bool isLarge)
    : parameter (state.getParameter (parameterID)),
      large (isLarge)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (rotaryStartRad, rotaryEndRad, true);
    slider.setMouseDragSensitivity (dragSensitivityPx);
    slider.setVelocityBasedMode (false);

    if (parameter != nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        const auto normalisedDefault = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
        slider.setDoubleClickReturnValue (true, range.snapToLegalValue (range.convertFrom0to1 (normalisedDefault)),
                                          juce::ModifierKeys::altModifier);
    }

    slider.setPopupDisplayEnabled (false, false, nullptr, popupHideDelayMs);
    addAndMakeVisible (slider);

    radius = large ? largeRadiusPx : smallRadiusPx;
    labelText = label.toUpperCase();

    if (parameter != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);

    slider.onValueChange = [this] { updateValueText(); };
    updateValueText();
}

Knob::~Knob() = default;

void Knob::updateValueText()
{
    // Without a parameter the slider moves freely and has no text to show.
    if (parameter != nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        const auto v = (float) slider.getValue();
        valueText = parameter->getText (range.convertTo0to1 (range.snapToLegalValue (v)), 32);
    }

    repaint();
}

void Knob::resized()
{
    const auto h = getHeight();
    const auto top = juce::jmin (large ? largeLabelStripPx : smallLabelStripPx, h);
    const auto bottom = juce::jmin (large ? largeValueStripPx : smallValueStripPx, h - top);
    const auto freeHeight = (float) (h - top - bottom);
    const auto d = 2.0f * std::ceil (knobFaceExtentPerRadius * radius) + 2.0f;

    slider.setBounds (juce::roundToInt ((float) getWidth() / 2.0f - d / 2.0f),
                      juce::roundToInt (freeHeight / 2.0f + (float) top - d / 2.0f),
                      juce::roundToInt (d), juce::roundToInt (d));
}

void Knob::paint (juce::Graphics& g)
{
    const auto f = large ? largeTextPx : smallTextPx;
    const auto centre = slider.getBounds().toFloat().getCentre();
    const auto dialExtent = knobFaceExtentPerRadius * radius;

    g.setColour (Palette::textLabel);
    drawTrackedText (g, labelText, makeFont (f * labelHeightFactor, Weight::medium, labelTracking),
                     centre.x, centre.y - dialExtent - labelGapAboveDialPx, juce::Justification::horizontallyCentred);

    g.setColour (Palette::textLabel.withAlpha (valueTextAlpha));
    drawTrackedText (g, valueText, makeFont (f * valueHeightFactor, Weight::regular, 0.0f),
                     centre.x, centre.y + dialExtent + valueGapBelowDialPx, juce::Justification::horizontallyCentred);
}
