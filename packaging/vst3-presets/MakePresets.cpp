// vovu-make-presets: writes the factory bank as VST3 preset files, one per
// preset of the table, through the built plug-in hosted the way a DAW hosts
// it: a fresh instance per preset, each value typed into its parameter, and
// the preset file the framework's VST3 hosting saves, with an Info chunk
// naming the preset and its category.
//   vovu-make-presets --bundle PATH --out-dir DIR

#include "plugin/FactoryPresets.h"
#include "plugin/ParameterText.h"
#include "hosting/HostedPresets.h"
#include "hosting/PluginHost.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

int fail (const juce::String& message)
{
    std::cerr << "vovu-make-presets: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::String bundlePath, outPath;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        if (option == "--bundle")
            bundlePath = argv[i + 1];
        else if (option == "--out-dir")
            outPath = argv[i + 1];
    }
    if (bundlePath.isEmpty() || outPath.isEmpty())
        return fail ("usage: vovu-make-presets --bundle PATH --out-dir DIR");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outDir = cwd.getChildFile (outPath);
    if (! outDir.createDirectory())
        return fail ("cannot create " + outDir.getFullPathName());

    vovu::hosting::PluginHost host;
    juce::String error;
    if (! host.scan (cwd.getChildFile (bundlePath), error))
        return fail (error);

    // Files of presets no longer in the table go.
    for (const auto& old : outDir.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();

    for (const auto& preset : factoryPresets)
    {
        auto instance = host.createInstance (sampleRate, blockSize, error);
        if (instance == nullptr)
            return fail (error);

        if (! vovu::parametertext::apply (*instance, presetSettings (preset), error))
            return fail (juce::String ("preset \"") + preset.name + "\": " + error);

        juce::MemoryBlock bytes;
        if (! vovu::hosting::savePreset (*instance, preset.name, preset.category, bytes, error))
            return fail (juce::String ("preset \"") + preset.name + "\": " + error);

        const auto file = outDir.getChildFile (juce::String (preset.name) + ".vstpreset");
        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
            return fail ("cannot write " + file.getFullPathName());
    }

    std::cout << "Wrote " << numFactoryPresets << " presets into " << outDir.getFullPathName() << std::endl;
    return 0;
}
