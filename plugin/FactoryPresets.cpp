#include "FactoryPresets.h"

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : factoryPresets)
        if (name.trim().equalsIgnoreCase (preset.name))
            return &preset;
    return nullptr;
}

juce::Array<PresetValue> presetValues (const FactoryPreset& preset)
{
    juce::Array<PresetValue> values;
    for (const auto& value : preset.values)
        if (value.id != nullptr)
            values.add (value);
    return values;
}
