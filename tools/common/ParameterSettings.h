#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Settings given on the command line as "id=text": each text goes through the
// parameter's own text parsing, as if typed into a host's parameter field.
// Used by both the hosting command (hosted parameters, found by the
// framework's VST3 parameter number of the identifier) and the editor
// snapshot (the processor's own parameters, found by identifier).
namespace vovutool
{
struct ParameterSetting
{
    juce::String id, text;
};

// The framework's VST3 parameter number of an identifier: h = h * 31 + c over
// its characters, top bit cleared.
juce::uint32 vst3ParameterNumber (const juce::String& id);

// The parameter an identifier names, or nullptr.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);

// Splits "id=text"; false when there is no '=' or no identifier.
bool parseSetting (const juce::String& argument, ParameterSetting& setting);

// Applies the settings in order. On the first failure nothing further is
// applied, false is returned and error says what was wrong: an unknown
// identifier (listing knownIds), or a text the parameter cannot read.
// applied receives one "id = shown text" line per setting.
bool applySettings (juce::AudioProcessor& processor, const juce::Array<ParameterSetting>& settings,
                    const juce::StringArray& knownIds, juce::StringArray& applied, juce::String& error);
} // namespace vovutool
