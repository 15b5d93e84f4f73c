// Any bytes handed to setStateInformation, as they come and wrapped the way
// the framework stores an XML document: a state the reader refuses changes
// nothing; one it takes leaves every parameter finite and inside its range,
// keeps the audio finite, and gives a state that survives a second round trip
// unchanged. Audio runs only after a taken state, so that the many refused
// inputs cost little and the target tries many per second.

#include "FuzzCheck.h"

#include "plugin/PluginProcessor.h"
#include "plugin/SavedState.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int checkedSamples = 16;   // audio run after each taken state
constexpr std::uint32_t xmlBlobMagic = 0x21324356;

struct Rig
{
    juce::ScopedJuceInitialiser_GUI juce;
    OspraneVovuProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    Rig()  { processor.prepareToPlay (sampleRate, blockSize); }
};

Rig& rig()
{
    static auto* instance = new Rig();   // lives for the whole run
    return *instance;
}

juce::MemoryBlock wrapAsXmlBlob (const std::uint8_t* data, size_t size)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt ((int) xmlBlobMagic);
    out.writeInt ((int) size);
    out.write (data, size);
    out.writeByte (0);
    out.flush();
    return blob;
}

void checkParameters (OspraneVovuProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto normalised = parameter->getValue();
        VOVU_FUZZ_CHECK (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                         "a restored parameter is finite and inside its range");

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto raw = processor.apvts.getRawParameterValue (ranged->getParameterID())->load();
            VOVU_FUZZ_CHECK (std::isfinite (raw), "a restored raw value is finite");
        }
    }
}

void checkAudio (Rig& r)
{
    juce::AudioBuffer<float> block (r.buffer.getArrayOfWritePointers(), r.buffer.getNumChannels(), checkedSamples);
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < checkedSamples; ++i)
            block.setSample (ch, i, i == 0 ? 0.5f : 0.0f);

    r.processor.processBlock (block, r.midi);

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < checkedSamples; ++i)
            VOVU_FUZZ_CHECK (std::isfinite (r.buffer.getSample (ch, i)), "audio after a restore is finite");
}

void restoreAndCheck (Rig& r, const void* data, int size)
{
    const bool taken = size > 0 && vovu::savedstate::read (data, static_cast<size_t> (size)).has_value();
    if (! taken)
    {
        // Compared as trees: serialising the state twice for every refused
        // input cost more than everything else the target does.
        const auto before = r.processor.apvts.copyState();
        r.processor.setStateInformation (data, size);
        VOVU_FUZZ_CHECK (r.processor.apvts.copyState().isEquivalentTo (before), "a refused state changes nothing");
        return;
    }

    r.processor.setStateInformation (data, size);
    checkParameters (r.processor);
    checkAudio (r);

    juce::MemoryBlock first;
    r.processor.getStateInformation (first);
    r.processor.setStateInformation (first.getData(), (int) first.getSize());
    checkParameters (r.processor);

    juce::MemoryBlock second;
    r.processor.getStateInformation (second);

    if (first != second)
        std::fprintf (stderr, "first:  %s\nsecond: %s\n",
                      juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize())->toString().toRawUTF8(),
                      juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize())->toString().toRawUTF8());

    VOVU_FUZZ_CHECK (first == second, "a saved state restores to the same state");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& r = rig();
    restoreAndCheck (r, data, (int) size);

    const auto wrapped = wrapAsXmlBlob (data, size);
    restoreAndCheck (r, wrapped.getData(), (int) wrapped.getSize());
    return 0;
}
