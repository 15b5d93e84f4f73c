#pragma once

#include "plugin/PluginProcessor.h"
#include "Signals.h"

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

    // Tone and low cut at their widest, so the loop filters barely touch repeats.
    void openFilters()
    {
        set ("tone", 18000.0f);
        set ("lowcut", 20.0f);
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
