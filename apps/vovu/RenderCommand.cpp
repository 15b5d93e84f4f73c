/*
 * Turns the arguments of the render command into a finished render. Options are read first, and
 * with --out-dir control passes to the batch runner; otherwise a job for one file is built. That
 * job is prepared before the plug-in is loaded, because the input's sample rate is needed to open
 * it, and then run. Results go to standard output and warnings to standard error, while failures
 * leave through fail with an exit code.
 */
#include "Commands.h"

#include "CommandLine.h"
#include "Progress.h"
#include "Plot.h"
#include "RenderJob.h"
#include "apps/shared/Platform.h"

#include <cmath>
#include <iostream>

namespace vovu::tool
{
namespace
{
constexpr int minBlock = 1, maxBlock = 65536;
constexpr double minBpm = 20.0, maxBpm = 999.0;
constexpr double maxTailSeconds = 60.0;
} // namespace

// The render options shared by single and batch renders; false with a usage error.
bool readRenderOptions (const CommandLine& line, RenderOptions& options, juce::Array<Setting>& settings, juce::String& error)
{
    double number = 0.0;
    if (line.has ("--block"))
    {
        // The floor test refuses fractions within the range, such as 512.5, which the cast below
        // would cut to 512.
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
    // auto leaves tailSeconds empty, and that is what makes render choose the automatic tail. A
    // value of 0 is different: a fixed tail of no length.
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
    return readSettings (line, settings, error);
}

int runRender (const juce::StringArray& args)
{
    platform::installInterruptHandlers();

    const CommandLine line (args, { "--bpm", "--block", "--tail", "--plot", "--plot-size", "--bundle", "--format", "--out-dir", "--jobs", "--preset" },
                            { "--bypass", "--float", "--force", "--phrase" });
    if (line.error.isNotEmpty())
        return fail (line.error + " (see vovu help render)", exitUsage);

    RenderOptions options;
    juce::Array<Setting> settings;
    juce::String error;
    auto format = vovu::hosting::PluginFormat::vst3;
    if (! readRenderOptions (line, options, settings, error) || ! readFormat (line, format, error))
        return fail (error, exitUsage);
    if (line.has ("--plot-size") && ! line.has ("--plot"))
        return fail ("--plot-size sets the size of the plot; give --plot PNG too", exitUsage);

    // Branches off before the positional arguments are checked, since the checks below fit a
    // single file only.
    if (line.has ("--out-dir"))
        return runBatch (line, format, options, settings);
    if (line.has ("--jobs"))
        return fail ("--jobs is for batch renders with --out-dir DIR", exitUsage);

    const bool phrase = line.flags.contains ("--phrase");
    if (line.positional.isEmpty())
        return fail ("render takes IN OUT, or --phrase OUT (see vovu help render)", exitUsage);
    if (line.positional.size() > 2 || (phrase && line.positional.size() == 2))
        return fail (phrase ? "--phrase renders the built-in phrase: give only OUT" : "render takes IN OUT; for many files use IN... --out-dir DIR", exitUsage);

    // One argument is OUT alone and renders the phrase, with or without --phrase; two are IN and
    // OUT. OUT is therefore the last one in both cases.
    const bool hasInput = line.positional.size() == 2;
    RenderJob job;
    job.outputName = line.positional[line.positional.size() - 1];
    job.output = fileFromArgument (job.outputName);
    job.inputName = hasInput ? line.positional[0] : juce::String ("built-in phrase");
    // The empty File is the mark by which PreparedRender::prepare chooses the built-in phrase.
    job.input = hasInput ? fileFromArgument (line.positional[0]) : juce::File();
    job.wantFloat = line.flags.contains ("--float");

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
        // 1200x600 splits at the first x into 1200 and 600. A size with only a capital X is
        // refused by the first test, although the splitting itself ignores case. Fractions are
        // refused as for --block.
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
    // The general failure code, unless prepare or openPlugin replaces it; an output format that
    // cannot be chosen, for example, comes back from prepare as a usage error.
    int code = exitFailure;
    if (! prepared.prepare (job, error, code))
        return fail (error, code);

    // Declared before opened, so that on any return the plug-in instance is destroyed before its
    // host: locals go in reverse order.
    vovu::hosting::PluginHost host (format);
    if (! loadHost (line, host, error))
        return fail (error);
    OpenedPlugin opened;
    if (! openPlugin (host, line, prepared.sampleRate(), options.blockSize, settings, opened, error, code))
        return fail (error + "; nothing was written", code);
    auto& instance = opened.instance;
    if (opened.presetShown.isNotEmpty())
        std::cout << "Preset: " << opened.presetShown << std::endl;
    const auto& applied = opened.applied;
    if (! applied.isEmpty())
        std::cout << "Settings: " << applied.joinIntoString (", ") << std::endl;
    for (const auto& w : opened.warnings)
        std::cerr << "vovu: warning: " << w << std::endl;
    if (! hasInput)
        std::cout << "Input: the built-in phrase (plucked notes and a click, 2 s, mono, 48 kHz, 24-bit)" << std::endl;
    job.settingsText = applied.joinIntoString (", ");

    RenderReport report;
    bool ok = false;
    {
        // The inner scope destroys the bar, and so ends its line, before an error or the summary
        // is printed. Its length is the input without the tail, so an input of exactly 1 s shows
        // no bar, even with a long tail.
        ProgressBar bar ("Rendering", static_cast<double> (prepared.inputInfo().length) / prepared.sampleRate());
        // options carries neither onMessageThread nor shouldStop here, so render prepares and
        // releases the instance directly on this thread and does not ask between blocks whether to
        // stop.
        ok = prepared.run (*instance, options, [&bar] (double f) { bar.update (f); }, report, error);
    }
    // The plug-in is no longer needed, whether the render worked or not; what follows reads only
    // the job and the report.
    instance.reset();
    if (! ok)
        return fail (error + "; nothing was written");

    std::cout << summaryLine (job, report) << std::endl;
    for (const auto& w : report.warnings)
        std::cerr << "vovu: warning: " << w << std::endl;
    if (job.plot != juce::File())
        std::cout << "Plot written to " << job.plot.getFullPathName() << std::endl;
    return 0;
}
} // namespace vovu::tool
