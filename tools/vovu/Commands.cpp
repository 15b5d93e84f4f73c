#include "Commands.h"

#include "AudioFiles.h"
#include "DefaultPhrase.h"
#include "Plot.h"
#include "Progress.h"
#include "Render.h"
#include "tools/common/OutputFiles.h"
#include "tools/common/ParameterSettings.h"
#include "tools/host/PluginHost.h"

#include "ParameterIds.h" // generated from the plug-in's parameter layout

#include <cmath>
#include <iostream>

namespace vovutool
{
namespace
{
constexpr int minBlock = 1, maxBlock = 65536;
constexpr double minBpm = 20.0, maxBpm = 999.0;
constexpr double maxTailSeconds = 60.0;
constexpr double infoSampleRate = 48000.0;
constexpr int infoBlockSize = 512;
constexpr int helperTimeoutMs = 60000;

const char* const overview = R"(vovu - hear and see the Osprane Vovu plug-in from the command line.

It hosts the installed bundle (~/.vst3/Osprane Vovu.vst3, or --bundle PATH)
through the framework's VST3 hosting, the way a DAW does.

Commands:
  vovu info                      what a host sees: identity, latency, tail, layouts, parameters
  vovu render [IN] OUT [opts]    process an audio file (or a built-in phrase) through the plug-in
  vovu snapshot OUT.png [--set id=text ...]
                                 draw the plug-in's editor into a PNG (no display needed)
  vovu help COMMAND              more about one command

Examples:
  vovu info
  vovu render guitar.wav guitar-echo.wav --set time=500 --set feedback=60% --plot echo.png
  vovu render phrase.wav                         # the built-in phrase, through the defaults
  vovu snapshot editor.png --set character=Tape

Exit codes: 0 done, 1 a file, the bundle or the plug-in failed, 2 wrong command line.
)";

const char* const infoHelp = R"(vovu info [--bundle PATH]

Loads the bundle as a DAW does and prints vendor, name, category, version,
latency, tail, accepted layouts and the parameter table with each default's text.

Example:
  vovu info --bundle "build/OspraneVovu_artefacts/RelWithDebInfo/VST3/Osprane Vovu.vst3"
)";

const char* const renderHelp = R"(vovu render [IN] OUT [options]

Processes IN through the plug-in at IN's sample rate and writes OUT, lined up
with IN sample for sample (the plug-in's latency is compensated), followed by
the echo tail. IN may be WAV, AIFF or FLAC, mono or stereo, up to 15 minutes.
Mono runs through the plug-in's mono-to-stereo layout, so OUT is always stereo.
OUT's container follows its extension (.wav, .aif/.aiff, .flac) and keeps IN's
bit depth (16, 24, or 32-bit float in WAV), or the nearest the container holds.
Without IN, a built-in phrase (plucked notes and a click, 2 s, mono, 48 kHz)
is rendered and OUT is 24-bit. An existing OUT is replaced only once the new
one is complete.

Options:
  --set id=text     set a parameter from text, parsed by the parameter itself
                    (repeatable): time=500, tone=6.5k, feedback=60%, output=-3,
                    character=Tape, sync=on, division=1/4T
  --bpm N           host tempo for synced delays (default: none; the plug-in assumes 120)
  --block N         host block size in samples (default 512)
  --tail auto|S     auto (default): until the output stays below -90 dBFS, at most
                    the plug-in's 8 s tail; or a fixed number of seconds (0 = none)
  --bypass          engage the host's bypass for the whole render
  --float           write 32-bit float WAV
  --plot PNG        draw input and output waveforms and their envelopes in dB
  --plot-size WxH   size of the plot in pixels (default 1200x800)
  --bundle PATH     the bundle to host (default ~/.vst3/Osprane Vovu.vst3)

Prints a progress bar on standard error when it is a terminal and the audio is
longer than a second, then one summary line: length, real-time factor, and
peak and RMS of input and output.

Examples:
  vovu render dry.wav wet.wav --set time=350 --set mix=40%
  vovu render drums.flac drums-synced.flac --set sync=on --set division=1/8D --bpm 96
  vovu render vocal.aiff vocal-tape.wav --float --set character=Tape --set warmth=70% --plot vocal.png
)";

