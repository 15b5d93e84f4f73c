/*
 * Answers questions about plug-in formats from one table, so that the names parsed, the names
 * listed and the install paths agree. A format that is not compiled in has no row: its name does
 * not parse, and rowFor gives nullptr for it.
 */
#include "PluginFormat.h"

#include "plugin/ProductIdentity.h"

namespace vovu::hosting
{
namespace
{
struct FormatRow
{
    PluginFormat format;
    const char* name;
    const char* userFolder;   // below the home folder
    const char* bundleSuffix;
};

// The formats this build hosts. The framework's LV2 hosting is compiled in
// on Linux only; the CLAP host is the project's own.
constexpr FormatRow formatRows[] = {
    { PluginFormat::vst3, "vst3", ".vst3", ".vst3" },
   #if JUCE_PLUGINHOST_LV2
    { PluginFormat::lv2, "lv2", ".lv2", ".lv2" },
   #endif
    { PluginFormat::clap, "clap", ".clap", ".clap" },
};

const FormatRow* rowFor (PluginFormat format)
{
    for (const auto& row : formatRows)
        if (row.format == format)
            return &row;
    return nullptr;
}
} // namespace

juce::String formatName (PluginFormat format)
{
    const auto* row = rowFor (format);
    return row != nullptr ? row->name : "";
}

std::optional<PluginFormat> parseFormat (const juce::String& name)
{
    // The comparison is exact and case-sensitive: "vst3" is found, "VST3" gives nullopt.
    for (const auto& row : formatRows)
        if (name == row.name)
            return row.format;
    return std::nullopt;
}

juce::String formatChoices()
{
    juce::StringArray names;
    // Table order is kept, giving "vst3|lv2|clap" with LV2 hosting and "vst3|clap" without it.
    for (const auto& row : formatRows)
        names.add (row.name);
    return names.joinIntoString ("|");
}

juce::File installedBundle (PluginFormat format)
{
    const auto* row = rowFor (format);
    // The assertion is inactive in release builds, hence the null checks on row below.
    jassert (row != nullptr);
    const auto fileName = juce::String (identity::productName) + (row != nullptr ? row->bundleSuffix : "");
   #if JUCE_WINDOWS
    const auto common = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory).getChildFile ("Common Files");
    if (format == PluginFormat::vst3)
        return common.getChildFile ("VST3").getChildFile (fileName);
    if (format == PluginFormat::clap)
        return common.getChildFile ("CLAP").getChildFile (fileName);
   #endif
    // For VST3 this is .vst3 in the home folder, then the product name with the suffix .vst3. On
    // Windows only LV2 gets this far.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (row != nullptr ? row->userFolder : "")
        .getChildFile (fileName);
}
} // namespace vovu::hosting
