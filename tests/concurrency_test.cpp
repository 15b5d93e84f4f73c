// The processor used from several threads at once, as hosts do: one thread
// processes audio while another saves and restores the state and a third
// moves parameters. Nothing may crash or turn non-finite; built with
// VOVU_TSAN=ON, ThreadSanitizer also reports any data race between them.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksToProcess = 3000;

TEST (Concurrency, StateAndParameterChangesWhileProcessing)
{
    OspraneVovuProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    // A state to restore that differs from the defaults.
    juce::MemoryBlock otherState;
    {
        OspraneVovuProcessor other;
        for (auto* p : other.getParameters())
            p->setValueNotifyingHost (0.7f);
        other.getStateInformation (otherState);
    }

    std::atomic<bool> done { false };
    std::atomic<int> nonFinite { 0 };
    std::atomic<int> stateRounds { 0 };
    std::atomic<int> parameterRounds { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        for (int block = 0; block < blocksToProcess; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++nonFinite;
        }

        done = true;
    });

    std::thread state ([&]
    {
        while (! done)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            processor.setStateInformation (otherState.getData(), (int) otherState.getSize());
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            ++stateRounds;
        }
    });

    std::thread parameters ([&]
    {
        juce::Random random (2);

        while (! done)
        {
            for (auto* p : processor.getParameters())
            {
                p->beginChangeGesture();
                p->setValueNotifyingHost (random.nextFloat());
                p->endChangeGesture();
            }

            ++parameterRounds;
        }
    });

    audio.join();
    state.join();
    parameters.join();
    processor.releaseResources();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (stateRounds.load(), 0);
    EXPECT_GT (parameterRounds.load(), 0);

    for (auto* p : processor.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()));
}
} // namespace