const char* const snapshotHelp = R"(vovu snapshot OUT.png [--set id=text ...]

Draws the editor of a fresh plug-in processor, with the settings applied, into
a PNG of the editor's size with the software renderer. No display is needed.
The plug-in's code is linked into the helper program vovu-editor for this.

Example:
  vovu snapshot editor.png --set character=BBD --set warmth=80%
)";

int fail (const juce::String& message, int code = exitFailure)
{
    std::cerr << "vovu: " << message << std::endl;
    return code;
}

juce::File defaultBundle()
{
   #if JUCE_WINDOWS
    return juce::File ("C:\\Program Files\\Common Files\\VST3\\Osprane Vovu.vst3");
   #else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Osprane Vovu.vst3");
   #endif
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Options of the form --name value or --flag, and positional arguments.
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
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];
            if (optionsEnded || ! a.startsWith ("--"))
            {
                positional.add (a);
            }
            else if (a == "--")
            {
                optionsEnded = true;
            }
            else if (flagOptions.contains (a))
            {
                flags.add (a);
            }
            else if (valueOptions.contains (a) || a == "--set")
            {
                if (i + 1 >= args.size())
                {
                    error = a + " needs a value";
                    return;
                }
                if (a == "--set")
                    settings.add (args[++i]);
                else
                    values.set (a, args[++i]);
            }
            else
            {
                error = "unknown option " + a;
                return;
            }
        }
    }

    bool has (const juce::String& option) const { return values.containsKey (option); }
    juce::String value (const juce::String& option) const { return values[option]; }
};

bool parseNumber (const juce::String& text, double low, double high, double& result)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.+-eE"))
        return false;
    result = t.getDoubleValue();
    return std::isfinite (result) && result >= low && result <= high;
}

bool loadInstance (const CommandLine& line, double sampleRate, int blockSize, vovuhost::PluginHost& host,
                   std::unique_ptr<juce::AudioPluginInstance>& instance, juce::String& error)
{
    const auto bundle = line.has ("--bundle") ? fileFromArgument (line.value ("--bundle")) : defaultBundle();
    if (! host.scan (bundle, error))
    {
        error = "cannot load the plug-in: " + error;
        return false;
    }
    instance = host.createInstance (sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        error = "cannot load the plug-in from " + bundle.getFullPathName() + ": " + error;
        return false;
    }
    return true;
}

juce::StringArray knownParameterIds (juce::AudioProcessor& instance)
{
    juce::StringArray ids;
    for (const char* id : pluginParameterIds)
        if (findParameter (instance, id) != nullptr)
            ids.add (id);
    return ids;
}

struct Level
{
    float peakDb, rmsDb;
};

Level levelOf (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float s = audio.getSample (ch, i);
            sum += static_cast<double> (s) * s;
            peak = juce::jmax (peak, std::abs (s));
        }
    const double count = juce::jmax (1, audio.getNumChannels() * audio.getNumSamples());
    constexpr float floorDb = -150.0f;
    return { juce::Decibels::gainToDecibels (peak, floorDb),
             juce::Decibels::gainToDecibels (static_cast<float> (std::sqrt (sum / count)), floorDb) };
}

juce::String describeLevel (const Level& level)
{
    return "peak " + juce::String (level.peakDb, 1) + " dBFS, RMS " + juce::String (level.rmsDb, 1) + " dBFS";
}

// Non-finite input samples would reach the plug-in as they are; they are
// replaced by silence, and counted.
int silenceNonFinite (juce::AudioBuffer<float>& audio)
{
    int replaced = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (auto* s = audio.getWritePointer (ch), *end = s + audio.getNumSamples(); s != end; ++s)
            if (! std::isfinite (*s))
            {
                *s = 0.0f;
                ++replaced;
            }
    return replaced;
}
} // namespace

juce::String helpText (const juce::String& command)
{
    if (command == "info")
        return infoHelp;
    if (command == "render")
        return renderHelp;
    if (command == "snapshot")
        return snapshotHelp;
    return overview;
}

