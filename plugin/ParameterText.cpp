/*
 * Turns typed text into a normalised parameter value and sets it on a processor. A batch goes
 * through apply, which finds the parameter, has read convert the text and only then touches the
 * parameter, so a text that fails leaves its parameter as it was. The messages are built from the
 * texts the parameter itself shows. The parameter table comes in where the plug-in's own ranges
 * matter: the check for texts out of range and the way back from a normalised value to plain
 * units.
 */
#include "ParameterText.h"

#include "ParameterTable.h"
#include "common/TypedNumber.h"

#include <cmath>

namespace vovu::parametertext
{
namespace
{
// Discrete parameters with at most this many states are read by their names
// (choices and switches); longer ones are read as numbers.
constexpr int maxNamedStates = 64;

bool hasNamedStates (const juce::AudioProcessorParameter& parameter)
{
    const int states = parameter.getNumSteps();
    // Fewer than two states are refused because stateValue divides by states - 1.
    return (parameter.isDiscrete() || parameter.isBoolean()) && states >= 2 && states <= maxNamedStates;
}

float stateValue (int index, int states)
{
    // The states lie evenly over 0..1, ends included: of 14 divisions, index 8 ("1/4") is 8 / 13,
    // about 0.615.
    return static_cast<float> (index) / static_cast<float> (states - 1);
}

juce::StringArray stateNames (const juce::AudioProcessorParameter& parameter)
{
    juce::StringArray names;
    const int states = parameter.getNumSteps();
    for (int i = 0; i < states; ++i)
        names.add (parameter.getText (stateValue (i, states), maxCharacters));
    return names;
}

// Whether a text names a value beyond its parameter's range, read as the
// plug-in reads it (a parameter's normalised value cannot tell: it is limited
// to 0..1 on the way in).
bool beyondRange (const juce::String& id, const juce::String& text)
{
    for (const auto& fact : parameterFacts)
        if (id == fact.id && fact.kind == ParameterKind::real)
        {
            // Compared in the parameter's units: for feedback, "150%" parses to 1.5 and lies above
            // the end of 1.1, while "110%" is the end itself and still counts as inside.
            const auto raw = fact.fromText != nullptr ? fact.fromText (text.trim()) : text.trim().getFloatValue();
            return std::isfinite (raw) && (raw < fact.start || raw > fact.end);
        }
    return false;
}

juce::String idOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();
    return {};
}
} // namespace

std::optional<float> read (const juce::AudioProcessorParameter& parameter, const juce::String& typed)
{
    // Measured before trimming, so spaces around the text count towards the limit.
    if (typed.length() > maxCharacters)
        return std::nullopt;

    const auto text = typed.trim();
    if (text.isEmpty())
        return std::nullopt;

    if (hasNamedStates (parameter))
    {
        // The names are asked for in state order, so the place of the match is the state's index.
        const int index = stateNames (parameter).indexOf (text, true);
        if (index < 0)
            return std::nullopt;
        return stateValue (index, parameter.getNumSteps());
    }

    // A finite result does not show that the text was understood, as getFloatValue turns "abc"
    // into 0. That is why the text is checked again below: for drive, "Off" parses to 0, which is
    // shown as "Off" and matches, while "abc" does not.
    const auto value = parameter.getValueForText (text);
    if (! std::isfinite (value))
        return std::nullopt;

    const auto inRange = juce::jlimit (0.0f, 1.0f, value);

    // A name the parameter shows itself ("Off") reads back as itself.
    if (! looksLikeNumberWithUnit (text) && ! parameter.getText (inRange, maxCharacters).trim().equalsIgnoreCase (text))
        return std::nullopt;

    return inRange;
}

juce::String accepted (const juce::AudioProcessorParameter& parameter)
{
    if (hasNamedStates (parameter))
        return "one of: " + stateNames (parameter).joinIntoString (", ");

    return "a number, optionally with a unit, or a text it shows, e.g. \"" + parameter.getText (0.0f, maxCharacters) + "\", \""
         + parameter.getText (0.5f, maxCharacters) + "\" or \"" + parameter.getText (1.0f, maxCharacters) + "\"";
}

juce::uint32 vst3ParameterNumber (const juce::String& id)
{
    juce::uint32 hash = 0;
    // Unsigned arithmetic wraps on long identifiers, which the hash relies on. "mix" gives (109 *
    // 31 + 105) * 31 + 120 = 108124.
    for (auto c : id)
        hash = hash * 31u + static_cast<juce::uint32> (c);
    return hash & 0x7fffffffu;
}

juce::AudioProcessorParameter* find (juce::AudioProcessor& processor, const juce::String& id)
{
    const auto number = juce::String (vst3ParameterNumber (id));
    for (auto* parameter : processor.getParameters())
    {
        const auto parameterId = idOf (*parameter);
        // The number is compared as text because idOf returns text. It is tried only on parameters
        // that have the hosted interface.
        if (parameterId == id || (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter) != nullptr && parameterId == number))
            return parameter;
    }
    return nullptr;
}

std::optional<float> plainValue (juce::AudioProcessor& processor, const char* id)
{
    const auto* parameter = find (processor, id);
    if (parameter == nullptr)
        return std::nullopt;
    // parameterIndex throws for an identifier outside the table, so id has to be one of ParamIDs.
    // For time, a normalised 0.5 comes back as the range's centre, 400 ms.
    return rangeFor (parameterFacts[parameterIndex (id)]).convertFrom0to1 (parameter->getValue());
}

juce::StringArray knownIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (const auto& fact : parameterFacts)
        if (find (processor, fact.id) != nullptr)
            ids.add (fact.id);
    return ids;
}

bool parseSetting (const juce::String& argument, Setting& setting)
{
    const int equals = argument.indexOfChar ('=');
    // Covers both a missing '=' (-1) and one in first place (0). The split is at the first '=', so
    // later ones stay in the text.
    if (equals <= 0)
        return false;
    setting.id = argument.substring (0, equals).trim();
    setting.text = argument.substring (equals + 1).trim();
    return setting.id.isNotEmpty();
}

bool apply (juce::AudioProcessor& processor, const juce::Array<Setting>& settings, juce::String& error, juce::StringArray* applied,
            juce::StringArray* warnings)
{
    // Settings applied before a failing one keep their new values; nothing is rolled back.
    for (const auto& s : settings)
    {
        auto* parameter = find (processor, s.id);
        if (parameter == nullptr)
        {
            error = "unknown parameter \"" + s.id + "\"; valid identifiers: " + knownIds (processor).joinIntoString (", ");
            return false;
        }

        const auto value = read (*parameter, s.text);
        const bool limited = beyondRange (s.id, s.text);
        if (! value.has_value())
        {
            error = parameter->getName (maxCharacters) + " (" + s.id + ") cannot read \"" + s.text + "\"; it takes " + accepted (*parameter);
            return false;
        }

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (*value);
        parameter->endChangeGesture();
        // Read back from the parameter, so the report shows what it now holds and not what was
        // typed: feedback=150% is reported as "110%".
        const auto shown = parameter->getText (parameter->getValue(), maxCharacters);
        if (applied != nullptr)
            applied->add (s.id + " = " + shown);
        if (limited && warnings != nullptr)
            warnings->add (s.id + "=" + s.text + " lies beyond the range of " + parameter->getName (maxCharacters) + " ("
                           + parameter->getText (0.0f, maxCharacters) + " to " + parameter->getText (1.0f, maxCharacters) + "), so "
                           + shown + " was set");
    }
    return true;
}
} // namespace vovu::parametertext
