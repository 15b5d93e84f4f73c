#pragma once

#include <juce_core/juce_core.h>

// The plug-in formats vovu hosts (--format): the VST3 through the framework's
// VST3 hosting, the CLAP through vovu's own CLAP host.
namespace vovutool
{
bool isKnownFormat (const juce::String& name);
inline constexpr const char* formatUsage = "--format takes vst3 or clap";
bool isClapFormat (const juce::String& name);

// Where the CLAP is installed for this user.
juce::File defaultClapFile();
} // namespace vovutool
