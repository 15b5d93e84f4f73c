/*
 * Turns texts such as "id=text" into parameter changes. parseSetting splits the argument,
 * findParameter looks the identifier up, and applySettings checks each text against what the
 * parameter itself shows before it sets a value. Settings applied before a failing one stay in
 * effect.
 */
#include "ParameterSettings.h"

#include "common/TypedNumber.h"

namespace vovutool
{
namespace
{
// Discrete parameters with at most this many states are read as a list of
// names (choices, switches); longer ones are read as numbers.
constexpr int maxNamedStates = 64;

juce::String parameterIdOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();
    return {};
}

// At least two states are required because stateNames divides by one less than their number.
bool isNamedStates (juce::AudioProcessorParameter& parameter)
{
    const int states = parameter.getNumSteps();
    return (parameter.isDiscrete() || parameter.isBoolean()) && states >= 2 && states <= maxNamedStates;
}

// Spreads the states evenly over 0 to 1: three of them are asked for at 0, 0.5 and 1.
juce::StringArray stateNames (juce::AudioProcessorParameter& parameter)
{
    juce::StringArray names;
    const int states = parameter.getNumSteps();
    for (int i = 0; i < states; ++i)
        names.add (parameter.getText (static_cast<float> (i) / static_cast<float> (states - 1), 64));
    return names;
}

} // namespace

// Unsigned arithmetic wraps on overflow, which the hash relies on. For "ab" it gives 97 * 31 + 98
// = 3105.
juce::uint32 vst3ParameterNumber (const juce::String& id)
{
    juce::uint32 hash = 0;
    for (auto c : id)
        hash = hash * 31u + static_cast<juce::uint32> (c);
    return hash & 0x7fffffffu;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    const auto number = juce::String (vst3ParameterNumber (id));
    for (auto* parameter : processor.getParameters())
    {
        const auto parameterId = parameterIdOf (*parameter);
        // A hosted parameter may carry the number, in decimal, as its identifier. The number is
        // not tried for other parameters.
        if (parameterId == id || (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter) != nullptr && parameterId == number))
            return parameter;
    }
    return nullptr;
}

bool parseSetting (const juce::String& argument, ParameterSetting& setting)
{
    const int equals = argument.indexOfChar ('=');
    // Covers both a missing sign (-1) and one with nothing before it (0). Only the first sign
    // splits, so the text may contain more.
    if (equals <= 0)
        return false;
    setting.id = argument.substring (0, equals).trim();
    setting.text = argument.substring (equals + 1).trim();
    return setting.id.isNotEmpty();
}

bool applySettings (juce::AudioProcessor& processor, const juce::Array<ParameterSetting>& settings,
                    const juce::StringArray& knownIds, juce::StringArray& applied, juce::String& error)
{
    for (const auto& s : settings)
    {
        auto* parameter = findParameter (processor, s.id);
        if (parameter == nullptr)
        {
            error = "unknown parameter \"" + s.id + "\"; valid identifiers: " + knownIds.joinIntoString (", ");
            return false;
        }

        const auto name = parameter->getName (64);
        float value = 0.0f;
        if (isNamedStates (*parameter))
        {
            // Matched regardless of case ("bbd", "ON"), then parsed in the
            // parameter's own spelling.
            const auto names = stateNames (*parameter);
            const int index = names.indexOf (s.text, true);
            value = index >= 0 ? parameter->getValueForText (names[index]) : 0.0f;
            // Showing the value again must give the same name, otherwise the parameter did not
            // understand it.
            if (index < 0 || ! parameter->getText (value, 64).equalsIgnoreCase (s.text))
            {
                error = name + " (" + s.id + ") cannot read \"" + s.text + "\"; it takes one of: " + names.joinIntoString (", ");
                return false;
            }
        }
        else
        {
            // A number with an optional unit, or any text the parameter
            // itself shows (such as "Off"), matched regardless of case.
            value = parameter->getValueForText (s.text);
            // The finite test comes first so that a value that is not a number is never clamped or
            // shown.
            const bool shownText = std::isfinite (value) && parameter->getText (juce::jlimit (0.0f, 1.0f, value), 64).trim().equalsIgnoreCase (s.text.trim());
            if (! shownText && ! looksLikeNumberWithUnit (s.text))
            {
                error = name + " (" + s.id + ") cannot read \"" + s.text + "\"; it takes a number, optionally with a unit, or a text it shows, e.g. \""
                        + parameter->getText (0.0f, 64) + "\", \"" + parameter->getText (0.5f, 64) + "\" or \"" + parameter->getText (1.0f, 64) + "\"";
                return false;
            }
        }

        // A text can look like a number and still give no finite value.
        if (! std::isfinite (value))
        {
            error = name + " (" + s.id + ") cannot read \"" + s.text + "\"";
            return false;
        }

        // The gesture tells the host that the change is one complete edit.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
        parameter->endChangeGesture();
        // Reports the value read back from the parameter, which may differ from the text given.
        applied.add (s.id + " = " + parameter->getText (parameter->getValue(), 64));
    }
    return true;
}
} // namespace vovutool
