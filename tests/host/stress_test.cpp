// The built bundle under a hostile host: two instances loaded through the
// framework's VST3 hosting get the same random stream of automation on every
// parameter, block sizes from 1 to 4096, bypass toggles, state saved and
// restored mid-stream, and silence, full-scale noise and DC, at every accepted
// layout and at sample rates from 22050 to 192000 Hz.
//
// Every block must be finite, stay under a stated level, and be identical in
// both instances. Each run ends with a decaying tail, which must die away
// without a single subnormal output sample.

#include <gtest/gtest.h>

#include "hosting/PluginHost.h"

#include <cmath>
#include <cstring>
#include <iostream>

namespace
{
juce::File builtBundle()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("VOVU_TEST_BUNDLE", {});
    return juce::File (overridden.isNotEmpty() ? overridden : juce::String (VOVU_BUILT_BUNDLE));
}

constexpr int maxBlockSize = 4096;
constexpr int plugInParameterCount = 14;
constexpr juce::int64 randomSeed = 0x0595eed;

// The output level a full-scale input can give: the dry path (input and the
// oversampling filters' overshoot, at most twice the input peak) plus the
// echoes, which the engine's limiter keeps below 1.5, times the largest
// output gain (+12 dB).
constexpr float inputPeak = 1.0f;
constexpr float echoCeiling = 1.5f;
constexpr float maxOutputGain = 3.98107f;
constexpr float outputBound = (2.0f * inputPeak + echoCeiling) * maxOutputGain;

constexpr double automatedSecondsPerRun = 5.0;  // random everything
constexpr double tailSeconds = 4.0;             // then silence with a decaying setting
constexpr double tailCheckedSeconds = 1.0;      // the end of the tail: silent, nothing subnormal
constexpr float tailEndLevel = 1.0e-6f;

constexpr int blocksPerSignal = 24;             // blocks before the input signal changes
constexpr float bypassToggleChance = 0.05f;
constexpr float stateRestoreChance = 0.02f;

enum class Signal { silence, noise, positiveDc, negativeDc, count };

const char* signalName (Signal s)
{
    switch (s)
    {
        case Signal::silence:    return "silence";
        case Signal::noise:      return "full-scale noise";
        case Signal::positiveDc: return "DC +1";
        case Signal::negativeDc: return "DC -1";
        case Signal::count:      break;
    }
    return "?";
}

void fill (juce::AudioBuffer<float>& buffer, int numSamples, Signal signal, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            switch (signal)
            {
                case Signal::silence:    x[i] = 0.0f; break;
                case Signal::noise:      x[i] = inputPeak * (2.0f * random.nextFloat() - 1.0f); break;
                case Signal::positiveDc: x[i] = inputPeak; break;
                case Signal::negativeDc: x[i] = -inputPeak; break;
                case Signal::count:      break;
            }
        }
    }
}

struct StressRun
{
    juce::String layoutName;
    juce::AudioProcessor::BusesLayout layout;
    double sampleRate;
};

/** Two instances driven in lockstep. */
class Pair
{
public:
    Pair (vovu::hosting::PluginHost& host, juce::String& error)
    {
        a = host.createInstance (48000.0, maxBlockSize, error);
        if (a != nullptr)
            b = host.createInstance (48000.0, maxBlockSize, error);
    }

    bool loaded() const  { return a != nullptr && b != nullptr; }

    template <typename Fn>
    void forBoth (Fn&& fn)
    {
        fn (*a);
        fn (*b);
    }

    std::unique_ptr<juce::AudioPluginInstance> a, b;
};

struct Outcome
{
    juce::int64 samples = 0;
    int stateRestores = 0;
    int bypassToggles = 0;
    float peak = 0.0f;
};

