// vovu: hears and shows the installed Osprane Vovu from the command line.
// It hosts the VST3 bundle through the framework's VST3 hosting, the way a
// DAW does, so everything it prints, renders and draws is what a host gets.
// Run `vovu --help` for the commands.

#include "Commands.h"
#include "apps/shared/Platform.h"
#include "common/Utf8.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // A name that is not valid UTF-8 would be changed on its way into the
    // tool's text and then name another file, or none.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        if (! isValidUtf8 (argv[i], std::strlen (argv[i])))
        {
            std::cerr << "vovu: argument " << i << " (" << vovu::tool::platform::printableBytes (argv[i])
                      << ") is not valid UTF-8; vovu takes file names as UTF-8 text: rename the file" << std::endl;
            return vovu::tool::exitUsage;
        }
        args.add (juce::String::fromUTF8 (argv[i]));
    }

    const auto command = args.isEmpty() ? juce::String ("--help") : args[0];
    args.remove (0);

    if (command == "--version" || command == "-V")
    {
        std::cout << vovu::tool::versionText();
        return 0;
    }
    if (command == "--help" || command == "-h" || command == "help")
    {
        const auto topic = args.isEmpty() ? juce::String() : args[0];
        if (args.size() > 1 || ! vovu::tool::isHelpTopic (topic))
        {
            std::cerr << "vovu: no help for \"" << args.joinIntoString (" ") << "\"; the commands are info, render, snapshot, presets and preset\n";
            return vovu::tool::exitUsage;
        }
        std::cout << vovu::tool::helpText (topic);
        return 0;
    }
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << vovu::tool::helpText (command);
        return 0;
    }
    if (command == "info")
        return vovu::tool::runInfo (args);
    if (command == "render")
        return vovu::tool::runRender (args);
    if (command == "snapshot")
        return vovu::tool::runSnapshot (args);
    if (command == "presets")
        return vovu::tool::runPresets (args);
    if (command == "preset")
        return vovu::tool::runPreset (args);

    std::cerr << "vovu: unknown command \"" << command << "\"\n\n" << vovu::tool::helpText ({});
    return vovu::tool::exitUsage;
}
