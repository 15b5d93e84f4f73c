/*
 * Builds the plug-in's parameter layout from the table of parameter facts, one framework parameter
 * per row and in the table's order, which makes a row's index the host index. Float rows become a
 * subclass that guards against typed text without a finite value; switches and choices use the
 * framework's own classes. The processor's constructor calls createLayout while it sets up its
 * value tree state.
 */
#include "Parameters.h"

#include "PluginProcessor.h"
#include "common/TypedNumber.h"

#include <cmath>

namespace
{
// A float parameter whose typed text has to be a finite number: text that
// reads as NaN or infinity ("nan", "inf", "1e999") leaves the value where it is.
class FiniteFloatParameter final : public juce::AudioParameterFloat
{
public:
    // The parsing function is kept here as well, because the override below replaces the
    // framework's parsing and has to call it itself.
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
        // Turned away before any parsing. Returning the current value in normalised form makes the
        // edit a change to the same value.
        if (hasOversizedExponent (text))
            return convertTo0to1 (get());

        // Output has no parsing function in the table, so "-3 dB" takes the second path and reads
        // as -3.
        const float parsed = parse != nullptr ? parse (text) : text.getFloatValue();
        return convertTo0to1 (std::isfinite (parsed) ? parsed : get());
    }

    std::function<float (const juce::String&)> parse;
};
} // namespace

const juce::StringArray& divisionChoices()
{
    static const juce::StringArray names = []
    {
        juce::StringArray list;
        // Added in table order, so a name's place in the list is the division index that the
        // engine receives.
        for (const auto& division : divisionFacts)
            list.add (division.name);
        return list;
    }();
    return names;
}

const juce::StringArray& characterChoices()
{
    static const juce::StringArray names (characterNames, static_cast<int> (std::size (characterNames)));
    return names;
}

const juce::StringArray& choicesFor (const ParameterFact& fact)
{
    // Comparing through string_view compares the characters; two plain pointers would compare
    // addresses.
    const std::string_view id (fact.id);
    if (id == ParamIDs::character)
        return characterChoices();
    if (id == ParamIDs::division)
        return divisionChoices();

    jassertfalse; // a choice parameter whose names are not listed here
    static const juce::StringArray none;
    return none;
}

juce::AudioProcessorValueTreeState::ParameterLayout OspraneVovuProcessor::createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    for (const auto& fact : parameterFacts)
    {
        const juce::ParameterID id { fact.id, 1 };
        switch (fact.kind)
        {
            case ParameterKind::real:
            {
                auto attributes = juce::AudioParameterFloatAttributes().withLabel (fact.label);
                if (fact.toText != nullptr)
                    attributes = attributes.withStringFromValueFunction (fact.toText);
                if (fact.fromText != nullptr)
                    attributes = attributes.withValueFromStringFunction (fact.fromText);
                params.push_back (std::make_unique<FiniteFloatParameter> (id, fact.name, rangeFor (fact), fact.defaultValue, attributes));
                break;
            }
            case ParameterKind::toggle:
                // The table holds a switch's default as 0 or 1 in a float; the halfway test turns
                // it back into a bool.
                params.push_back (std::make_unique<juce::AudioParameterBool> (id, fact.name, fact.defaultValue > 0.5f));
                break;
            case ParameterKind::choice:
                params.push_back (std::make_unique<juce::AudioParameterChoice> (id, fact.name, choicesFor (fact),
                                                                                static_cast<int> (fact.defaultValue)));
                break;
        }
    }

    // The layout takes over ownership of the parameters, leaving the vector with empty pointers.
    return { params.begin(), params.end() };
}
