/*
 * Carries one render from input to finished files in two steps. prepare opens the input or the
 * built-in phrase, refuses an output that is one of the inputs it knows of, and obtains temporary
 * files. run, which needs a successful prepare, connects reader, plug-in, writer, level meters and
 * plot through the pull and push callbacks of render. The temporaries are committed only in its
 * last step, so an earlier failure commits nothing. Measurements gather in the report, from which
 * the warnings and the summary line are made.
 */
#include "RenderJob.h"

#include "Commands.h"
#include "DefaultPhrase.h"
#include "Plot.h"
#include "apps/shared/Platform.h"
#include "plugin/ProductIdentity.h"

#include <algorithm>
#include <cmath>

namespace vovu::tool
{
namespace
{
constexpr float floorDb = -150.0f;

// The built-in phrase, read like a file.
class PhraseInput : public AudioInput
{
public:
    PhraseInput() : audio (makeDefaultPhrase())
    {
        fileInfo.formatName = "built-in phrase";
        fileInfo.sampleRate = defaultPhraseRate;
        fileInfo.bitsPerSample = defaultPhraseBits;
        fileInfo.channels = audio.getNumChannels();
        fileInfo.length = audio.getNumSamples();
    }

    // count must not go past the end of the phrase. render keeps to this by asking for no more
    // than the input length in total, which here is the length of the buffer.
    bool readNext (juce::AudioBuffer<float>& dest, int count, juce::String&) override
    {
        for (int ch = 0; ch < fileInfo.channels; ++ch)
            dest.copyFrom (ch, 0, audio, ch, position, count);
        position += count;
        return true;
    }

private:
    juce::AudioBuffer<float> audio;
    int position = 0;
};

juce::String dbText (float db)
{
    // Negative numbers bring their own sign; the plus makes a level above full scale stand out, as
    // in +1.5 dBFS.
    return (db > 0.0f ? "+" : "") + juce::String (db, 1) + " dBFS";
}
} // namespace

void Level::add (const juce::AudioBuffer<float>& block, int channels, int frames)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* s = block.getReadPointer (ch);
        for (int i = 0; i < frames; ++i)
        {
            // Squares are formed in double, so small samples are not lost to float rounding before
            // they are added.
            sumOfSquares += static_cast<double> (s[i]) * s[i];
            peak = juce::jmax (peak, std::abs (s[i]));
        }
    }
    // Counts samples over all channels, so the RMS is one average across them: 512 stereo frames
    // add 1024.
    count += static_cast<juce::int64> (channels) * frames;
}

float Level::peakDb() const { return juce::Decibels::gainToDecibels (peak, floorDb); }

float Level::rmsDb() const
{
    // With nothing counted the divisor is 1 and the sum 0, which gives the floor of -150 dB
    // instead of a division by zero. A constant 0.5 has an RMS of 0.5, about -6.0 dB.
    return juce::Decibels::gainToDecibels (static_cast<float> (std::sqrt (sumOfSquares / static_cast<double> (juce::jmax<juce::int64> (1, count)))), floorDb);
}

juce::String Level::describe() const
{
    return "peak " + juce::String (peakDb(), 1) + " dBFS, RMS " + juce::String (rmsDb(), 1) + " dBFS";
}

bool PreparedRender::prepare (const RenderJob& j, juce::String& error, int& exitCode)
{
    job = j;
    exitCode = exitFailure;
    if (job.input == juce::File())
    {
        input = std::make_unique<PhraseInput>();
    }
    else
    {
        input = openAudioInput (job.input, error);
        if (input == nullptr)
            return false;
        // Compares the files themselves, not their names, and comes before any output is set up,
        // so the input is still untouched when this refuses.
        if (job.output.existsAsFile() && platform::sameFile (job.input, job.output))
        {
            error = job.outputName + " is the input itself; vovu never writes over its input (name another OUT)";
            exitCode = exitUsage;
            return false;
        }
        // binary_search needs the list of ids sorted. An output without an id matches nothing and
        // passes.
        if (job.protectedInputs != nullptr)
            if (const auto target = platform::fileId (job.output))
                if (std::binary_search (job.protectedInputs->begin(), job.protectedInputs->end(), *target))
                {
                    error = "its output " + job.outputName + " reaches another input of the batch (through a link or another name); "
                            "vovu never writes over an input, so nothing was written for it";
                    return false;
                }
    }

    const auto& info = input->info();
    // Float is chosen on request, or when a float input goes to a .wav file; a float input with
    // another output extension does not ask for it by itself.
    if (! chooseOutputFormat (job.output, info.bitsPerSample, job.wantFloat || (info.isFloat && job.output.hasFileExtension ("wav")), format, error))
    {
        exitCode = exitUsage;
        return false;
    }

    // An empty File means that no temporary could be had, and error then says why. The plot below
    // gets its own from the same set, so that both are committed together.
    audioTemporary = outputs.add (job.output, error);
    if (audioTemporary == juce::File())
        return false;
    if (job.plot != juce::File())
    {
        plotTemporary = outputs.add (job.plot, error);
        if (plotTemporary == juce::File())
            return false;
    }
    return true;
}

