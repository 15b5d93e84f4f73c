// vovu-editor: the plug-in's own code linked into a command, for what needs
// the processor itself rather than a hosted bundle.
//
//   vovu-editor snapshot OUT.png [--set id=text ...]
//       draws the editor of a fresh processor (with the settings applied)
//       into a PNG with the software renderer; no display is needed.
// `vovu snapshot` runs this program.

#include "apps/shared/OutputFiles.h"
#include "plugin/ParameterText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <iostream>

// The framework's plug-in factory function, defined by the plug-in's code.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
void setEnvironmentVariable (const char* name, const char* value)
{
   #if JUCE_WINDOWS
    _putenv_s (name, value);
   #else
    setenv (name, value, 1);
   #endif
}

int fail (const juce::String& message, int code = 1)
{
    std::cerr << "vovu snapshot: " << message << std::endl;
    return code;
}

// What the editor's readout and lamp show comes from the processor's audio
// thread (the delay it is running, the echo level), so a block of silence is
// processed first, at 48 kHz with no host tempo (the plug-in then assumes
// 120 BPM), as a host does before the editor's first timer tick.
void runOneBlock (juce::AudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (juce::jmax (2, processor.getTotalNumOutputChannels()), block);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.releaseResources();
}

int snapshot (juce::AudioProcessor& processor, const juce::StringArray& args)
{
    if (args.size() < 1 || args[0].startsWith ("-"))
        return fail ("usage: vovu snapshot OUT.png [--set id=text ...]", 2);

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    juce::Array<vovu::parametertext::Setting> settings;
    for (int i = 1; i < args.size(); ++i)
    {
        vovu::parametertext::Setting setting;
        if (args[i] != "--set" || i + 1 >= args.size() || ! vovu::parametertext::parseSetting (args[i + 1], setting))
            return fail ("expected --set id=text, got \"" + args[i] + "\"", 2);
        settings.add (setting);
        ++i;
    }

    if (! out.getFileExtension().equalsIgnoreCase (".png"))
        return fail ("the snapshot is a PNG; name it OUT.png", 2);

    juce::String error;
    if (! vovu::tool::checkWritable (out, error))
        return fail (error);

    if (! vovu::parametertext::apply (processor, settings, error))
        return fail (error, 2);

    if (! processor.hasEditor())
        return fail ("the plug-in has no editor");

    runOneBlock (processor);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr || editor->getWidth() <= 0 || editor->getHeight() <= 0)
        return fail ("the plug-in gave no editor to draw");

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    if (! vovu::tool::writePng (image, out, error))
        return fail (error);

    std::cout << "Snapshot of the editor (" << image.getWidth() << " x " << image.getHeight() << ") written to "
              << out.getFullPathName() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The editor's update badge would otherwise reach out to the network and
    // record the attempt in the user's settings; a closed local port keeps
    // the picture the same every time.
    if (juce::SystemStats::getEnvironmentVariable ("QUELLIS_UPDATE_URL", {}).isEmpty())
        setEnvironmentVariable ("QUELLIS_UPDATE_URL", "http://127.0.0.1:9/");

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    const auto command = args.isEmpty() ? juce::String() : args[0];
    args.remove (0);

    if (command == "snapshot")
        return snapshot (*processor, args);
    return fail ("usage: vovu-editor snapshot OUT.png [--set id=text ...]", 2);
}