int runInfo (const juce::StringArray& args)
{
    CommandLine line (args, { "--bundle" }, {});
    if (line.error.isEmpty() && line.positional.size() == 1 && ! line.has ("--bundle"))
        line.values.set ("--bundle", line.positional[0]); // vovu info PATH
    else if (line.error.isEmpty() && ! line.positional.isEmpty())
        line.error = "unexpected argument " + line.positional[0];
    if (line.error.isNotEmpty())
        return fail (line.error + " (see vovu help info)", exitUsage);

    vovuhost::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
    if (! loadInstance (line, infoSampleRate, infoBlockSize, host, instance, error))
        return fail (error);

    // A DAW learns the latency when it activates the plug-in; layouts are
    // negotiated while it is inactive again.
    instance->prepareToPlay (infoSampleRate, infoBlockSize);
    instance->releaseResources();
    std::cout << "Loaded " << host.description().fileOrIdentifier << "\n\n"
              << vovuhost::describe (host.description(), *instance) << std::flush;
    return 0;
}

int runRender (const juce::StringArray& args)
{
    const CommandLine line (args, { "--bpm", "--block", "--tail", "--plot", "--plot-size", "--bundle" }, { "--bypass", "--float" });
    if (line.error.isNotEmpty())
        return fail (line.error + " (see vovu help render)", exitUsage);
    if (line.positional.isEmpty() || line.positional.size() > 2)
        return fail ("render takes [IN] OUT (see vovu help render)", exitUsage);

    const bool hasInput = line.positional.size() == 2;
    const auto outFile = fileFromArgument (line.positional[line.positional.size() - 1]);

    RenderOptions options;
    double number = 0.0;
    if (line.has ("--block"))
    {
        if (! parseNumber (line.value ("--block"), minBlock, maxBlock, number) || number != std::floor (number))
            return fail ("--block takes a whole number of samples from " + juce::String (minBlock) + " to " + juce::String (maxBlock), exitUsage);
        options.blockSize = static_cast<int> (number);
    }
    if (line.has ("--bpm"))
    {
        if (! parseNumber (line.value ("--bpm"), minBpm, maxBpm, number))
            return fail ("--bpm takes a tempo from " + juce::String (minBpm, 0) + " to " + juce::String (maxBpm, 0), exitUsage);
        options.bpm = number;
    }
    if (line.has ("--tail") && line.value ("--tail") != "auto")
    {
        if (! parseNumber (line.value ("--tail"), 0.0, maxTailSeconds, number))
            return fail ("--tail takes auto or a number of seconds from 0 to " + juce::String (maxTailSeconds, 0), exitUsage);
        options.tailSeconds = number;
    }
    options.bypass = line.flags.contains ("--bypass");

    int plotWidth = defaultPlotWidth, plotHeight = defaultPlotHeight;
    if (line.has ("--plot-size"))
    {
        const auto size = line.value ("--plot-size");
        double w = 0.0, h = 0.0;
        if (! parseNumber (size.upToFirstOccurrenceOf ("x", false, true), minPlotSide, maxPlotSide, w)
            || ! parseNumber (size.fromFirstOccurrenceOf ("x", false, true), minPlotSide, maxPlotSide, h))
            return fail ("--plot-size takes WIDTHxHEIGHT, each from " + juce::String (minPlotSide) + " to " + juce::String (maxPlotSide), exitUsage);
        plotWidth = static_cast<int> (w);
        plotHeight = static_cast<int> (h);
    }
    const auto plotFile = line.has ("--plot") ? fileFromArgument (line.value ("--plot")) : juce::File();
    if (plotFile != juce::File() && ! plotFile.getFileExtension().equalsIgnoreCase (".png"))
        return fail ("the plot is a PNG; name it with .png", exitUsage);

    juce::Array<ParameterSetting> settings;
    for (const auto& s : line.settings)
    {
        ParameterSetting setting;
        if (! parseSetting (s, setting))
            return fail ("--set takes id=text, got \"" + s + "\"", exitUsage);
        settings.add (setting);
    }

    // The input, or the built-in phrase.
    juce::AudioBuffer<float> input;
    AudioFileInfo info { "built-in phrase", defaultPhraseRate, defaultPhraseBits, false };
    juce::String error;
    if (hasInput)
    {
        if (! readAudioFile (fileFromArgument (line.positional[0]), input, info, error))
            return fail (error);
        if (const int replaced = silenceNonFinite (input); replaced > 0)
            std::cerr << "vovu: " << replaced << " non-finite input samples were replaced by silence" << std::endl;
    }
    else
    {
        input = makeDefaultPhrase();
    }

    // Everything that can be checked before the work is checked first, so a
    // failure leaves no file behind.
    OutputFormat outFormat;
    if (! chooseOutputFormat (outFile, info.bitsPerSample, line.flags.contains ("--float") || (info.isFloat && outFile.hasFileExtension ("wav")), outFormat, error))
        return fail (error, exitUsage);
    if (! checkWritable (outFile, error) || (plotFile != juce::File() && ! checkWritable (plotFile, error)))
        return fail (error);

    vovuhost::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    if (! loadInstance (line, info.sampleRate, options.blockSize, host, instance, error))
        return fail (error);

    juce::StringArray applied;
    if (! applySettings (*instance, settings, knownParameterIds (*instance), applied, error))
        return fail (error, exitUsage);
    if (! applied.isEmpty())
        std::cout << "Settings: " << applied.joinIntoString (", ") << std::endl;

    RenderResult result;
    {
        ProgressBar bar ("Rendering", input.getNumSamples() / info.sampleRate);
        if (! render (*instance, input, info.sampleRate, options, [&bar] (double f) { bar.update (f); }, result, error))
            return fail (error);
    }
    instance.reset();

    if (! writeAudioFile (outFile, outFormat, result.output, info.sampleRate, error))
        return fail (error);

    const double inSeconds = input.getNumSamples() / info.sampleRate;
    const double outSeconds = result.output.getNumSamples() / info.sampleRate;
    const double speed = result.processingSeconds > 0.0 ? (result.latencySamples + result.output.getNumSamples()) / info.sampleRate / result.processingSeconds : 0.0;
    std::cout << outFile.getFileName() << ": " << juce::String (outSeconds, 2) << " s (" << juce::String (inSeconds, 2) << " s + "
              << juce::String (result.tailSamples / info.sampleRate, 2) << " s tail) at " << juce::String (info.sampleRate, 0) << " Hz, "
              << outFormat.bitsPerSample << (outFormat.bitsPerSample == 32 && outFile.hasFileExtension ("wav") ? "-bit float" : "-bit")
              << "; rendered in " << juce::String (result.processingSeconds, 2) << " s (" << juce::String (speed, 1) << "x real time); "
              << "in: " << describeLevel (levelOf (input)) << "; out: " << describeLevel (levelOf (result.output)) << std::endl;

    if (plotFile != juce::File())
    {
        const auto title = "Osprane Vovu: " + (hasInput ? line.positional[0] : juce::String ("built-in phrase")) + " -> " + outFile.getFileName()
                           + (applied.isEmpty() ? juce::String() : "  (" + applied.joinIntoString (", ") + ")");
        if (! writePng (drawPlot (input, result.output, info.sampleRate, title, plotWidth, plotHeight), plotFile, error))
            return fail (error);
        std::cout << "Plot written to " << plotFile.getFullPathName() << std::endl;
    }
    return 0;
}

int runSnapshot (const juce::StringArray& args)
{
   #if JUCE_WINDOWS
    const char* const helperName = "vovu-editor.exe";
   #else
    const char* const helperName = "vovu-editor";
   #endif
    const auto helper = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (helperName);
    if (! helper.existsAsFile())
        return fail ("the helper " + helper.getFullPathName() + " is missing; build the target vovu-editor");

    // The helper runs in this working directory, so relative paths stay as they are.
    juce::StringArray command { helper.getFullPathName(), "snapshot" };
    command.addArray (args);

    juce::ChildProcess child;
    if (! child.start (command))
        return fail ("cannot run " + helper.getFullPathName());
    const auto output = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (helperTimeoutMs))
    {
        child.kill();
        return fail ("the helper " + helper.getFullPathName() + " did not finish");
    }
    const auto code = static_cast<int> (child.getExitCode());
    (code == 0 ? std::cout : std::cerr) << output << std::flush;
    return code;
}
} // namespace vovutool