// Checks one processed block of both instances. Returns false (after adding a
// failure) at the first fault, so that a broken run stops early.
bool checkBlock (const juce::AudioBuffer<float>& outA, const juce::AudioBuffer<float>& outB,
                 int channels, int numSamples, const juce::String& where, Outcome& outcome)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = outA.getReadPointer (ch);
        const auto* y = outB.getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (x[i]))
            {
                ADD_FAILURE() << where << ": non-finite output " << x[i] << " on channel " << ch << " at sample " << i;
                return false;
            }

            if (std::abs (x[i]) > outputBound)
            {
                ADD_FAILURE() << where << ": output " << x[i] << " beyond the bound " << outputBound;
                return false;
            }

            outcome.peak = std::max (outcome.peak, std::abs (x[i]));
        }

        if (std::memcmp (x, y, sizeof (float) * (size_t) numSamples) != 0)
        {
            ADD_FAILURE() << where << ": the two instances differ on channel " << ch;
            return false;
        }
    }

    return true;
}

class HostStress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (host.scan (builtBundle(), error)) << error;
    }

    std::vector<StressRun> runs (juce::AudioPluginInstance& probe)
    {
        // Every accepted layout, each at several rates; together they cover
        // the whole range of rates.
        const double rateSets[][3] = { { 22050.0, 96000.0, 192000.0 },
                                       { 44100.0, 88200.0, 176400.0 },
                                       { 48000.0, 32000.0, 192000.0 } };
        std::vector<StressRun> result;
        int set = 0;

        for (const auto& c : vovu::hosting::layoutCases())
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (c.input);
            layout.outputBuses.add (c.output);

            if (! probe.checkBusesLayoutSupported (layout))
                continue;

            for (const auto rate : rateSets[set % 3])
                result.push_back ({ c.text, layout, rate });

            ++set;
        }

        return result;
    }

    vovu::hosting::PluginHost host;
};

