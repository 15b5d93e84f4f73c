/*
 * Streams audio block by block through a hosted plug-in and decides where its output ends. Pulled
 * input goes through processBlock, the latency is cut from the front of the result, and the rest
 * is measured frame by frame and queued, from where only frames known to be final are pushed. The
 * measured levels steer both that release and the end of an automatic tail, whose rule comes from
 * the plug-in's echo settings. Preparing and releasing the instance bracket the loop and go
 * through the caller's message-thread hook when there is one.
 */
#include "Render.h"

#include "plugin/ParameterText.h"
#include "plugin/engine/TempoSync.h"

#include <cmath>
#include <cstring>

namespace vovu::tool
{
namespace
{
// Time and, when asked for, tempo, as a playing transport reports them.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double rate, std::optional<double> tempo) : sampleRate (rate), bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds (static_cast<double> (position) / sampleRate);
        if (bpm.has_value())
        {
            info.setBpm (*bpm);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
            // Quarter notes since the start: at 48000 Hz and 120 BPM, position 72000 is 1.5 s and
            // so 3.0. Without a tempo this field stays unset, like the tempo itself.
            info.setPpqPosition (static_cast<double> (position) / sampleRate * *bpm / 60.0);
        }
        return info;
    }

    juce::int64 position = 0;

private:
    double sampleRate;
    std::optional<double> bpm;
};

// Output frames on their way out, in order. Frames of the automatic tail wait
// here until a louder frame follows them (then they are part of the tail) or
// the tail ends (then they are dropped).
class OutputQueue
{
public:
    OutputQueue (int channels, int capacity) : buffer (channels, capacity) {}

    int size() const { return count; }
    int space() const { return buffer.getNumSamples() - count; }

    // n must not exceed space(); render sizes the queue so that one more block fits on top of what
    // it holds back.
    void append (const juce::AudioBuffer<float>& from, int start, int n)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, count, from, ch, start, n);
        count += n;
    }

    // Passes the first n frames on and keeps the rest.
    bool release (int n, const OutputPush& push, juce::String& error)
    {
        if (n <= 0)
            return true;
        if (! push (buffer, n, error))
            return false;
        const int rest = count - n;
        // Source and destination overlap when more frames stay than leave, hence memmove: with
        // 1000 queued and 300 released, 700 move down by 300.
        for (int ch = 0; ch < buffer.getNumChannels() && rest > 0; ++ch)
            std::memmove (buffer.getWritePointer (ch), buffer.getReadPointer (ch, n), sizeof (float) * static_cast<size_t> (rest));
        count = rest;
        return true;
    }

    void dropAll() { count = 0; }

private:
    juce::AudioBuffer<float> buffer;
    int count = 0;
};

// Peaks of the last quietHoldSeconds of output, in short segments.
class RecentPeaks
{
public:
    explicit RecentPeaks (double sampleRate)
        : segment (juce::jmax (1, static_cast<int> (sampleRate * 0.01))),
          peaks (static_cast<size_t> (std::ceil (quietHoldSeconds / 0.01)) + 1, 0.0f)
    {
    }

    // index must not go backwards. Time is cut into 10 ms segments on a ring of 251 slots; at
    // 48000 Hz a segment is 480 frames, so frame 1000 falls in segment 2.
    void add (juce::int64 index, float peak)
    {
        const auto s = index / segment;
        if (s != current)
        {
            // Clears the slots being entered again, which still hold peaks from a lap ago. The
            // second condition stops after one full lap when the jump is longer than the ring.
            for (auto k = current + 1; k <= s && k - current <= static_cast<juce::int64> (peaks.size()); ++k)
                peaks[static_cast<size_t> (k % static_cast<juce::int64> (peaks.size()))] = 0.0f;
            current = s;
        }
        auto& p = peaks[static_cast<size_t> (s % static_cast<juce::int64> (peaks.size()))];
        p = juce::jmax (p, peak);
    }

    float maximum() const
    {
        float m = 0.0f;
        for (auto p : peaks)
            m = juce::jmax (m, p);
        return m;
    }

private:
    juce::int64 segment;
    juce::int64 current = 0;
    std::vector<float> peaks;
};
} // namespace

