/*
 * Carries out vovu's info, render and snapshot commands and supplies the help texts. Each run
 * function parses its arguments, refuses wrong usage with exitUsage before any work starts, and
 * returns the process's exit code. info and render then scan the bundle, create an instance and
 * use it; a render prepares its files first, applies the preset and then the settings, and runs.
 * With --out-dir, runBatch shares the files among worker threads, while the calling thread stays
 * behind to run the steps that must happen on the message thread. snapshot passes its arguments on
 * to a helper program.
 */
#include "Commands.h"

#include "AudioFiles.h"
#include "CommandLine.h"
#include "DefaultPhrase.h"
#include "Plot.h"
#include "PresetCommands.h"
#include "Progress.h"
#include "Render.h"
#include "RenderJob.h"
#include "tools/common/OutputFiles.h"
#include "tools/common/ParameterSettings.h"
#include "tools/common/Platform.h"
#include "tools/host/PluginHost.h"

#include "plugin/ParameterTable.h"

#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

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
constexpr int maxJobs = 64;
// Counted after folders have been expanded into their files.
constexpr int maxBatchFiles = 10000;

// The plug-in's parameter identifiers in host order, taken from its
// parameter table at compile time.
constexpr auto pluginParameterIds = []
{
    // Built from the table itself, so a parameter added there appears here without another edit,
    // in the table's order.
    std::array<const char*, static_cast<size_t> (numParameters)> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameterFacts[i].id;
    return ids;
}();

// Also the fallback of helpText for a topic that has no text of its own.
const char* const overview = R"(vovu - hear and see the Osprane Vovu plug-in from the command line.

It hosts the installed plug-in (~/.vst3/Osprane Vovu.vst3, or --bundle PATH)
through the framework's VST3 hosting, the way a DAW does; with --format lv2,
the LV2 (~/.lv2/Osprane Vovu.lv2) through the framework's LV2 hosting; with --format clap,
the CLAP (~/.clap/Osprane Vovu.clap) through vovu's own CLAP host.

Commands:
  vovu info                      what a host sees: identity, latency, tail, layouts, parameters
  vovu render [IN] OUT [opts]    process an audio file through the plug-in
                                 (without IN: the built-in phrase, see vovu help render)
  vovu render IN... --out-dir DIR [opts]
                                 process many files (or folders of them) on every core
  vovu render --phrase OUT       render the built-in phrase
  vovu snapshot OUT.png [--set id=text ...]
                                 draw the plug-in's editor into a PNG (no display needed)
  vovu presets [--plot PNG]      the factory bank of presets (and a picture of each)
  vovu preset save FILE.vstpreset [--preset NAME] [--set id=text ...]
                                 write a user preset that hosts load
  vovu help COMMAND              more about one command
  vovu --version                 the version of vovu