bool PreparedRender::run (juce::AudioPluginInstance& instance, const RenderOptions& options, const std::function<void (double)>& progress,
                          RenderReport& report, juce::String& error)
{
    const auto& info = input->info();
    report.info = info;
    report.format = format;
    const int outputChannels = 2;

    auto output = AudioOutput::create (audioTemporary, job.outputName, format, outputChannels, info.sampleRate, error);
    if (output == nullptr)
        return false;

    const double tailCap = options.tailSeconds.has_value() ? *options.tailSeconds : instance.getTailLengthSeconds();
    std::unique_ptr<PlotRecorder> plot;
    // Sized for the input plus the longest tail, rounded up just as render does it, so the
    // recorder is told the most frames that can come.
    if (job.plot != juce::File())
        plot = std::make_unique<PlotRecorder> (info.sampleRate, info.length + static_cast<juce::int64> (std::ceil (tailCap * info.sampleRate)), info.channels);

    const InputPull pull = [&] (juce::AudioBuffer<float>& block, int count, juce::String& e)
    {
        if (! input->readNext (block, count, e))
            return false;
        // Done before metering, plotting and the plug-in see the block: a single NaN would turn
        // the sum of squares into NaN and could circulate in a feedback path. The count goes into
        // a warning later.
        for (int ch = 0; ch < info.channels; ++ch)
            for (auto* s = block.getWritePointer (ch), *end = s + count; s != end; ++s)
                if (! std::isfinite (*s))
                {
                    *s = 0.0f;
                    ++report.nonFiniteInput;
                }
        report.in.add (block, info.channels, count);
        if (plot != nullptr)
            plot->addInput (block, count);
        return true;
    };
    const OutputPush push = [&] (juce::AudioBuffer<float>& block, int count, juce::String& e)
    {
        if (! output->write (block, count, e))
            return false;
        // Metered and plotted only once the block has been written, so a failed write adds nothing
        // to either.
        report.out.add (block, outputChannels, count);
        if (plot != nullptr)
            plot->addOutput (block, count);
        return true;
    };

    if (! render (instance, info.channels, info.length, info.sampleRate, options, pull, push, progress, report.result, error))
        return false;
    // Both must succeed before anything is committed; a reader or writer may report an error only
    // at its end.
    if (! input->finish (error) || ! output->close (error))
        return false;
    report.clippedSamples = output->clippedSamples;
    report.peakBeforeClipping = output->peakBeforeClipping;
    report.nonFiniteOutput = output->nonFiniteSamples;

    if (plot != nullptr)
    {
        const auto title = juce::String (identity::productName) + ": " + job.inputName + " -> " + job.output.getFileName()
                           + (job.settingsText.isEmpty() ? juce::String() : "  (" + job.settingsText + ")");
        PlotMarks marks;
        marks.inputSeconds = static_cast<double> (info.length) / info.sampleRate;
        marks.autoTail = report.result.autoTail;
        marks.autoTailThresholdDb = autoTailThresholdDb;
        // Drawn into the temporary, so a failure here also keeps the audio from being committed.
        if (! writePngInto (drawPlot (*plot, marks, title, job.plotWidth, job.plotHeight), plotTemporary, job.plot.getFullPathName(), error))
            return false;
    }

    // What the user should know, in the order it matters.
    if (report.clippedSamples > 0)
        report.warnings.add (juce::String (report.clippedSamples) + " samples clipped at full scale in " + job.outputName + " ("
                             + juce::String (format.bitsPerSample) + "-bit); the peak before clipping was "
                             + dbText (juce::Decibels::gainToDecibels (report.peakBeforeClipping, floorDb))
                             + "; lower the level (--set output=...) or write float (--float, .wav)");
    if (report.nonFiniteOutput > 0)
        report.warnings.add ("the plug-in produced " + juce::String (report.nonFiniteOutput) + " non-finite samples; they were written as silence");
    if (report.nonFiniteInput > 0)
        report.warnings.add (juce::String (report.nonFiniteInput) + " non-finite input samples were replaced by silence");
    if (report.in.peak > 1.0f)
        report.warnings.add ("the input peaks at " + dbText (report.in.peakDb()) + ", above full scale"
                             + juce::String (report.in.peakDb() > 60.0f ? " (the file's values look wrong)" : ""));
    // Reaching the cap is worth a warning only when the end is still audible: a final peak of -75
    // dBFS is above the -90 threshold but below stillLoudDb, so it passes silently. A fixed tail
    // never sets tailHitCap.
    if (report.result.tailHitCap && report.result.finalPeakDb > stillLoudDb)
        report.warnings.add ("the tail was cut at " + juce::String (report.result.tailCapSeconds, 1) + " s (the plug-in's tail length) while the output was still at "
                             + dbText (report.result.finalPeakDb) + "; use --tail SECONDS (up to 60) for a longer tail");

    // The last step, after everything else has succeeded, and its result is the result of run.
    return outputs.commit (error);
}

