/*
 * Runs a whole buffer through a hosted plug-in offline, block by block, and returns the output
 * lined up with the input. A play head on the stack supplies the time and is moved on before each
 * block. The plug-in's latency is dropped from the front, and the tail is either a fixed length or
 * ends once the output stays quiet.
 */
#include "Render.h"

#include <cmath>

namespace vovutool
{
namespace
{
// Time and, when asked for, tempo, as a playing transport reports them.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double rate, std::optional<double> tempo) : sampleRate (rate), bpm (tempo) {}

    // Tempo, metre and beat position are set together or not at all, so without a tempo the
    // plug-in sees them as unknown. At 48000 Hz and 120 bpm, sample 48000 is 1 s and beat 1 * 120
    // / 60 = 2.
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
            info.setPpqPosition (static_cast<double> (position) / sampleRate * *bpm / 60.0);
        }
        return info;
    }

    // The first sample of the coming block; render sets it before each processBlock.
    juce::int64 position = 0;

private:
    double sampleRate;
    std::optional<double> bpm;
};
} // namespace

bool render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, double sampleRate,
             const RenderOptions& options, const std::function<void (double)>& progress,
             RenderResult& result, juce::String& error)
{
    const int inputChannels = input.getNumChannels();
    if (inputChannels < 1 || inputChannels > 2)
    {
        error = "the plug-in takes mono or stereo audio, not " + juce::String (inputChannels) + " channels";
        return false;
    }

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be settled before prepareToPlay, as a processor may not change its buses
    // while prepared.
    if (! instance.setBusesLayout (layout))
    {
        error = "the plug-in refused the " + juce::String (inputChannels == 1 ? "mono-to-stereo" : "stereo") + " layout";
        return false;
    }

    if (options.bypass)
    {
        auto* bypass = instance.getBypassParameter();
        if (bypass == nullptr)
        {
            error = "the plug-in offers no bypass";
            return false;
        }
        bypass->setValueNotifyingHost (1.0f);
    }

    RenderPlayHead playHead (sampleRate, options.bpm);
    // The instance keeps a bare pointer to this local object, so it must be cleared before
    // returning. The error returns all lie above this line.
    instance.setPlayHead (&playHead);
    instance.setNonRealtime (true);
    instance.prepareToPlay (sampleRate, options.blockSize);

    // Read after prepareToPlay, since a plug-in may work out its latency from the sample rate
    // there.
    const int latency = juce::jmax (0, instance.getLatencySamples());
    const int inputLength = input.getNumSamples();
    // An exact length if the caller gave one; otherwise the plug-in's own figure, used as an upper
    // limit.
    const int maxTail = static_cast<int> (std::ceil ((options.tailSeconds.has_value() ? *options.tailSeconds
                                                                                      : instance.getTailLengthSeconds()) * sampleRate));
    const int quietHold = static_cast<int> (std::ceil (quietHoldSeconds * sampleRate));
    const float threshold = juce::Decibels::decibelsToGain (autoTailThresholdDb);

    // Output index o holds what came out of the plug-in at processed index o + latency.
    const int longest = inputLength + maxTail;
    const int outputChannels = instance.getTotalNumOutputChannels();
    juce::AudioBuffer<float> collected (outputChannels, juce::jmax (1, longest));
    collected.clear();

    const int block = options.blockSize;
    juce::AudioBuffer<float> buffer (juce::jmax (2, outputChannels), block);
    juce::MidiBuffer midi;
    int lastLoud = -1;           // last output index above the threshold
    int produced = 0;            // output samples collected so far
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 processed = 0; produced < longest; processed += block)
    {
        buffer.clear();
        for (int ch = 0; ch < inputChannels; ++ch)
        {
            // Past the end of the input, count is zero and the cleared buffer feeds silence. An
            // input of 1000 in blocks of 512 gives 512, 488 and then 0 samples.
            const int from = static_cast<int> (juce::jmin<juce::int64> (processed, inputLength));
            const int count = juce::jmin (block, inputLength - from);
            if (count > 0)
                buffer.copyFrom (ch, 0, input, ch, from, count);
        }

        playHead.position = processed;
        instance.processBlock (buffer, midi);
        midi.clear();

        for (int i = 0; i < block && produced < longest; ++i)
        {
            // With a latency of 100 and blocks of 512, the first block yields 412 output samples.
            // The loop counts produced samples, so it runs on long enough to make up for those
            // skipped.
            if (processed + i < latency)
                continue;
            float peak = 0.0f;
            for (int ch = 0; ch < outputChannels; ++ch)
            {
                const float sample = buffer.getSample (ch, i);
                collected.setSample (ch, produced, sample);
                peak = juce::jmax (peak, std::abs (sample));
            }
            if (peak > threshold || ! std::isfinite (peak))
                lastLoud = produced;
            ++produced;
        }

        // Waits for the end of the input, so a pause within it cannot stop the render. With a hold
        // of 48000 and the last loud sample at 9999, it stops once produced exceeds 57999.
        if (! options.tailSeconds.has_value() && produced >= inputLength && produced - lastLoud > quietHold)
            break;
        if (progress)
            progress (static_cast<double> (produced) / longest);
    }

    instance.releaseResources();
    instance.setPlayHead (nullptr);
    result.processingSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    // An automatic tail ends at the last loud sample but never cuts into the input's length: for
    // 1000 samples in, a last loud index of 2499 gives 2500, and silence throughout gives 1000.
    const int length = options.tailSeconds.has_value() ? longest
                                                       : juce::jlimit (inputLength, longest, lastLoud + 1);
    result.output.setSize (outputChannels, length);
    for (int ch = 0; ch < outputChannels; ++ch)
        result.output.copyFrom (ch, 0, collected, ch, 0, length);
    result.latencySamples = latency;
    result.tailSamples = length - inputLength;
    // The loop may stop early and skip its own report, so completion is signalled here.
    if (progress)
        progress (1.0);
    return true;
}
} // namespace vovutool
