#include "Parameters.h"

#include "PluginProcessor.h"

#include <cmath>

namespace
{
// A float parameter whose typed text has to be a finite number: text that
// reads as NaN or infinity ("nan", "inf", "1e999") leaves the value where it is.
class FiniteFloatParameter final : public juce::AudioParameterFloat
{
public:
    FiniteFloatParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                          juce::NormalisableRange<float> valueRange, float defaultValue,
                          const juce::AudioParameterFloatAttributes& attributes)
        : juce::AudioParameterFloat (parameterID, parameterName, valueRange, defaultValue, attributes),
          parse (attributes.getValueFromStringFunction())
    {
    }

private:
    float getValueForText (const juce::String& text) const override
    {
        const float value = parse != nullptr ? parse (text) : text.getFloatValue();
        return convertTo0to1 (std::isfinite (value) ? value : get());
    }

    std::function<float (const juce::String&)> parse;
};
} // namespace

const juce::StringArray& divisionChoices()
{
    static const juce::StringArray names { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D",
                                           "1/4T", "1/4",   "1/4D", "1/2T",  "1/2", "1/2D", "1/1" };
    return names;
}

const juce::StringArray& characterChoices()
{
    static const juce::StringArray names { "Tube", "Tape", "Iron", "BBD" };
    return names;
}

juce::String percentToText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

float textToPercent (const juce::String& text)
{
    return text.getFloatValue() / 100.0f;
}

juce::String frequencyToText (float hertz, int)
{
    if (hertz >= 1000.0f)
        return juce::String (hertz / 1000.0f, 1) + " kHz";

    return juce::String (juce::roundToInt (hertz)) + " Hz";
}

float textToFrequency (const juce::String& text)
{
    return text.getFloatValue() * (text.containsIgnoreCase ("k") ? 1000.0f : 1.0f);
}

juce::String timeToText (float milliseconds, int)
{
    if (milliseconds >= 1000.0f)
        return juce::String (milliseconds / 1000.0f, 2) + " s";

    return juce::String (juce::roundToInt (milliseconds)) + " ms";
}

// Reads what timeToText writes: a number in milliseconds, or in seconds when
// the unit after it is "s" ("1.50 s", "2s"); "ms" or no unit means ms.
float textToTime (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto value = trimmed.getFloatValue();
    const auto unit = trimmed.trimCharactersAtStart ("+-0123456789.eE").trim().toLowerCase();
    const bool seconds = unit.startsWith ("s");
    return seconds ? value * 1000.0f : value;
}

juce::String gainToText (float decibels, int)
{
    return (decibels > 0.0f ? "+" : "") + juce::String (decibels, 1) + " dB";
}

juce::String driveToText (float amount, int)
{
    if (amount < 0.005f)
        return "Off";

    return juce::String (juce::roundToInt (amount * 100.0f)) + "%";
}

// Reads what driveToText writes: "Off" is 0, anything else a percentage.
float textToDrive (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("off"))
        return 0.0f;

    return textToPercent (text);
}

juce::AudioProcessorValueTreeState::ParameterLayout OspraneVovuProcessor::createLayout()
{
    using Float = FiniteFloatParameter;
    using Bool = juce::AudioParameterBool;
    using Choice = juce::AudioParameterChoice;
    using Attributes = juce::AudioParameterFloatAttributes;

    const auto id = [] (const char* name) { return juce::ParameterID { name, 1 }; };

    const auto skewedRange = [] (float start, float end, float centre)
    {
        juce::NormalisableRange<float> range (start, end);
        range.setSkewForCentre (centre);
        return range;
    };

    const auto linearRange = [] (float start, float end) { return juce::NormalisableRange<float> (start, end); };

    const auto percent = Attributes().withStringFromValueFunction (percentToText)
                                     .withValueFromStringFunction (textToPercent);
    const auto frequency = Attributes().withStringFromValueFunction (frequencyToText)
                                       .withValueFromStringFunction (textToFrequency);
    const auto time = Attributes().withLabel ("ms")
                                  .withStringFromValueFunction (timeToText)
                                  .withValueFromStringFunction (textToTime);
    const auto gain = Attributes().withLabel ("dB").withStringFromValueFunction (gainToText);
    const auto drive = Attributes().withLabel ("%")
                                   .withStringFromValueFunction (driveToText)
                                   .withValueFromStringFunction (textToDrive);

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.push_back (std::make_unique<Float> (id (ParamIDs::time), "Time", skewedRange (10.0f, 2000.0f, 400.0f), 375.0f, time));
    params.push_back (std::make_unique<Bool> (id (ParamIDs::sync), "Sync", false));
    params.push_back (std::make_unique<Choice> (id (ParamIDs::division), "Division", divisionChoices(), 6));
    params.push_back (std::make_unique<Float> (id (ParamIDs::feedback), "Feedback", linearRange (0.0f, 1.1f), 0.4f, percent));
    params.push_back (std::make_unique<Float> (id (ParamIDs::mix), "Mix", linearRange (0.0f, 1.0f), 0.3f, percent));
    params.push_back (std::make_unique<Float> (id (ParamIDs::warmth), "Warmth", linearRange (0.0f, 1.0f), 0.3f, percent));
    params.push_back (std::make_unique<Choice> (id (ParamIDs::character), "Character", characterChoices(), 0));
    params.push_back (std::make_unique<Float> (id (ParamIDs::tone), "Tone", skewedRange (800.0f, 18000.0f, 4500.0f), 6500.0f, frequency));
    params.push_back (std::make_unique<Float> (id (ParamIDs::lowCut), "Low Cut", skewedRange (20.0f, 1000.0f, 150.0f), 100.0f, frequency));
    params.push_back (std::make_unique<Float> (id (ParamIDs::wobble), "Wobble", linearRange (0.0f, 1.0f), 0.15f, percent));
    params.push_back (std::make_unique<Bool> (id (ParamIDs::pingPong), "Ping-Pong", false));
    params.push_back (std::make_unique<Float> (id (ParamIDs::output), "Output", linearRange (-24.0f, 12.0f), 0.0f, gain));
    params.push_back (std::make_unique<Float> (id (ParamIDs::drive), "Dry Drive", linearRange (0.0f, 1.0f), 0.0f, drive));
    params.push_back (std::make_unique<Bool> (id (ParamIDs::warmDry), "Dry Drive On (old)", true));

    return { params.begin(), params.end() };
}
