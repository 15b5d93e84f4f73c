#pragma once

#include "Commands.h"
#include "tools/host/PluginHost.h"

// What the commands share: reading their command line, loading the bundle,
// and reporting a failure.
namespace vovutool
{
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

// The installed bundle: where the main command puts it.
juce::File defaultBundle();

// A path as typed, relative to the working folder.
juce::File fileFromArgument (const juce::String& path);

// A finite number in [low, high] typed as plain digits.
bool parseNumber (const juce::String& text, double low, double high, double& result);

// Scans the bundle given with --bundle, or the installed one.
bool loadHost (const CommandLine& line, vovuhost::PluginHost& host, juce::String& error);

// A new instance of the scanned plug-in, prepared, or nullptr with error filled.
std::unique_ptr<juce::AudioPluginInstance> createInstance (vovuhost::PluginHost& host, double sampleRate, int blockSize, juce::String& error);

// The identifiers of the parameters the plug-in's table names that the instance has.
juce::StringArray knownParameterIds (juce::AudioProcessor& instance);
} // namespace vovutool