TEST_F (HostStress, RandomAutomationBlockSizesBypassAndStateStayFiniteBoundedAndDeterministic)
{
    juce::String error;
    Pair pair (host, error);
    ASSERT_TRUE (pair.loaded()) << error;

    const auto allRuns = runs (*pair.a);
    ASSERT_GE (allRuns.size(), 9u);   // mono -> mono, mono -> stereo and stereo -> stereo, three rates each

    juce::Random random (randomSeed);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    Outcome total;

    for (const auto& run : allRuns)
    {
        const auto where = run.layoutName + " at " + juce::String (run.sampleRate, 0) + " Hz";
        SCOPED_TRACE (where);

        bool laidOut = true;

        pair.forBoth ([&] (juce::AudioPluginInstance& p)
        {
            p.releaseResources();
            laidOut = p.setBusesLayout (run.layout) && laidOut;
            p.prepareToPlay (run.sampleRate, maxBlockSize);
        });

        ASSERT_TRUE (laidOut);

        const auto channels = juce::jmax (pair.a->getTotalNumInputChannels(), pair.a->getTotalNumOutputChannels());
        ASSERT_EQ (pair.a->getTotalNumOutputChannels(), run.layout.getMainOutputChannels());

        juce::AudioBuffer<float> input (channels, maxBlockSize), outA (channels, maxBlockSize), outB (channels, maxBlockSize);
        juce::MidiBuffer midi;
        auto& paramsA = pair.a->getParameters();
        auto& paramsB = pair.b->getParameters();
        ASSERT_GE (paramsA.size(), plugInParameterCount);

        auto* bypassA = pair.a->getBypassParameter();
        auto* bypassB = pair.b->getBypassParameter();
        ASSERT_NE (bypassA, nullptr);

        Outcome outcome;
        bool bypassed = false;
        auto signal = Signal::silence;
        const auto automatedSamples = (juce::int64) (automatedSecondsPerRun * run.sampleRate);
        const auto tailSamples = (juce::int64) (tailSeconds * run.sampleRate);
        const auto checkedFrom = tailSamples - (juce::int64) (tailCheckedSeconds * run.sampleRate);
        bool ok = true;

        // Random everything.
        for (int block = 0; ok && outcome.samples < automatedSamples; ++block)
        {
            const auto n = 1 + random.nextInt (maxBlockSize);

            if (block % blocksPerSignal == 0)
                signal = (Signal) random.nextInt ((int) Signal::count);

            for (int i = 0; i < plugInParameterCount; ++i)
            {
                const auto value = random.nextFloat();
                paramsA[i]->setValue (value);
                paramsB[i]->setValue (value);
            }

            if (random.nextFloat() < bypassToggleChance)
            {
                bypassed = ! bypassed;
                bypassA->setValue (bypassed ? 1.0f : 0.0f);
                bypassB->setValue (bypassed ? 1.0f : 0.0f);
                ++outcome.bypassToggles;
            }

            if (random.nextFloat() < stateRestoreChance)
            {
                // Saved from one instance, restored into both, in the middle of the stream.
                juce::MemoryBlock state;
                pair.a->getStateInformation (state);
                ASSERT_GT (state.getSize(), 0u);
                pair.forBoth ([&] (juce::AudioPluginInstance& p) { p.setStateInformation (state.getData(), (int) state.getSize()); });
                ++outcome.stateRestores;
            }

            fill (input, n, signal, random);

            for (auto* out : { &outA, &outB })
                for (int ch = 0; ch < channels; ++ch)
                    out->copyFrom (ch, 0, input, ch, 0, n);

            juce::AudioBuffer<float> viewA (outA.getArrayOfWritePointers(), channels, n);
            juce::AudioBuffer<float> viewB (outB.getArrayOfWritePointers(), channels, n);
            pair.a->processBlock (viewA, midi);
            pair.b->processBlock (viewB, midi);

            ok = checkBlock (outA, outB, pair.a->getTotalNumOutputChannels(), n,
                             where + ", block " + juce::String (block) + " of " + juce::String (n) + " samples, "
                                 + signalName (signal) + (bypassed ? ", bypassed" : ""),
                             outcome);
            outcome.samples += n;
        }

        // A decaying setting, then silence: the echoes die away to nothing,
        // and nothing on the way is subnormal.
        const std::pair<int, const char*> decaying[] = { { 0, "100 ms" }, { 1, "Off" }, { 3, "40%" }, { 4, "50%" }, { 11, "0.0 dB" } };

        for (const auto& [index, text] : decaying)
        {
            const auto value = paramsA[index]->getValueForText (text);
            paramsA[index]->setValue (value);
            paramsB[index]->setValue (value);
        }

        bypassA->setValue (0.0f);
        bypassB->setValue (0.0f);

        float tailEndPeak = 0.0f;

        for (juce::int64 done = 0; ok && done < tailSamples;)
        {
            const auto n = (int) juce::jmin ((juce::int64) (1 + random.nextInt (maxBlockSize)), tailSamples - done);
            outA.clear();
            outB.clear();
            juce::AudioBuffer<float> viewA (outA.getArrayOfWritePointers(), channels, n);
            juce::AudioBuffer<float> viewB (outB.getArrayOfWritePointers(), channels, n);
            pair.a->processBlock (viewA, midi);
            pair.b->processBlock (viewB, midi);

            ok = checkBlock (outA, outB, pair.a->getTotalNumOutputChannels(), n, where + ", tail", outcome);

            for (int ch = 0; ok && ch < pair.a->getTotalNumOutputChannels(); ++ch)
            {
                const auto* x = outA.getReadPointer (ch);

                for (int i = 0; i < n; ++i)
                {
                    if (done + i >= checkedFrom)
                        tailEndPeak = std::max (tailEndPeak, std::abs (x[i]));

                    if (std::fpclassify (x[i]) == FP_SUBNORMAL)
                    {
                        ADD_FAILURE() << where << ": subnormal output " << x[i] << " in the tail, "
                                      << (done + i) << " samples after the input stopped";
                        ok = false;
                        break;
                    }
                }
            }

            done += n;
        }

        EXPECT_LT (tailEndPeak, tailEndLevel) << where << ": the tail did not die away";

        pair.forBoth ([] (juce::AudioPluginInstance& p) { p.releaseResources(); });

        total.samples += outcome.samples;
        total.stateRestores += outcome.stateRestores;
        total.bypassToggles += outcome.bypassToggles;
        total.peak = std::max (total.peak, outcome.peak);
    }

    std::cout << "[ figure   ] " << allRuns.size() << " runs, " << total.samples << " automated samples per instance, "
              << total.stateRestores << " state restores, " << total.bypassToggles << " bypass toggles, output peak "
              << total.peak << " (bound " << outputBound << "), "
              << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started) << " ms" << std::endl;
}

} // namespace
