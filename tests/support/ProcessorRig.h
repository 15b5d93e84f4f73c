#pragma once

#include "plugin/PluginProcessor.h"

#include <optional>
#include <vector>

// Drives an OspraneVovuProcessor the way a host does: a chosen layout, a
// sample rate and block size, parameters set through the parameter objects,
// and audio run block by block.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    bool hasPosition = true;
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }
};

using Signal = std::vector<std::vector<float>>; // [channel][sample]

struct ProcessorRig
{
    explicit ProcessorRig (double rate = 48000.0, int blockSize = 512,
                           juce::AudioChannelSet in = juce::AudioChannelSet::mono(),
                           juce::AudioChannelSet out = juce::AudioChannelSet::stereo())
        : sampleRate (rate), block (blockSize)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        processor.setBusesLayout (layout);
    }

    void set (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Settings that leave only the plain echo: no feedback, no wobble, no
    // colouring, echoes only.
    void plainEcho (float timeMs)
    {
        set ("time", timeMs);
        set ("feedback", 0.0f);
        set ("wobble", 0.0f);
        set ("warmth", 0.0f);
        set ("mix", 1.0f);
    }

    void prepare() { processor.prepareToPlay (sampleRate, block); }

    int inputs() const { return processor.getTotalNumInputChannels(); }
    int outputs() const { return processor.getTotalNumOutputChannels(); }
    int latency() const { return processor.getLatencySamples(); }

    // Runs `input` (one vector per input channel) through in host blocks and
    // returns every output channel.
    Signal run (const Signal& input, bool bypassed = false)
    {
        const int length = static_cast<int> (input.front().size());
        const int channels = std::max (inputs(), outputs());
        Signal output (static_cast<size_t> (outputs()), std::vector<float> (static_cast<size_t> (length)));
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;

        for (int start = 0; start < length; start += block)
        {
            const int n = std::min (block, length - start);
            buffer.setSize (channels, n, false, false, true);
            buffer.clear();
            for (int ch = 0; ch < inputs(); ++ch)
                buffer.copyFrom (ch, 0, input[static_cast<size_t> (ch)].data() + start, n);

            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            for (int ch = 0; ch < outputs(); ++ch)
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, output[static_cast<size_t> (ch)].begin() + start);
        }
        return output;
    }

    Signal silence (int length) const
    {
        return Signal (static_cast<size_t> (processor.getTotalNumInputChannels()), std::vector<float> (static_cast<size_t> (length)));
    }

    OspraneVovuProcessor processor;
    double sampleRate;
    int block;
};

// A smooth raised-cosine pulse of `width` samples whose centre is at `centre`.
inline std::vector<float> pulse (int length, double centre, int width, float amplitude = 0.5f)
{
    std::vector<float> x (static_cast<size_t> (length), 0.0f);
    for (int i = 0; i < length; ++i)
    {
        const double t = (i - centre) / width;
        if (std::abs (t) < 0.5)
            x[static_cast<size_t> (i)] = amplitude * static_cast<float> (0.5 + 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * t));
    }
    return x;
}

// Position of the largest magnitude in [from, to), refined with a parabola
// through its neighbours.
inline double peakPosition (const std::vector<float>& x, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[static_cast<size_t> (i)]) > std::abs (x[static_cast<size_t> (best)]))
            best = i;
    const double a = std::abs (x[static_cast<size_t> (best - 1)]);
    const double b = std::abs (x[static_cast<size_t> (best)]);
    const double c = std::abs (x[static_cast<size_t> (best + 1)]);
    const double denominator = a - 2.0 * b + c;
    return best + (denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0);
}

inline float peakIn (const std::vector<float>& x, int from, int to)
{
    float peak = 0.0f;
    for (int i = std::max (0, from); i < std::min (to, static_cast<int> (x.size())); ++i)
        peak = std::max (peak, std::abs (x[static_cast<size_t> (i)]));
    return peak;
}

inline double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    return std::sqrt (sum / std::max (1, to - from));
}
