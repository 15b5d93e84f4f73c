#include "Commands.h"

#include "CommandLine.h"

#include <iostream>

namespace vovu::tool
{
namespace
{
// A DAW's usual set-up when it first activates a plug-in.
constexpr double infoSampleRate = 48000.0;
constexpr int infoBlockSize = 512;
} // namespace

int runInfo (const juce::StringArray& args)
{
    const CommandLine line (args, { "--bundle", "--format" }, {});
    if (line.error.isNotEmpty())
        return fail (line.error + " (see vovu help info)", exitUsage);
    if (! line.positional.isEmpty())
        return fail ("unexpected argument \"" + line.positional[0] + "\"; to name a bundle, use --bundle PATH (see vovu help info)", exitUsage);

    auto format = vovu::hosting::PluginFormat::vst3;
    juce::String error;
    if (! readFormat (line, format, error))
        return fail (error + " (see vovu help info)", exitUsage);

    vovu::hosting::PluginHost host (format);
    if (! loadHost (line, host, error))
        return fail (error);
    OpenedPlugin opened;
    int code = exitFailure;
    if (! openPlugin (host, line, infoSampleRate, infoBlockSize, {}, opened, error, code))
        return fail (error, code);
    auto& instance = opened.instance;

    // A DAW learns the latency when it activates the plug-in (an LV2 reports
    // it on its latency port in the first block, so one block of silence
    // runs); layouts are negotiated while it is inactive again.
    instance->prepareToPlay (infoSampleRate, infoBlockSize);
    juce::AudioBuffer<float> silence (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), infoBlockSize);
    silence.clear();
    juce::MidiBuffer noMidi;
    instance->processBlock (silence, noMidi);
    instance->releaseResources();
    std::cout << "Loaded " << host.description().fileOrIdentifier << "\n\n"
              << vovu::hosting::describe (host.description(), *instance) << std::flush;
    return 0;
}
} // namespace vovu::tool