Examples:
  vovu info
  vovu render guitar.wav guitar-echo.wav --set time=500 --set feedback=60% --plot echo.png
  vovu render takes/*.wav --out-dir wet --set mix=40%
  vovu render --phrase phrase.wav                # the built-in phrase, through the defaults
  vovu render --phrase dub.wav --preset "Dub Siren Spiral" --set mix=40%
  vovu snapshot editor.png --set character=Tape

Exit codes: 0 done, 1 a file, the bundle or the plug-in failed, 2 wrong command line,
130 / 143 interrupted (Ctrl-C / SIGTERM; temporary files are removed).
)";

const char* const infoHelp = R"(vovu info [--format vst3|lv2|clap] [--bundle PATH]

Loads the bundle as a DAW does and prints vendor, name, category, version,
latency, tail, accepted layouts and the parameter table with each default's text.
--format picks the plug-in format (default vst3); --bundle the bundle, a .vst3
or .lv2 folder (default: the installed one of that format).

Example:
  vovu info --bundle "build/OspraneVovu_artefacts/RelWithDebInfo/VST3/Osprane Vovu.vst3"
)";

// The limits are typed out in this text, while the checks use the constants above and those of
// other headers. A change to minBlock, maxBlock, the tempo range, maxTailSeconds or maxJobs needs
// the same change here.
const char* const renderHelp = R"(vovu render IN OUT [options]
vovu render IN... --out-dir DIR [options]
vovu render --phrase OUT [options]

Processes IN through the plug-in at IN's sample rate and writes OUT, lined up
with IN sample for sample (the plug-in's latency is compensated), followed by
the echo tail. IN may be WAV, AIFF or FLAC, mono or stereo, 8000 to 384000 Hz,
up to 15 minutes. Mono runs through the plug-in's mono-to-stereo layout, so OUT
is always stereo. OUT's container follows its extension (.wav, .aif/.aiff,
.flac) and keeps IN's bit depth (16, 24, or 32-bit float in WAV), or the
nearest the container holds. The audio streams through in blocks: memory does
not grow with the length of the file.

A file shorter than its header says, or one its decoder reports as damaged,
is an error: nothing is written.

Files are replaced the way cp replaces them: an existing OUT is replaced only
once the new one (and the plot) are complete, through a symbolic link to its
target, keeping its permissions; a file you may not write is refused. If any
output fails, every old file stays as it was. Temporary files are hidden
(.vovu-XXXXXXXX.tmp beside OUT) and removed on failure, Ctrl-C or SIGTERM.

Without IN, --phrase renders a built-in phrase (plucked notes and a click, 2 s,
mono, 48 kHz, 24-bit). `vovu render OUT` alone does the same only when OUT does
not exist yet; an existing OUT is replaced with the phrase only with --phrase
or --force.

Batch: with --out-dir DIR, every IN (a file, or a folder: its .wav, .aif, .aiff
and .flac files) is rendered to DIR under its own name, one plug-in instance
per worker, --jobs at a time. A failing file does not stop the others; a table
of results follows, and the exit code is 1 if any file failed.

Options:
  --set id=text     set a parameter from text, parsed by the parameter itself
                    (repeatable): time=500, tone=6.5k, feedback=60%, output=-3,
                    character=Tape, sync=on, division=1/4T, drive=Off; every
                    text `vovu info` and the editor show is accepted
  --bpm N           host tempo for synced delays, 20 to 999 (default: none; the plug-in assumes 120)
  --block N         host block size in samples, 1 to 65536 (default 512)
  --tail auto|S     auto (default): until the output stays below -90 dBFS for 2.5 s,
                    at most the plug-in's 8 s tail (a warning says when that cap cut
                    an echo still above -60 dBFS); or a fixed number of seconds, 0 to 60
  --preset NAME|FILE
                    load a preset first, as a host does: an installed one by name
                    (see vovu presets) or a .vstpreset file; --set then changes single values
  --bypass          engage the host's bypass for the whole render
  --float           write 32-bit float WAV
  --plot PNG        draw the input, the output's left and right channels and their
                    envelopes in dBFS (not with --out-dir)
  --plot-size WxH   size of the plot in pixels, each 300 to 4000 (default 1200x800)
  --phrase          render the built-in phrase (no IN)
  --force           replace an existing OUT with the built-in phrase
  --out-dir DIR     batch mode: write each IN into DIR (which must exist)
  --jobs N          batch mode: files rendered at once, 1 to 64 (default: the number of cores)
  --format F        the plug-in format to host: vst3 (default), lv2 or clap
  --bundle PATH     the bundle to host (default ~/.vst3/Osprane Vovu.vst3, or
                    ~/.lv2/Osprane Vovu.lv2, ~/.clap/Osprane Vovu.clap)

Prints a progress bar on standard error when it is a terminal and the audio is
longer than a second, then one summary line: length, how the tail ended,
real-time factor, and peak and RMS of input and output; then warnings for
clipping in an integer OUT (count and the peak before clipping), input above
full scale, and a tail cut while still loud.

Examples:
  vovu render dry.wav wet.wav --set time=350 --set mix=40%
  vovu render drums.flac drums-synced.flac --set sync=on --set division=1/8D --bpm 96
  vovu render vocal.aiff vocal-tape.wav --float --set character=Tape --set warmth=70% --plot vocal.png
  vovu render session/ --out-dir session-wet --jobs 2 --set feedback=50%
)";

const char* const snapshotHelp = R"(vovu snapshot OUT.png [--set id=text ...]

Draws the editor of a fresh plug-in processor, with the settings applied, into
a PNG of the editor's size with the software renderer. No display is needed.
The readout, lamp and selector show the settings, as the editor's first timer
tick sets them after a block of audio at 48 kHz and 120 BPM.
The plug-in's code is linked into the helper program vovu-editor for this.

Example:
  vovu snapshot editor.png --set character=BBD --set warmth=80%
)";

} // namespace

// Returns the code it was given, so a command can report and leave in one statement: return fail
// (message, exitUsage).
int fail (const juce::String& message, int code)
{
    std::cerr << "vovu: " << message << std::endl;
    return code;
}

juce::File fileFromArgument (const juce::String& path)
{
    // getChildFile returns an absolute path unchanged and resolves a relative one against the
    // working folder, so both kinds can be typed.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool parseNumber (const juce::String& text, double low, double high, double& result)
{
    // The character filter comes first because getDoubleValue would read the front of "500ms" and
    // ignore the rest. It also shuts out words such as "inf" and "nan", while "1e3" passes and
    // gives 1000.
    const auto t = text.trim();
    if (t.isEmpty() || t.length() > 32 || ! t.containsOnly ("0123456789.+-eE"))
        return false;
    // Written before the range is checked, so result can hold a refused value when this returns
    // false. The callers pass a scratch variable and copy it only on success.
    result = t.getDoubleValue();
    return std::isfinite (result) && result >= low && result <= high;
}

// The format named by --format, VST3 when none is; false with a usage error.
bool readFormat (const CommandLine& line, vovuhost::PluginFormat& format, juce::String& error)
{
    // Leaves format alone when the option is absent: the value the caller put there is the
    // default.
    if (! line.has ("--format"))
        return true;
    const auto named = vovuhost::parseFormat (line.value ("--format"));
    if (! named.has_value())
    {
        // Quotes at most 40 characters of what was typed, to keep the message readable.
        error = "--format takes " + vovuhost::formatChoices() + ", got \"" + line.value ("--format").substring (0, 40) + "\"";
        return false;
    }
    format = *named;
    return true;
}

bool loadHost (const CommandLine& line, vovuhost::PluginHost& host, juce::String& error)
{
    // The default bundle depends on the format the host was constructed with, so --format has to
    // be read before the host is made.
    const auto bundle = line.has ("--bundle") ? fileFromArgument (line.value ("--bundle")) : vovuhost::installedBundle (host.format());
    if (! host.scan (bundle, error))
    {
        error = "cannot load the plug-in: " + error;
        return false;
    }
    return true;
}

// Needs a successful loadHost first, because the error text takes the bundle's path from the
// scanned description.
std::unique_ptr<juce::AudioPluginInstance> createInstance (vovuhost::PluginHost& host, double sampleRate, int blockSize, juce::String& error)
{
    auto instance = host.createInstance (sampleRate, blockSize, error);
    if (instance == nullptr)
        error = "cannot load the plug-in from " + host.description().fileOrIdentifier + ": " + error;
    return instance;
}

juce::StringArray knownParameterIds (juce::AudioProcessor& instance)
{
    juce::StringArray ids;
    // The table is the one vovu was compiled with, but the instance comes from whatever bundle was
    // loaded. The two can differ, so identifiers the instance does not know are left out.
    for (const char* id : pluginParameterIds)
        if (findParameter (instance, id) != nullptr)
            ids.add (id);
    return ids;
}

namespace
{
// Decides by extension alone which files of a folder join a batch. Files named one by one are not
// filtered, and the content is examined later, when the input is opened.
bool isAudioFileName (const juce::File& f)
{
    return f.hasFileExtension ("wav;aif;aiff;flac");
}

// The render options shared by single and batch renders; false with a usage error.
bool readRenderOptions (const CommandLine& line, RenderOptions& options, juce::Array<ParameterSetting>& settings, juce::String& error)
{
    // Scratch for the values parsed below. An option that is not given leaves its field in options
    // at the default the caller brought.
    double number = 0.0;
    if (line.has ("--block"))
    {
        // parseNumber accepts fractions, so the comparison with floor is what limits the option to
        // whole samples: 512 passes, 512.5 does not.
        if (! parseNumber (line.value ("--block"), minBlock, maxBlock, number) || number != std::floor (number))
        {
            error = "--block takes a whole number of samples from " + juce::String (minBlock) + " to " + juce::String (maxBlock);
            return false;
        }
        options.blockSize = static_cast<int> (number);
    }
    if (line.has ("--bpm"))
    {
        if (! parseNumber (line.value ("--bpm"), minBpm, maxBpm, number))
        {
            error = "--bpm takes a tempo from " + juce::String (minBpm, 0) + " to " + juce::String (maxBpm, 0);
            return false;
        }
        options.bpm = number;
    }
    // "auto" is handled like a missing option: tailSeconds keeps its default.
    if (line.has ("--tail") && line.value ("--tail") != "auto")
    {
        if (! parseNumber (line.value ("--tail"), 0.0, maxTailSeconds, number))
        {
            error = "--tail takes auto or a number of seconds from 0 to " + juce::String (maxTailSeconds, 0);
            return false;
        }
        options.tailSeconds = number;
    }
    options.bypass = line.flags.contains ("--bypass");

    for (const auto& s : line.settings)
    {
        ParameterSetting setting;
        // Only the form id=text is checked here, since no plug-in is loaded yet. Whether the
        // parameter exists and takes the text is settled in applySettings, once there is an
        // instance.
        if (s.length() > 200 || ! parseSetting (s, setting))
        {
            error = "--set takes id=text, got \"" + s.substring (0, 200) + "\"";
            return false;
        }
        settings.add (setting);
    }
    return true;
}

// Declared ahead because runRender hands over to it, while its definition has to follow the worker
// classes further down.
int runBatch (const CommandLine& line, vovuhost::PluginFormat format, const RenderOptions& options, const juce::Array<ParameterSetting>& settings);
} // namespace

juce::String versionText()
{
    return juce::String ("vovu ") + VOVU_VERSION + "\n";
}

// Must go together with helpText: a new command needs an entry in both, or its help falls back to
// the overview there. The empty name and "help" are topics that get the overview on purpose.
bool isHelpTopic (const juce::String& command)
{
    return command.isEmpty() || command == "info" || command == "render" || command == "snapshot" || command == "help"
        || command == "presets" || command == "preset";
}

juce::String helpText (const juce::String& command)
{
    if (command == "info")
        return infoHelp;
    if (command == "render")
        return renderHelp;
    if (command == "snapshot")
        return snapshotHelp;
    if (command == "presets" || command == "preset")
        return presetHelpText (command);
    return overview;
}

int runInfo (const juce::StringArray& args)
{
    // The empty flag list means that an option other than the two named, apart from --set, is
    // reported as unknown.
    const CommandLine line (args, { "--bundle", "--format" }, {});
    if (line.error.isNotEmpty())
        return fail (line.error + " (see vovu help info)", exitUsage);
    if (! line.positional.isEmpty())
        return fail ("unexpected argument \"" + line.positional[0] + "\"; to name a bundle, use --bundle PATH (see vovu help info)", exitUsage);

    auto format = vovuhost::PluginFormat::vst3;
    juce::String error;
    if (! readFormat (line, format, error))
        return fail (error + " (see vovu help info)", exitUsage);

    vovuhost::PluginHost host (format);
    if (! loadHost (line, host, error))
        return fail (error);
    auto instance = createInstance (host, infoSampleRate, infoBlockSize, error);
    if (instance == nullptr)
        return fail (error);

    // A DAW learns the latency when it activates the plug-in (an LV2 reports
    // it on its latency port in the first block, so one block of silence
    // runs); layouts are negotiated while it is inactive again.
    instance->prepareToPlay (infoSampleRate, infoBlockSize);
    // processBlock works in place, with input and output in the same channels, so the buffer needs
    // the larger of the two counts: a mono-to-stereo instance gets two channels.
    juce::AudioBuffer<float> silence (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), infoBlockSize);
    silence.clear();
    juce::MidiBuffer noMidi;
    instance->processBlock (silence, noMidi);
    instance->releaseResources();
    std::cout << "Loaded " << host.description().fileOrIdentifier << "\n\n"
              << vovuhost::describe (host.description(), *instance) << std::flush;
    return 0;
}

// The order of the steps keeps failures cheap: command line, then files, then plug-in, then audio.
// The input is prepared before the instance is created because its sample rate is the one the
// instance is made with.
int runRender (const juce::StringArray& args)
{
    // Comes before anything that could create a temporary file, so that Ctrl-C or SIGTERM finds
    // the handlers in place from the start.
    platform::installInterruptHandlers();

    const CommandLine line (args, { "--bpm", "--block", "--tail", "--plot", "--plot-size", "--bundle", "--format", "--out-dir", "--jobs", "--preset" },
                            { "--bypass", "--float", "--force", "--phrase" });
    if (line.error.isNotEmpty())
        return fail (line.error + " (see vovu help render)", exitUsage);

    RenderOptions options;
    juce::Array<ParameterSetting> settings;
    juce::String error;
    auto format = vovuhost::PluginFormat::vst3;
    // Reading stops at the first bad option, so error describes just that one.
    if (! readRenderOptions (line, options, settings, error) || ! readFormat (line, format, error))
        return fail (error, exitUsage);
    if (line.has ("--plot-size") && ! line.has ("--plot"))
        return fail ("--plot-size sets the size of the plot; give --plot PNG too", exitUsage);

    // Leaves here before the checks on IN and OUT, which do not fit a batch: there each positional
    // argument is an input.
    if (line.has ("--out-dir"))
        return runBatch (line, format, options, settings);
    if (line.has ("--jobs"))
        return fail ("--jobs is for batch renders with --out-dir DIR", exitUsage);

    const bool phrase = line.flags.contains ("--phrase");
    if (line.positional.isEmpty())
        return fail ("render takes IN OUT, or --phrase OUT (see vovu help render)", exitUsage);
    if (line.positional.size() > 2 || (phrase && line.positional.size() == 2))
        return fail (phrase ? "--phrase renders the built-in phrase: give only OUT" : "render takes IN OUT; for many files use IN... --out-dir DIR", exitUsage);

    // The last name is always OUT. "render a.wav b.wav" reads a.wav and writes b.wav; "render
    // b.wav" writes the built-in phrase to b.wav, subject to the check for an existing file below.
    const bool hasInput = line.positional.size() == 2;
    RenderJob job;
    job.outputName = line.positional[line.positional.size() - 1];
    job.output = fileFromArgument (job.outputName);
    job.inputName = hasInput ? line.positional[0] : juce::String ("built-in phrase");
    // Without IN the input stays an empty juce::File, and inputName carries the words shown in its
    // place.
    job.input = hasInput ? fileFromArgument (line.positional[0]) : juce::File();
    job.wantFloat = line.flags.contains ("--float");

    // Tested ahead of the check for an existing file, so that a folder gets the advice about
    // --out-dir instead of the one about --force.
    if (job.output.isDirectory())
        return fail ("OUT " + job.outputName + " is a folder; name a file to write (or use --out-dir for many files)", exitUsage);

    // Without IN, an existing file is never replaced by the phrase unless
    // the user says so: `vovu render take.wav` was most likely meant as input.
    if (! hasInput && ! phrase && ! line.flags.contains ("--force") && (job.output.exists() || job.output.isSymbolicLink()))
        return fail (job.outputName + " exists and no IN was given, so vovu would replace it with its built-in phrase; nothing was written.\n"
                     "  To render it:          vovu render " + job.outputName + " OUT.wav\n"
                     "  To replace it anyway:  vovu render --phrase " + job.outputName + "   (or add --force)", exitUsage);
    if (hasInput && line.flags.contains ("--force"))
        return fail ("--force only lets the built-in phrase replace an existing OUT; with IN, OUT is replaced anyway", exitUsage);

    job.plotWidth = defaultPlotWidth;
    job.plotHeight = defaultPlotHeight;
    if (line.has ("--plot-size"))
    {
        const auto size = line.value ("--plot-size");
        double w = 0.0, h = 0.0;
        // Splits at the first x: "1200x800" gives 1200 and 800. "1200x" fails because parseNumber
        // refuses empty text, and "1200x800x2" fails because the second half still contains an x.
        // Only a small x is accepted as the separator.
        if (! size.containsChar ('x')
            || ! parseNumber (size.upToFirstOccurrenceOf ("x", false, true), minPlotSide, maxPlotSide, w)
            || ! parseNumber (size.fromFirstOccurrenceOf ("x", false, true), minPlotSide, maxPlotSide, h)
            || w != std::floor (w) || h != std::floor (h))
            return fail ("--plot-size takes WIDTHxHEIGHT, each a whole number from " + juce::String (minPlotSide) + " to " + juce::String (maxPlotSide), exitUsage);
        job.plotWidth = static_cast<int> (w);
        job.plotHeight = static_cast<int> (h);
    }
    if (line.has ("--plot"))
    {
        job.plot = fileFromArgument (line.value ("--plot"));
        if (! job.plot.getFileExtension().equalsIgnoreCase (".png"))
            return fail ("the plot is a PNG; name it with .png", exitUsage);
    }

    // Everything that can be checked before the work is checked first, so a
    // failure leaves no file behind.
    PreparedRender prepared;
    // Passed by reference, so that prepare can tell a usage error from a failed file; exitFailure
    // stands if it does not change it.
    int code = exitFailure;
    if (! prepared.prepare (job, error, code))
        return fail (error, code);

    vovuhost::PluginHost host (format);
    if (! loadHost (line, host, error))
        return fail (error);
    auto instance = createInstance (host, prepared.sampleRate(), options.blockSize, error);
    if (instance == nullptr)
        return fail (error);

    juce::String presetShown;
    // The preset goes in before the single settings. The other way round, loading it could
    // overwrite what --set asked for.
    if (line.has ("--preset") && ! applyPreset (*instance, line.value ("--preset"), presetShown, error))
        return fail (error + "; nothing was written");
    if (presetShown.isNotEmpty())
        std::cout << "Preset: " << presetShown << std::endl;
    juce::StringArray applied;
    // A setting the plug-in refuses is the user's typing, so it ends with exitUsage, unlike a
    // preset or bundle that fails to load.
    if (! applySettings (*instance, settings, knownParameterIds (*instance), applied, error))
        return fail (error, exitUsage);
    if (! applied.isEmpty())
        std::cout << "Settings: " << applied.joinIntoString (", ") << std::endl;
    if (! hasInput)
        std::cout << "Input: the built-in phrase (plucked notes and a click, 2 s, mono, 48 kHz, 24-bit)" << std::endl;
    job.settingsText = applied.joinIntoString (", ");

    RenderReport report;
    bool ok = false;
    {
        // The inner scope ends the bar's life before the result or an error is printed, so neither
        // mixes with it. The bar is told the length of the input in seconds.
        ProgressBar bar ("Rendering", static_cast<double> (prepared.inputInfo().length) / prepared.sampleRate());
        ok = prepared.run (*instance, options, [&bar] (double f) { bar.update (f); }, report, error);
    }
    instance.reset();
    if (! ok)
        return fail (error + "; nothing was written");

    std::cout << summaryLine (job, report) << std::endl;
    // Warnings go to standard error and leave the exit code at 0; the summary on standard output
    // can be captured without them.
    for (const auto& w : report.warnings)
        std::cerr << "vovu: warning: " << w << std::endl;
    if (job.plot != juce::File())
        std::cout << "Plot written to " << job.plot.getFullPathName() << std::endl;
    return 0;
}

namespace
{
// Steps the workers hand to the message thread, run there one at a time.
class MainThreadSteps
{
public:
    // From a worker: returns once the step has run on the message thread.
    void run (const std::function<void()>& step)
    {
        // The request lives on the worker's stack and the queue holds only its address. That works
        // because this function does not return before finished is set, and serveFor does not
        // touch the request after that. Calling run on the message thread, or from within a step,
        // would wait for ever, as nobody would be left to serve it.
        Request request { &step };
        std::unique_lock<std::mutex> lock (mutex);
        waiting.push_back (&request);
        arrived.notify_all();
        // All workers wait on the same condition, so each wake-up reaches all of them, and the
        // predicate lets only the one whose own step is done go on.
        done.wait (lock, [&request] { return request.finished; });
    }

    // On the message thread: runs what is waiting, or waits up to ms for it.
    void serveFor (int ms)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // The time limit returns control to the caller even when no step arrives, so that runBatch
        // can redraw the progress and see whether the files are finished.
        arrived.wait_for (lock, std::chrono::milliseconds (ms), [this] { return ! waiting.empty(); });
        while (! waiting.empty())
        {
            auto* request = waiting.front();
            waiting.pop_front();
            // The lock is released while the step runs; otherwise no other worker could queue a
            // step until it ended. Steps that arrive meanwhile are picked up by the same loop.
            lock.unlock();
            (*request->step)();
            lock.lock();
            // Set with the mutex held, since the waiting worker reads it under the same mutex.
            request->finished = true;
            done.notify_all();
        }
    }

private:
    struct Request
    {
        // Points at the caller's function, which stays alive because the caller is blocked in run.
        const std::function<void()>* step;
        bool finished = false;
    };
    std::mutex mutex;
    std::condition_variable arrived, done;
    std::deque<Request*> waiting;
};

// One file of a batch and its outcome. While the threads run, only the worker that drew its index
// touches it; the table reads it after they have been joined.
struct BatchItem
{
    RenderJob job;
    bool ok = false;
    juce::String error;
    RenderReport report;
};

int runBatch (const CommandLine& line, vovuhost::PluginFormat format, const RenderOptions& options, const juce::Array<ParameterSetting>& settings)
{
    // The names are looked up among both values and flags, because --plot and --plot-size take a
    // value and the other two do not.
    for (const char* notHere : { "--plot", "--plot-size", "--phrase", "--force" })
        if (line.has (notHere) || line.flags.contains (notHere))
            return fail (juce::String (notHere) + " is for single renders, not with --out-dir", exitUsage);
    if (line.positional.isEmpty())
        return fail ("--out-dir DIR renders the files named before it: vovu render IN... --out-dir DIR", exitUsage);

    const auto outDir = fileFromArgument (line.value ("--out-dir"));
    if (! outDir.isDirectory())
        return fail ("--out-dir " + line.value ("--out-dir") + (outDir.exists() ? " is not a folder" : " does not exist"), exitUsage);

    // The number of cores is only the default, held within the same 1 to 64 that --jobs accepts.
    int jobs = juce::jlimit (1, maxJobs, juce::SystemStats::getNumCpus());
    if (line.has ("--jobs"))
    {
        double number = 0.0;
        if (! parseNumber (line.value ("--jobs"), 1, maxJobs, number) || number != std::floor (number))
            return fail ("--jobs takes a whole number from 1 to " + juce::String (maxJobs), exitUsage);
        jobs = static_cast<int> (number);
    }

    // The inputs: files as named, folders as their audio files.
    std::vector<BatchItem> items;
    juce::StringArray outputNames;
    for (const auto& name : line.positional)
    {
        const auto f = fileFromArgument (name);
        juce::Array<juce::File> found;
        if (f.isDirectory())
        {
            // Looks at the folder's own files only: the false leaves subfolders out. Hidden files
            // are skipped.
            for (const auto& child : f.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
                if (isAudioFileName (child) && ! child.isHidden())
                    found.add (child);
            // A folder listing comes in no particular order; sorting makes the order of the work
            // and of the table repeatable.
            found.sort();
            if (found.isEmpty())
                return fail ("the folder " + name + " holds no .wav, .aif, .aiff or .flac files", exitUsage);
        }
        else
        {
            found.add (f);
        }
        for (const auto& in : found)
        {
            if (static_cast<int> (items.size()) >= maxBatchFiles)
                return fail ("a batch takes at most " + juce::String (maxBatchFiles) + " files", exitUsage);
            BatchItem item;
            item.job.input = in;
            // Shows a file from a folder with the folder as it was typed: both "takes" and
            // "takes/" give "takes/a.wav".
            item.job.inputName = f.isDirectory() ? name + (name.endsWithChar ('/') ? "" : "/") + in.getFileName() : name;
            item.job.output = outDir.getChildFile (in.getFileName());
            item.job.outputName = item.job.output.getFullPathName();
            item.job.wantFloat = line.flags.contains ("--float");
            // Outputs keep only the file name, so a/kick.wav and b/kick.wav would both become
            // kick.wav in the output folder. The whole batch is refused before anything is
            // rendered, as one result would replace the other.
            if (outputNames.contains (item.job.output.getFullPathName()))
                return fail ("two inputs are named " + in.getFileName() + "; their outputs in " + outDir.getFullPathName() + " would collide", exitUsage);
            outputNames.add (item.job.output.getFullPathName());
            items.push_back (std::move (item));
        }
    }

    vovuhost::PluginHost host (format);
    juce::String error;
    if (! loadHost (line, host, error))
        return fail (error);

    // One instance per worker, made and set up here, each then used by its worker alone.
    jobs = juce::jmin (jobs, static_cast<int> (items.size()));
    // There are never more instances than files. With 8 jobs and 3 files, 3 instances are made and
    // 3 threads started.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    juce::StringArray applied;
    for (int w = 0; w < jobs; ++w)
    {
        // The inputs have not been opened yet, so their sample rates are unknown here; 48000 is
        // only the rate the instance is created with.
        auto instance = createInstance (host, 48000.0, options.blockSize, error);
        if (instance == nullptr)
            return fail (error);
        juce::String presetShown;
        if (line.has ("--preset") && ! applyPreset (*instance, line.value ("--preset"), presetShown, error))
            return fail (error + "; nothing was written");
        // Each instance gets the same settings, so the list is started afresh for each; otherwise
        // the line printed below would repeat them once per worker.
        applied.clear();
        if (! applySettings (*instance, settings, knownParameterIds (*instance), applied, error))
            return fail (error, exitUsage);
        instances.push_back (std::move (instance));
    }
    if (! applied.isEmpty())
        std::cout << "Settings: " << applied.joinIntoString (", ") << std::endl;
    std::cout << "Rendering " << items.size() << " file" << (items.size() == 1 ? "" : "s") << " into " << outDir.getFullPathName()
              << " with " << jobs << " job" << (jobs == 1 ? "" : "s") << std::endl;

    // The next index nobody has drawn yet. It runs past the number of files at the end, once for
    // each worker that finds nothing left.
    std::atomic<size_t> next { 0 };
    std::atomic<int> finished { 0 };
    MainThreadSteps mainThread;
    RenderOptions workerOptions = options;
    // The callback refers to mainThread, which is declared before the threads and outlives them,
    // since they are joined in the block below.
    workerOptions.onMessageThread = [&mainThread] (const std::function<void()>& step) { mainThread.run (step); };
    // Each worker's progress through its current file, in thousandths. The vector gets its final
    // size at once because atomics cannot be moved to a larger one.
    std::vector<std::atomic<int>> perMille (static_cast<size_t> (jobs));
    for (auto& p : perMille)
        p.store (0);

    auto worker = [&] (int w)
    {
        auto& instance = *instances[static_cast<size_t> (w)];
        // fetch_add gives each index to exactly one worker. With 3 files and 2 workers, they draw
        // 0 and 1, the first to finish draws 2, and then both draw numbers past the end and stop.
        // A slow file therefore holds up only its own worker.
        for (size_t i; (i = next.fetch_add (1)) < items.size();)
        {
            auto& item = items[i];
            item.job.settingsText = applied.joinIntoString (", ");
            PreparedRender prepared;
            int code = 0;
            perMille[static_cast<size_t> (w)].store (0);
            // run is skipped when prepare fails, and the failure is kept in the item. The worker
            // goes on to the next file either way.
            item.ok = prepared.prepare (item.job, item.error, code)
                   && prepared.run (instance, workerOptions, [&] (double f) { perMille[static_cast<size_t> (w)].store (static_cast<int> (f * 1000.0)); },
                                    item.report, item.error);
            // Set back to 0 before the file is counted as finished. In the other order the bar
            // could count it twice for a moment, once as finished and once as running.
            perMille[static_cast<size_t> (w)].store (0);
            // Has to be reached for failed files as well, because the loop on the message thread
            // ends only when this equals the number of files.
            finished.fetch_add (1);
        }
    };

    {
        // The framework's VST3 hosting takes the message-manager lock to
        // prepare an instance, so workers hand those steps to this thread, the
        // message thread, which otherwise waits and draws the progress.
        ProgressBar bar ("Rendering", standardErrorIsTerminal() ? ProgressBar::minimumAudioSeconds + 1.0 : 0.0);
        std::vector<std::thread> threads;
        for (int w = 0; w < jobs; ++w)
            threads.emplace_back (worker, w);
        // Joining right away would hang: a worker inside MainThreadSteps::run waits until this
        // thread serves it. So this thread keeps serving until the last file is counted, after
        // which no worker has a step left to hand over.
        while (finished.load() < static_cast<int> (items.size()))
        {
            mainThread.serveFor (100);
            double running = 0.0;
            for (auto& p : perMille)
                running += p.load() / 1000.0;
            // Finished files count whole and running ones by their share. With 3 of 10 done and
            // two workers at 500 and 250, the bar shows (3 + 0.75) / 10 = 0.375.
            bar.update ((finished.load() + running) / static_cast<double> (items.size()));
        }
        for (auto& t : threads)
            t.join();
    }
    // The plug-ins are destroyed on this thread, where they were created, and only after the
    // workers using them have ended.
    instances.clear();

    // The table of results.
    int failed = 0;
    // Starts at the width of the heading FILE and follows the longest name up to 48. Longer names
    // are printed in full and push their row to the right.
    int nameWidth = 4;
    for (const auto& item : items)
        nameWidth = juce::jmin (48, juce::jmax (nameWidth, item.job.inputName.length()));
    std::cout << "\n" << juce::String ("FILE").paddedRight (' ', nameWidth) << "  RESULT  LENGTH     OUT PEAK    NOTES\n";
    for (const auto& item : items)
    {
        std::cout << item.job.inputName.paddedRight (' ', nameWidth) << "  ";
        if (! item.ok)
        {
            ++failed;
            // Dashes fill the length and peak columns, so that the error text lands under NOTES.
            std::cout << "FAILED  " << juce::String ("-").paddedRight (' ', 9) << "  " << juce::String ("-").paddedRight (' ', 10) << "  " << item.error << "\n";
            continue;
        }
        const auto& r = item.report;
        const auto seconds = static_cast<double> (r.result.outputSamples) / r.info.sampleRate;
        std::cout << "ok      " << (juce::String (seconds, 2) + " s").paddedRight (' ', 9) << "  "
                  << (juce::String (r.out.peakDb(), 1) + " dBFS").paddedRight (' ', 10) << "  "
                  << (r.warnings.isEmpty() ? juce::String ("-") : r.warnings.joinIntoString ("; ")) << "\n";
    }
    std::cout << "\n" << (items.size() - static_cast<size_t> (failed)) << " of " << items.size() << " rendered"
              << (failed > 0 ? ", " + juce::String (failed) + " failed" : juce::String()) << std::endl;
    // One failed file is enough for a failing exit code, even though the others have been written.
    return failed > 0 ? exitFailure : 0;
}
} // namespace

// The helper is looked for beside the running vovu program, not on the search path. The arguments
// go to it unchecked, so wrong usage of snapshot is reported by the helper.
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
    // Passed as a list, so names with spaces need no quoting.
    command.addArray (args);

    juce::ChildProcess child;
    if (! child.start (command))
        return fail ("cannot run " + helper.getFullPathName());
    // Reads to the end of the output before waiting for the exit. A helper that fills the pipe
    // would otherwise block on its next write and not finish.
    const auto output = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (helperTimeoutMs))
    {
        child.kill();
        return fail ("the helper " + helper.getFullPathName() + " did not finish");
    }
    // The helper's exit code becomes vovu's own and also picks the stream: its text goes to
    // standard output after success and to standard error after a failure.
    const auto code = static_cast<int> (child.getExitCode());
    (code == 0 ? std::cout : std::cerr) << output << std::flush;
    return code;
}
} // namespace vovutool
