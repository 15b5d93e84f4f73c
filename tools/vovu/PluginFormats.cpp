/*
 * Matches format names exactly, case included, so "CLAP" is refused, and builds the per-platform
 * CLAP path without checking that a file exists there.
 */
#include "PluginFormats.h"

namespace vovutool
{
bool isKnownFormat (const juce::String& name)
{
    return name == "vst3" || isClapFormat (name);
}

bool isClapFormat (const juce::String& name)
{
    return name == "clap";
}

juce::File defaultClapFile()
{
   #if JUCE_WINDOWS
    return juce::File ("C:\\Program Files\\Common Files\\CLAP\\Osprane Vovu.clap");
   #else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".clap/Osprane Vovu.clap");
   #endif
}
} // namespace vovutool