bool render (juce::AudioPluginInstance& instance, int inputChannels, juce::int64 inputLength, double sampleRate,
             const RenderOptions& options, const InputPull& pull, const OutputPush& push,
             const std::function<void (double)>& progress, RenderResult& result, juce::String& error)
{
    if (inputChannels < 1 || inputChannels > 2)
    {
        error = "the plug-in takes mono or stereo audio, not " + juce::String (inputChannels) + " channels";
        return false;
    }

    const auto onMessageThread = [&options] (const std::function<void()>& step)
    {
        if (options.onMessageThread)
            options.onMessageThread (step);
        else
            step();
    };

    RenderPlayHead playHead (sampleRate, options.bpm);
    bool prepared = false;
    onMessageThread ([&]
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        if (! instance.setBusesLayout (layout))
        {
            error = "the plug-in refused the " + juce::String (inputChannels == 1 ? "mono-to-stereo" : "stereo") + " layout";
            return;
        }

        if (auto* bypass = instance.getBypassParameter())
            bypass->setValueNotifyingHost (options.bypass ? 1.0f : 0.0f);
        else if (options.bypass)
        {
            error = "the plug-in offers no bypass";
            return;
        }

        // The play head is a local of render, so it is attached only after the checks that can
        // refuse, and the step after the loop detaches it before it goes out of scope.
        instance.setPlayHead (&playHead);
        instance.setNonRealtime (true);
        instance.prepareToPlay (sampleRate, options.blockSize);
        prepared = true;
    });
    if (! prepared)
        return false;

    // Read after prepareToPlay, because a plug-in may settle its latency there.
    const int latency = juce::jmax (0, instance.getLatencySamples());
    const double capSeconds = options.tailSeconds.has_value() ? *options.tailSeconds : instance.getTailLengthSeconds();
    const auto maxTail = static_cast<juce::int64> (std::ceil (capSeconds * sampleRate));
    const auto rule = tailRuleFor (instance, options.bpm);
    const auto quietHold = static_cast<juce::int64> (std::ceil (rule.quietHoldSeconds * sampleRate));
    const float threshold = juce::Decibels::decibelsToGain (autoTailThresholdDb);
    const bool autoTail = ! options.tailSeconds.has_value();
    // A tail that only the cap can end keeps everything it renders.
    const bool holdsBack = autoTail && ! rule.echoesNeverEnd;

    const auto longest = inputLength + maxTail;
    const int outputChannels = instance.getTotalNumOutputChannels();
    const int block = options.blockSize;
    juce::AudioBuffer<float> buffer (juce::jmax (2, juce::jmax (inputChannels, outputChannels)), block);
    juce::AudioBuffer<float> incoming (inputChannels, block);
    // Room for the longest quiet stretch that can be held back, plus the blocks in transit.
    // Limiting it by longest keeps the queue small for short renders.
    OutputQueue queue (outputChannels, static_cast<int> (juce::jmin<juce::int64> (longest, quietHold + 2 * block) + block));
    RecentPeaks recent (sampleRate);
    juce::MidiBuffer midi;

    juce::int64 produced = 0;   // output frames taken from the plug-in
    juce::int64 lastLoud = -1;  // last output index above the threshold
    juce::int64 delivered = 0;  // output frames passed on
    bool quietEnd = false;
    bool ok = true;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    // processed counts frames fed in; produced lags behind it by the latency. Once the input is
    // used up, the cleared buffer feeds silence, which flushes the latency and then the tail.
    for (juce::int64 processed = 0; produced < longest && ok; processed += block)
    {
        buffer.clear();
        if (processed < inputLength)
        {
            const int count = static_cast<int> (juce::jmin<juce::int64> (block, inputLength - processed));
            if (! pull (incoming, count, error))
            {
                ok = false;
                break;
            }
            for (int ch = 0; ch < inputChannels; ++ch)
                buffer.copyFrom (ch, 0, incoming, ch, 0, count);
        }

        if (options.shouldStop && options.shouldStop())
        {
            error = "interrupted";
            ok = false;
            break;
        }

        playHead.position = processed;
        instance.processBlock (buffer, midi);
        // A plug-in may leave events of its own in the buffer, and they would be fed back to it
        // with the next block.
        midi.clear();

        // The part of this block that is output (after the latency), up to the longest.
        const int first = static_cast<int> (juce::jlimit<juce::int64> (0, block, latency - processed));
        // With latency 700 and blocks of 512, the first block has first = 512 and yields nothing,
        // the second has first = 188 and yields 324 frames, and later ones are taken whole until
        // longest cuts the last.
        const int usable = static_cast<int> (juce::jmin<juce::int64> (block - first, longest - produced));
        for (int i = 0; i < usable; ++i)
        {
            float peak = 0.0f;
            for (int ch = 0; ch < outputChannels; ++ch)
            {
                const float s = buffer.getSample (ch, first + i);
                // A NaN or infinity counts as full scale, so such output is not mistaken for
                // silence and keeps the tail going.
                peak = juce::jmax (peak, std::isfinite (s) ? std::abs (s) : 1.0f);
            }
            if (peak > threshold)
                lastLoud = produced + i;
            recent.add (produced + i, peak);
        }
        if (usable > 0)
        {
            queue.append (buffer, first, usable);
            produced += usable;
        }

        // Everything within the input, and the tail up to its last loud
        // frame, is final; a fixed tail is final as it comes.
        const auto finalUpTo = holdsBack ? juce::jmax (juce::jmin (produced, inputLength), lastLoud + 1) : produced;
        // With 48000 input frames, 50000 produced and the last loud one at 49500, finalUpTo is
        // 49501 and 499 frames wait. produced and lastLoud only grow, so finalUpTo never falls
        // below delivered.
        if (! queue.release (static_cast<int> (finalUpTo - delivered), push, error))
        {
            ok = false;
            break;
        }
        delivered = finalUpTo;

        // The quiet stretch may begin inside the input, since lastLoud covers all output, but the
        // render does not stop here before the whole input has come out.
        if (holdsBack && produced >= inputLength && produced - lastLoud > quietHold)
        {
            quietEnd = true;
            break;
        }
        if (progress)
            progress (static_cast<double> (produced) / static_cast<double> (juce::jmax<juce::int64> (1, longest)));
    }

    // A failed pull or push and a requested stop end up here too, so the instance is released on
    // those paths as well.
    onMessageThread ([&]
    {
        instance.releaseResources();
        instance.setPlayHead (nullptr);
    });
    result.processingSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    if (! ok)
        return false;

    // What still waits is quiet tail, so the output ends on the last loud frame or at the end of
    // the input, whichever is later. With a fixed tail the queue is already empty.
    queue.dropAll();
    result.outputSamples = delivered;
    result.tailSamples = delivered - inputLength;
    result.latencySamples = latency;
    result.autoTail = autoTail;
    result.tailCapSeconds = capSeconds;
    result.tailHitCap = autoTail && ! quietEnd && maxTail > 0;
    result.tailRule = rule;
    result.finalPeakDb = juce::Decibels::gainToDecibels (recent.maximum(), -150.0f);
    if (progress)
        progress (1.0);
    return true;
}
TailRule tailRuleFor (juce::AudioProcessor& instance, std::optional<double> bpm)
{
    TailRule rule;
    const auto time = vovu::parametertext::plainValue (instance, "time");
    const auto sync = vovu::parametertext::plainValue (instance, "sync");
    const auto division = vovu::parametertext::plainValue (instance, "division");
    const auto feedback = vovu::parametertext::plainValue (instance, "feedback");
    // Tests whether the values were found, not whether they are nonzero: a feedback of 0 is a
    // known setting.
    if (! (time && sync && division && feedback))
    {
        // Settings it cannot read tell nothing of when an echo may come: only the cap ends the tail.
        rule.echoesNeverEnd = true;
        return rule;
    }
    rule.settingsKnown = true;
    const auto spacingMs = *sync > 0.5f ? syncedDelayMs (bpm.value_or (fallbackBpm), juce::roundToInt (*division)) : *time;
    rule.echoSpacingSeconds = spacingMs / 1000.0;
    // An echo spacing of 3 s gives a hold of 3.5 s, so the wait outlasts the gap before the next
    // echo; a spacing of 0.4 s gives 0.9 s, and the minimum of 2.5 s wins.
    rule.quietHoldSeconds = juce::jmax (quietHoldSeconds, rule.echoSpacingSeconds + echoMarginSeconds);
    rule.feedback = *feedback;
    rule.echoesNeverEnd = *feedback >= 1.0f;
    return rule;
}
} // namespace vovu::tool
