#include "ParameterTable.h"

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

juce::NormalisableRange<float> rangeFor (const ParameterFact& fact)
{
    juce::NormalisableRange<float> range (fact.start, fact.end);
    if (fact.centre != 0.0f)
        range.setSkewForCentre (fact.centre);
    return range;
}