juce::String summaryLine (const RenderJob& job, const RenderReport& report)
{
    const auto& info = report.info;
    const auto& r = report.result;
    const double rate = info.sampleRate;
    const double inSeconds = static_cast<double> (info.length) / rate;
    const double outSeconds = static_cast<double> (r.outputSamples) / rate;
    // The latency counts as rendered audio: 480 latency and 95520 output frames at 48000 Hz are 2
    // s, so 0.1 s of processing gives 20x. Quiet tail that was dropped is not counted. A time of
    // zero gives 0 instead of a division by zero.
    const double speed = r.processingSeconds > 0.0 ? static_cast<double> (r.latencySamples + r.outputSamples) / rate / r.processingSeconds : 0.0;

    juce::String tail;
    const auto& rule = r.tailRule;
    // The order matters: a tail that only the cap could end must be told apart before the plain
    // cap case. Unknown settings land there too, because tailRuleFor then sets echoesNeverEnd. A
    // feedback of 1.05 reads as 105%.
    if (! r.autoTail)
        tail = "fixed";
    else if (r.tailHitCap && rule.echoesNeverEnd)
        tail = "auto, ran to the " + juce::String (r.tailCapSeconds, 1) + " s cap: "
             + (rule.settingsKnown ? "at feedback " + juce::String (juce::roundToInt (rule.feedback * 100.0f)) + "% the echoes never die away"
                                   : juce::String ("the plug-in's echo settings are unknown, so an echo may always still come"));
    else if (r.tailHitCap)
        tail = "auto, cut at the " + juce::String (r.tailCapSeconds, 1) + " s cap";
    else
        tail = "auto, ended once the output stayed below " + juce::String (juce::roundToInt (autoTailThresholdDb)) + " dBFS for "
             + juce::String (rule.quietHoldSeconds, 2) + " s, longer than the " + juce::String (rule.echoSpacingSeconds, 2) + " s between echoes";

    juce::String out;
    out << job.output.getFileName() << ": " << juce::String (outSeconds, 2) << " s (" << juce::String (inSeconds, 2) << " s + "
        << juce::String (static_cast<double> (r.tailSamples) / rate, 2) << " s tail, " << tail << ") at " << juce::String (rate, 0) << " Hz, "
        << report.format.bitsPerSample << (report.format.floating ? "-bit float" : "-bit")
        << "; rendered in " << juce::String (r.processingSeconds, 2) << " s (" << juce::String (speed, 1) << "x real time); "
        << "in: " << report.in.describe() << "; out: " << report.out.describe();
    if (report.clippedSamples > 0)
        out << " before clipping, " << report.clippedSamples << " samples clipped";
    return out;
}
} // namespace vovu::tool
