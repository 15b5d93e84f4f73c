/*
 * Keeps one table of the plug-in formats and answers questions from it: a format's name, the
 * format for a name, the list of choices and where the bundle is installed. A format missing from
 * the table is unknown to parseFormat and absent from the choices.
 */
#include "PluginFormat.h"

namespace vovuhost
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

// Gives nullptr for a format without a row, such as LV2 where its hosting is not compiled in, so
// callers test the result.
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
    // The comparison respects case: "vst3" is found, "VST3" is not.
    for (const auto& row : formatRows)
        if (name == row.name)
            return row.format;
    return std::nullopt;
}

juce::String formatChoices()
{
    juce::StringArray names;
    for (const auto& row : formatRows)
        names.add (row.name);
    return names.joinIntoString ("|");
}

juce::File installedBundle (PluginFormat format)
{
   #if JUCE_WINDOWS
    // On Windows these two formats have fixed folders for the whole machine and do not use the
    // table.
    if (format == PluginFormat::vst3)
        return juce::File ("C:\\Program Files\\Common Files\\VST3\\Osprane Vovu.vst3");
    if (format == PluginFormat::clap)
        return juce::File ("C:\\Program Files\\Common Files\\CLAP\\Osprane Vovu.clap");
   #endif
    const auto* row = rowFor (format);
    jassert (row != nullptr);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (row != nullptr ? row->userFolder : "")
        .getChildFile (juce::String ("Osprane Vovu") + (row != nullptr ? row->bundleSuffix : ""));
}
} // namespace vovuhost
