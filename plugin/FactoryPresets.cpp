/*
 * Searches the preset table by name and turns one of its rows into a list of settings.
 */
#include "FactoryPresets.h"

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    // Outer spaces are trimmed, so " tube slapback " finds "Tube Slapback".
    for (const auto& preset : factoryPresets)
        if (name.trim().equalsIgnoreCase (preset.name))
            return &preset;
    return nullptr;
}

juce::Array<vovu::parametertext::Setting> presetSettings (const FactoryPreset& preset)
{
    juce::Array<vovu::parametertext::Setting> settings;
    for (const auto& value : preset.values)
        if (value.id != nullptr)
            settings.add ({ value.id, value.text });
    return settings;
}
