#pragma once

#include <juce_core/juce_core.h>

namespace vovu::parametertext
{
// One parameter's value as the text a user types: a preset's entry, a
// `--set id=text` of the tool.
struct Setting
{
    juce::String id, text;
};
} // namespace vovu::parametertext
