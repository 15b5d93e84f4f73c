/*
 * Turns command-line text into the values the vovu commands work with, and brings up a plug-in
 * from them. loadHost scans a bundle into the host and must succeed before openPlugin makes an
 * instance, loads the preset and applies the settings. readFormat, readSettings, loadHost and
 * openPlugin print nothing: they return false with an error text, which the command hands to fail.
 */
#include "CommandLine.h"

#include "PresetCommands.h"

#include <cmath>
#include <iostream>

namespace vovu::tool
{
namespace
{
// The longest --set argument, id and text together, in characters.
constexpr int maxSettingLength = 200;
} // namespace

int fail (const juce::String& message, int code)
{
    std::cerr << "vovu: " << message << std::endl;
    return code;
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool parseNumber (const juce::String& text, double low, double high, double& result)
{
    const auto t = text.trim();
    // The character set keeps out words such as "nan" and "inf"; an exponent that overflows is
    // left to the finite test below. result is written before the range test, so it means nothing
    // when this returns false.
    if (t.isEmpty() || t.length() > 32 || ! t.containsOnly ("0123456789.+-eE"))
        return false;
    result = t.getDoubleValue();
    return std::isfinite (result) && result >= low && result <= high;
}

// The format named by --format, VST3 when none is; false with a usage error.
bool readFormat (const CommandLine& line, vovu::hosting::PluginFormat& format, juce::String& error)
{
    // format stays untouched here, so the value the caller put in it is the default.
    if (! line.has ("--format"))
        return true;
    const auto named = vovu::hosting::parseFormat (line.value ("--format"));
    if (! named.has_value())
    {
        error = "--format takes " + vovu::hosting::formatChoices() + ", got \"" + line.value ("--format").substring (0, 40) + "\"";
        return false;
    }
    format = *named;
    return true;
}

bool loadHost (const CommandLine& line, vovu::hosting::PluginHost& host, juce::String& error)
{
    const auto bundle = line.has ("--bundle") ? fileFromArgument (line.value ("--bundle")) : vovu::hosting::installedBundle (host.format());
    if (! host.scan (bundle, error))
    {
        error = "cannot load the plug-in: " + error;
        return false;
    }
    return true;
}

bool readSettings (const CommandLine& line, juce::Array<Setting>& settings, juce::String& error)
{
    for (const auto& s : line.settings)
    {
        Setting setting;
        // The length is tested first, so an overlong argument is never parsed, and the message
        // quotes only its start.
        if (s.length() > maxSettingLength || ! vovu::parametertext::parseSetting (s, setting))
        {
            error = "--set takes id=text, got \"" + s.substring (0, maxSettingLength) + "\"";
            return false;
        }
        settings.add (setting);
    }
    return true;
}

bool openPlugin (vovu::hosting::PluginHost& host, const CommandLine& line, double sampleRate, int blockSize,
                 const juce::Array<Setting>& settings, OpenedPlugin& opened, juce::String& error, int& code)
{
    // Stands for a failed open or preset; only the settings step changes it. It is still 1 on
    // success, so callers must go by the returned bool.
    code = exitFailure;
    opened.instance = host.open (sampleRate, blockSize, error);
    if (opened.instance == nullptr)
    {
        error = "cannot load the plug-in from " + host.description().fileOrIdentifier + ": " + error;
        return false;
    }
    if (line.has ("--preset") && ! applyPreset (*opened.instance, line.value ("--preset"), opened.presetShown, error))
        return false;
    // Runs after the preset, so a --set wins over the value the preset holds for the same
    // parameter.
    if (! vovu::parametertext::apply (*opened.instance, settings, error, &opened.applied, &opened.warnings))
    {
        code = exitUsage;
        return false;
    }
    return true;
}
} // namespace vovu::tool
