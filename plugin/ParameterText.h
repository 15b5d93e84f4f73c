#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterSetting.h"

#include <optional>

// The one rule by which a text becomes a parameter's value, wherever a text
// comes from: the editor's typed-value field, `vovu --set`, a preset's values
// (the factory bank is written as texts), a test. The same rule reads the
// plug-in's own parameters and the ones a host shows of a loaded plug-in.
namespace vovu::parametertext
{
// The longest text a parameter reads, in characters.
inline constexpr int maxCharacters = 32;

// Reads text as the parameter reads it: for a parameter of named states one
// of its names in any case ("1/4t", "ON"); otherwise a number with an
// optional unit ("350", "1.5 s", "6.5k", "-3 dB") through the parameter's own
// parsing, or a name the parameter shows itself ("Off"). Returns the
// normalised value (limited to 0..1), or nothing for a text the parameter
// cannot read (empty, too long, no number, not finite).
std::optional<float> read (const juce::AudioProcessorParameter& parameter, const juce::String& text);

// What a parameter takes, for a message: its names, or examples of its texts.
juce::String accepted (const juce::AudioProcessorParameter& parameter);

// The framework's VST3 parameter number of an identifier, which a host that
// loaded the plug-in reports as the parameter's id: h = h * 31 + c over its
// characters, top bit cleared.
juce::uint32 vst3ParameterNumber (const juce::String& id);

// The parameter an identifier names: the plug-in's own, or one a host shows
// of the loaded plug-in; nullptr when there is none.
juce::AudioProcessorParameter* find (juce::AudioProcessor& processor, const juce::String& id);

// A parameter's value in its own units (ms, Hz, dB, an index), read from the
// normalised value the processor shows through the plug-in's range; nothing
// when the processor has no such parameter.
std::optional<float> plainValue (juce::AudioProcessor& processor, const char* id);

// The identifiers of the plug-in's parameters that the processor has, in host order.
juce::StringArray knownIds (juce::AudioProcessor& processor);

// Splits "id=text"; false when there is no '=' or no identifier.
bool parseSetting (const juce::String& argument, Setting& setting);

// Sets each value in order, each as one host gesture. On the first text that
// names no parameter or that its parameter cannot read, nothing further is
// set, false is returned and error says why (an unknown identifier lists the
// valid ones). applied, when given, receives "id = shown text" per setting;
// warnings, when given, a sentence per text beyond its parameter's range,
// which is set to the nearest end.
bool apply (juce::AudioProcessor& processor, const juce::Array<Setting>& settings, juce::String& error,
            juce::StringArray* applied = nullptr, juce::StringArray* warnings = nullptr);
} // namespace vovu::parametertext
