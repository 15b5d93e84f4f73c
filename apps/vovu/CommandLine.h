#pragma once

#include "Commands.h"
#include "Render.h"
#include "hosting/PluginHost.h"
#include "plugin/ParameterText.h"

// What the commands share: reading their command line, loading the bundle,
// and reporting a failure.
namespace vovu::tool
{
using vovu::parametertext::Setting;

// Options of the form --name value or --flag, and positional arguments. An
// option given twice is an error, except --set.
struct CommandLine
{
    juce::StringArray positional;
    juce::StringPairArray values;
    juce::StringArray flags;
    juce::StringArray settings; // every --set, in order
    juce::String error;

    CommandLine (const juce::StringArray& args, const juce::StringArray& valueOptions, const juce::StringArray& flagOptions)
    {
        bool optionsEnded = false; // after "--" everything is a file name
        for (int i = 0; i < args.size() && error.isEmpty(); ++i)
        {
            const auto& a = args[i];
            if (optionsEnded || ! a.startsWith ("--"))
            {
                if (a.isEmpty())
                    error = "an empty file name was given";
                positional.add (a);
            }
            else if (a == "--")
            {
                optionsEnded = true;
            }
            else if (flagOptions.contains (a))
            {
                if (flags.contains (a))
                    error = a + " is given twice";
                flags.add (a);
            }
            else if (valueOptions.contains (a) || a == "--set")
            {
                if (i + 1 >= args.size())
                    error = a + " needs a value";
                else if (a == "--set")
                    settings.add (args[++i]);
                else if (values.containsKey (a))
                    error = a + " is given twice";
                else if (args[i + 1].isEmpty())
                    error = a + " needs a value (it is empty)";
                else
                    values.set (a, args[++i]);
            }
            else
            {
                error = "unknown option " + a;
            }
        }
    }

    bool has (const juce::String& option) const { return values.containsKey (option); }
    juce::String value (const juce::String& option) const { return values[option]; }
};

// Prints "vovu: message" on standard error and returns code.
int fail (const juce::String& message, int code = exitFailure);

// A path as typed, relative to the working folder.
juce::File fileFromArgument (const juce::String& path);

// A finite number in [low, high] typed as plain digits.
bool parseNumber (const juce::String& text, double low, double high, double& result);

// The format named by --format, VST3 when none is; false with a usage error.
bool readFormat (const CommandLine& line, vovu::hosting::PluginFormat& format, juce::String& error);

// Every --set id=text, in order; false with a usage error.
bool readSettings (const CommandLine& line, juce::Array<Setting>& settings, juce::String& error);

// Scans the bundle given with --bundle, or the installed one of the host's format.
bool loadHost (const CommandLine& line, vovu::hosting::PluginHost& host, juce::String& error);

// One instance of the scanned plug-in as a command uses it: prepared for the
// rate and block size, then the preset of --preset (when given) loaded, then
// the settings applied, in that order, as a user would in a host.
struct OpenedPlugin
{
    std::unique_ptr<vovu::hosting::HostedPlugin> instance;   // behind the host contract, in any format
    juce::String presetShown;     // the preset loaded, as shown to the user; empty without --preset
    juce::StringArray applied;    // "id = shown text" per setting
    juce::StringArray warnings;   // texts beyond their parameter's range, set to its end
};

// False with a message and the exit code: a plug-in that cannot be made or a
// preset that cannot be loaded fail (1), a setting that cannot be read is a
// wrong command line (2).
bool openPlugin (vovu::hosting::PluginHost& host, const CommandLine& line, double sampleRate, int blockSize,
                 const juce::Array<Setting>& settings, OpenedPlugin& opened, juce::String& error, int& code);

// The render options shared by single and batch renders; false with a usage error.
bool readRenderOptions (const CommandLine& line, RenderOptions& options, juce::Array<Setting>& settings, juce::String& error);

// A batch render: render IN... --out-dir DIR.
int runBatch (const CommandLine& line, vovu::hosting::PluginFormat format, const RenderOptions& options, const juce::Array<Setting>& settings);
} // namespace vovu::tool
