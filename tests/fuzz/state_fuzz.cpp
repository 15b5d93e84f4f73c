// Any bytes handed to setStateInformation, as they come and wrapped the way
// the framework stores an XML document, must leave every parameter finite and
// inside its range, keep the audio finite, and give a state that survives a
// second round trip unchanged.

#include "FuzzCheck.h"

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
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
    for (int ch = 0; ch < r.buffer.getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            r.buffer.setSample (ch, i, i == 0 ? 0.5f : 0.0f);

    r.processor.processBlock (r.buffer, r.midi);

    for (int ch = 0; ch < r.buffer.getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            VOVU_FUZZ_CHECK (std::isfinite (r.buffer.getSample (ch, i)), "audio after a restore is finite");
}

void restoreAndCheck (Rig& r, const void* data, int size)
{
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
