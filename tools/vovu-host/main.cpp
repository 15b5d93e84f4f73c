// vovu-host: loads an installed Osprane Vovu bundle the way a DAW does and
// prints what the host sees.
//
//   vovu-host [path/to/Osprane Vovu.vst3]
//
// Without an argument it loads the bundle from the user's VST3 folder.

#include "tools/host/PluginHost.h"

#include <iostream>

namespace
{
juce::File defaultBundle()
{
   #if JUCE_WINDOWS
    return juce::File ("C:\\Program Files\\Common Files\\VST3\\Osprane Vovu.vst3");
   #else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Osprane Vovu.vst3");
   #endif
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto bundle = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) : defaultBundle();

    vovuhost::PluginHost host;
    juce::String error;

    if (! host.scan (bundle, error))
    {
        std::cerr << "vovu-host: " << error << std::endl;
        return 1;
    }

    auto instance = host.createInstance (48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "vovu-host: " << error << std::endl;
        return 1;
    }

    // A DAW learns the latency when it activates the plug-in; layouts are
    // negotiated while it is inactive again.
    instance->prepareToPlay (48000.0, 512);
    instance->releaseResources();
    std::cout << "Loaded " << bundle.getFullPathName() << "\n\n"
              << vovuhost::describe (host.description(), *instance) << std::flush;
    return 0;
}
