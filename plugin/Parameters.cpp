#include "Parameters.h"

#include "PluginProcessor.h"

#include <cmath>

namespace
{
// The framework's number reader keeps a decimal exponent in an int, which
// overflows on a long run of exponent digits. No exponent of four or more
// digits gives a value inside any range here, so such text is refused.
constexpr int maximumExponentDigits = 3;

bool hasOversizedExponent (const juce::String& text)
{
    bool afterDigit = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if ((c == 'e' || c == 'E') && afterDigit)
        {
            auto q = p;
            if (*q == '+' || *q == '-')
                ++q;

            int digits = 0;
            while (juce::CharacterFunctions::isDigit (*q))
            {
                ++digits;
                ++q;
            }

            if (digits > maximumExponentDigits)
                return true;
        }

        afterDigit = juce::CharacterFunctions::isDigit (c) || (afterDigit && c == '.');
    }

    return false;
}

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
        if (hasOversizedExponent (text))
            return convertTo0to1 (get());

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
    const std::string_view id (fact.id);
    if (id == ParamIDs::character)
        return characterChoices();
    if (id == ParamIDs::division)
        return divisionChoices();

    jassertfalse; // a choice parameter whose names are not listed here
    static const juce::StringArray none;
    return none;
}

juce::NormalisableRange<float> rangeFor (const ParameterFact& fact)
{
    juce::NormalisableRange<float> range (fact.start, fact.end);
    if (fact.centre != 0.0f)
        range.setSkewForCentre (fact.centre);
    return range;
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
                params.push_back (std::make_unique<juce::AudioParameterBool> (id, fact.name, fact.defaultValue > 0.5f));
                break;
            case ParameterKind::choice:
                params.push_back (std::make_unique<juce::AudioParameterChoice> (id, fact.name, choicesFor (fact),
                                                                                static_cast<int> (fact.defaultValue)));
                break;
        }
    }

    return { params.begin(), params.end() };
}
