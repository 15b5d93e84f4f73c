/*
 * Plays test signals through the whole processor, or in one test through the bare engine, and
 * checks the output against positions and levels worked out from the sample rate, the reported
 * latency and the settings. A typical test sets parameters on a rig, prepares it, runs one or more
 * stretches of audio and looks in a window around the expected echo. Later runs on the same rig
 * continue from the state the earlier ones left, and several tests need this: an extra run lets a
 * fade or a decay finish before the run that is checked. At 48 kHz 100 ms are 4800 samples, so the
 * echo of a pulse at 1000 is sought at 5800 plus the latency.
 */
#include <gtest/gtest.h>

#include "tests/support/ProcessorRig.h"

#include <cmath>

namespace
{
using Set = juce::AudioChannelSet;

// The first echo comes back `time` after the dry sound as the host hears it
// (the reported latency taken into account). The echo path's arithmetic
// reads one oversampled sample beyond its distance: half a host sample.
class EchoTiming : public ::testing::TestWithParam<double> {};

TEST_P (EchoTiming, FirstEchoLandsTimeAfterTheLatencyAlignedDry)
{
    const double rate = GetParam();
    constexpr float timeMs = 100.0f;
    const int length = static_cast<int> (rate * 0.2) + 4000;
    // A fractional centre makes the peak search resolve positions between samples; a whole number
    // would hide an error of rounding to the nearest sample.
    const double centre = 1000.3;

    // Dry and echo are measured on separate rigs, so neither peak can disturb the search for the
    // other.
    ProcessorRig dryRig (rate, 512, Set::mono(), Set::mono());
    dryRig.plainEcho (timeMs);
    dryRig.set ("mix", 0.0f);
    dryRig.prepare();
    const auto dry = dryRig.run ({ pulse (length, centre, 48) });
    const double dryPeak = peakPosition (dry[0], 0, 3000);
    EXPECT_NEAR (dryPeak, centre + dryRig.latency(), 1.0e-3);

    ProcessorRig echoRig (rate, 512, Set::mono(), Set::mono());
    echoRig.plainEcho (timeMs);
    echoRig.prepare();
    const auto echo = echoRig.run ({ pulse (length, centre, 48) });
    // At 48 kHz this is 1000.3 + latency + 4800. The search below covers 500 samples on either
    // side, so a misplaced echo still gives a measurable offset.
    const double expected = centre + echoRig.latency() + timeMs * rate / 1000.0;
    const double echoPeak = peakPosition (echo[0], static_cast<int> (expected) - 500, static_cast<int> (expected) + 500);

    EXPECT_NEAR (echoPeak - expected, 0.5, 0.1) << "at " << rate << " Hz, latency " << echoRig.latency();
    EXPECT_NEAR (peakIn (echo[0], 0, length), 0.5f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P (Engine, EchoTiming, ::testing::Values (44100.0, 48000.0, 96000.0));

struct SyncRow
{
    const char* what;
    bool hasPlayHead, hasPosition;
    std::optional<double> bpm;
    int division;
    float expectedMs;
    // GoogleTest finds this function by argument-dependent lookup and prints the row's name;
    // without it a failure would show the struct as raw bytes.
    friend void PrintTo (const SyncRow& r, std::ostream* os) { *os << r.what; }
};

class TempoSync : public ::testing::TestWithParam<SyncRow> {};

TEST_P (TempoSync, PublishesTheSyncedDelayTime)
{
    const auto& row = GetParam();
    ProcessorRig rig;
    FakePlayHead playHead;
    playHead.hasPosition = row.hasPosition;
    playHead.bpm = row.bpm;
    if (row.hasPlayHead)
        rig.processor.setPlayHead (&playHead);
    rig.set ("sync", 1.0f);
    rig.set ("division", static_cast<float> (row.division));
    rig.prepare();
    // The delay time is published while a block is processed, so a short silent run has to come
    // before the reading.
    rig.run (rig.silence (64));
    EXPECT_NEAR (rig.processor.currentDelayMs.load(), row.expectedMs, 1.0e-3f);
    // The play head is declared after the rig and so destroyed first; the processor keeps a plain
    // pointer to it, which must be cleared while both still exist.
    rig.processor.setPlayHead (nullptr);
}

// A quarter note lasts 60000 / BPM ms, 500 at 120 BPM: the dotted eighth is 0.75 of that (375),
// the triplet quarter 2/3 (333.3), the whole note 4 times (2000). At 60 BPM a whole note would be
// 4000 ms and is limited to 2000; at 100000 BPM a 1/32 would be 0.075 ms and is raised to 1. The
// rows without a tempo expect 500 ms for a quarter, which is 120 BPM.
INSTANTIATE_TEST_SUITE_P (Engine, TempoSync, ::testing::Values (
    SyncRow { "120 BPM 1/8D", true, true, 120.0, 6, 375.0f },
    SyncRow { "120 BPM 1/4T", true, true, 120.0, 7, 1000.0f / 3.0f },
    SyncRow { "120 BPM 1/1", true, true, 120.0, 13, 2000.0f },
    SyncRow { "60 BPM 1/1 clamps to 2000", true, true, 60.0, 13, 2000.0f },
    SyncRow { "60 BPM 1/4", true, true, 60.0, 8, 1000.0f },
    SyncRow { "300 BPM 1/32", true, true, 300.0, 0, 25.0f },
    SyncRow { "huge tempo clamps to 1 ms", true, true, 100000.0, 0, 1.0f },
    SyncRow { "no play head", false, false, std::nullopt, 8, 500.0f },
    SyncRow { "no position", true, false, std::nullopt, 8, 500.0f },
    SyncRow { "position without tempo", true, true, std::nullopt, 8, 500.0f }));

TEST (DelayTime, SyncOffPublishesTimeAndAnEmptyBlockChangesNothing)
{
    ProcessorRig rig;
    rig.set ("time", 800.0f);
    rig.prepare();
    // Preparation alone does not publish the 800 ms set above; the value stays at 375 until a
    // block with samples arrives.
    EXPECT_EQ (rig.processor.currentDelayMs.load(), 375.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    rig.processor.processBlock (empty, midi);
    EXPECT_EQ (rig.processor.currentDelayMs.load(), 375.0f);
    EXPECT_EQ (rig.processor.vovuLevel.load(), 0.0f);

    // A single sample is enough to publish the new time.
    rig.run (rig.silence (1));
    EXPECT_NEAR (rig.processor.currentDelayMs.load(), 800.0f, 1.0e-3f);
}

// The engine itself: the first block after preparation starts at the exact
// delay, later changes glide with a 120 ms time constant.
TEST (DelayTime, FirstBlockJumpsAndChangesGlide)
{
    VovuEngine engine;
    EngineParameters params;
    params.timeMs = 100.0f;
    params.wobble = 0.0f;
    engine.prepare ({ 48000.0, 480, 2 }, params);
    params.timeMs = 250.0f; // changed before the first block: no glide either

    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();
    engine.setParameters (params);
    engine.process (juce::dsp::AudioBlock<float> (buffer));
    // The engine counts the delay in oversampled samples, 96 per ms at twice 48 kHz: 250 ms are
    // 24000, less the latency compensation. The comparison is exact because a jump leaves no
    // remainder of a glide.
    const float target250 = 250.0f * 96.0f - engine.latencyCompensationSamples();
    EXPECT_EQ (engine.glidedDelaySamples(), target250);

    params.timeMs = 1000.0f;
    const float target1000 = 1000.0f * 96.0f - engine.latencyCompensationSamples();
    for (int block = 0; block < 12; ++block) // 120 ms
    {
        buffer.clear();
        engine.setParameters (params);
        engine.process (juce::dsp::AudioBlock<float> (buffer));
    }
    // 12 blocks of 480 samples are 5760, or 120 ms, one time constant. The distance should have
    // covered 1 - 1/e = 0.632 of the 72000 samples between the targets, about 45500. As a ratio
    // the latency compensation cancels out.
    const float progress = (engine.glidedDelaySamples() - target250) / (target1000 - target250);
    EXPECT_NEAR (progress, 1.0f - std::exp (-1.0f), 0.005f);
}

TEST (Wobble, LeftAndRightEchoesDriftApart)
{
    ProcessorRig rig;
    rig.plainEcho (200.0f);
    rig.set ("wobble", 1.0f);
    rig.prepare();
    const int length = 48000;
    auto input = rig.silence (length);
    input[0] = pulse (length, 500.0, 48);
    const auto out = rig.run (input);
    double difference = 0.0;
    // Identical sides would sum to exactly 0. The peak checks below are needed as well, since one
    // silent side would also give a large difference.
    for (int i = 0; i < length; ++i)
        difference += std::abs (out[0][size_t (i)] - out[1][size_t (i)]);
    EXPECT_GT (difference, 0.1);
    EXPECT_GT (peakIn (out[0], 0, length), 0.3f);
    EXPECT_GT (peakIn (out[1], 0, length), 0.3f);
}

TEST (FeedbackLoop, NoFeedbackGivesExactlyOneEcho)
{
    ProcessorRig rig (48000.0, 256, Set::mono(), Set::mono());
    rig.plainEcho (100.0f);
    rig.set ("warmth", 0.5f);
    rig.prepare();
    const int length = 48000;
    const auto out = rig.run ({ pulse (length, 1000.0, 48) });
    const int echoAt = 1000 + rig.latency() + 4800;
    EXPECT_GT (peakIn (out[0], echoAt - 200, echoAt + 200), 0.3f);
    // The window reaches past 1000 + latency, where the dry pulse would be, so this also shows
    // that no dry sound is in the output.
    EXPECT_LT (peakIn (out[0], 0, echoAt - 400), 1.0e-4f);
    // Where a second repeat would be there is only the fading tail of the
    // character's DC blocker, and after it nothing.
    EXPECT_LT (peakIn (out[0], echoAt + 4600, echoAt + 5000), 1.0e-3f);
    EXPECT_LT (peakIn (out[0], echoAt + 9000, length), 1.0e-4f);
}

TEST (FeedbackLoop, FeedbackAboveOneStaysBoundedAndClean)
{
    ProcessorRig rig (48000.0, 512, Set::stereo(), Set::stereo());
    rig.plainEcho (30.0f);
    rig.set ("feedback", 1.1f);
    rig.openFilters();
    rig.prepare();

    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (7);
    const int length = 48000 * 4;
    Signal input (2, std::vector<float> (size_t (length)));
    // 100 ms of noise between -1 and 1, the same in both channels; the rest of the four seconds is
    // silence, and what is heard then comes from the loop alone.
    for (int i = 0; i < 4800; ++i)
        input[0][size_t (i)] = input[1][size_t (i)] = random.nextFloat() * 2.0f - 1.0f;
    const auto out = rig.run (input);

    float largest = 0.0f;
    for (const auto& channel : out)
        for (float v : channel)
        {
            ASSERT_TRUE (std::isfinite (v));
            // Subnormal numbers can make arithmetic much slower on many processors, so they count
            // as a failure although they are finite and inaudible.
            ASSERT_NE (std::fpclassify (v), FP_SUBNORMAL);
            largest = std::max (largest, std::abs (v));
        }
    // The signal goes round about 133 times in 4 s at 30 ms a pass. A plain factor of 1.1 would
    // grow to 1.1^133, over 300000, so staying below 1.5 shows that the loop is limited.
    EXPECT_LT (largest, 1.5f);
    // Without this a loop that had died away would pass the bound above.
    EXPECT_GT (peakIn (out[0], length - 4800, length), 0.5f); // still ringing, limited
}

struct PingPongRow
{
    const char* what;
    int impulseChannel;
    friend void PrintTo (const PingPongRow& r, std::ostream* os) { *os << r.what; }
};

class PingPong : public ::testing::TestWithParam<PingPongRow> {};

TEST_P (PingPong, EchoesAlternateStartingOnTheLeft)
{
    ProcessorRig rig (48000.0, 512, Set::stereo(), Set::stereo());
    rig.plainEcho (100.0f);
    rig.set ("feedback", 1.0f);
    rig.set ("pingpong", 1.0f);
    rig.openFilters();
    rig.prepare();

    const int length = 48000;
    auto input = rig.silence (length);
    // The pulse enters one channel only, left or right by row, yet both rows expect the same
    // pattern: the input channel must not decide which side starts.
    input[size_t (GetParam().impulseChannel)] = pulse (length, 1000.0, 48, 0.8f);
    const auto out = rig.run (input);

    const int first = 1000 + rig.latency() + 4800;
    for (int repeat = 0; repeat < 4; ++repeat)
    {
        // Repeats are 4800 samples apart: numbers 0 and 2 belong on the left, 1 and 3 on the
        // right. The 200 samples on either side keep neighbouring repeats out of the window.
        const int at = first + repeat * 4800;
        const float left = peakIn (out[0], at - 200, at + 200);
        const float right = peakIn (out[1], at - 200, at + 200);
        SCOPED_TRACE (repeat);
        if (repeat % 2 == 0)
        {
            EXPECT_GT (left, 0.25f);
            EXPECT_LT (right, 0.02f);
        }
        else
        {
            EXPECT_GT (right, 0.25f);
            EXPECT_LT (left, 0.02f);
        }
        if (repeat == 0)
        {
            // 0.8 into one channel and 0 into the other average to 0.4.
            EXPECT_NEAR (left, 0.4f, 0.03f); // the mono sum: half the impulse
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FeedbackLoop, PingPong, ::testing::Values (PingPongRow { "left impulse", 0 }, PingPongRow { "right impulse", 1 }));

TEST (FeedbackLoop, ChannelsNeverInteractWithoutPingPong)
{
    ProcessorRig rig (48000.0, 512, Set::stereo(), Set::stereo());
    rig.plainEcho (50.0f);
    rig.set ("feedback", 0.9f);
    rig.set ("wobble", 0.5f);
    rig.set ("warmth", 0.8f);
    rig.prepare();
    auto input = rig.silence (24000);
    input[0] = pulse (24000, 1000.0, 48);
    const auto out = rig.run (input);
    EXPECT_GT (peakIn (out[0], 0, 24000), 0.1f);
    // Exactly zero, not just quiet: with feedback, wobble and warmth all on, the smallest leak
    // from the left would show.
    EXPECT_EQ (peakIn (out[1], 0, 24000), 0.0f);
}

TEST (FeedbackLoop, PingPongDoesNothingWithOneOutput)
{
    // Each call builds a new rig, so the second render starts without echoes from the first and
    // the two results can be compared sample for sample.
    const auto render = [] (bool pingPong)
    {
        ProcessorRig rig (48000.0, 512, Set::mono(), Set::mono());
        rig.plainEcho (100.0f);
        rig.set ("feedback", 0.7f);
        rig.set ("pingpong", pingPong ? 1.0f : 0.0f);
        rig.prepare();
        return rig.run ({ pulse (24000, 1000.0, 48) })[0];
    };
    EXPECT_EQ (render (true), render (false));
}

TEST (FeedbackLoop, CharacterSwitchCrossfadesWithoutAClick)
{
    const auto largestStep = [] (bool switchModel)
    {
        ProcessorRig rig (48000.0, 480, Set::mono(), Set::mono());
        rig.plainEcho (40.0f);
        rig.set ("feedback", 0.8f);
        rig.set ("warmth", 0.9f);
        rig.prepare();
        const int length = 48000;
        std::vector<float> x (static_cast<size_t> (length));
        // The tone stops after 24000 samples, 110 whole periods of 220 Hz, so it ends at a zero
        // crossing and makes no click of its own.
        for (int i = 0; i < length; ++i)
            x[size_t (i)] = 0.6f * std::sin (6.2831855f * 220.0f * float (i) / 48000.0f) * (i < 24000 ? 1.0f : 0.0f);

        // The first run ends 480 samples after the tone, on a block boundary; the switch then
        // falls where only the echoes are still sounding.
        auto first = rig.run ({ std::vector<float> (x.begin(), x.begin() + 24480) })[0];
        if (switchModel)
            rig.set ("character", 3.0f);
        auto second = rig.run ({ std::vector<float> (x.begin() + 24480, x.end()) })[0];
        float step = 0.0f;
        // The largest jump between neighbouring samples in the 100 ms after the switch stands for
        // a click.
        for (size_t i = 1; i < 4800; ++i)
            step = std::max (step, std::abs (second[i] - second[i - 1]));
        return step;
    };
    // The same render without the switch gives the steepness of the echoes themselves; the switch
    // may exceed it by half at most.
    const float reference = largestStep (false);
    EXPECT_GT (reference, 0.0f);
    EXPECT_LT (largestStep (true), reference * 1.5f);
}

TEST (DryPath, UndrivenDryIsTheInputDelayedByTheLatencyAndDriveReturnsToIt)
{
    ProcessorRig rig (48000.0, 256, Set::stereo(), Set::stereo());
    rig.set ("mix", 0.0f);
    rig.prepare();
    const int latency = rig.latency();
    EXPECT_GT (latency, 0);

    juce::Random random (3);
    const int length = 48000;
    Signal input (2, std::vector<float> (size_t (length)));
    for (auto& channel : input)
        for (auto& v : channel)
            v = random.nextFloat() - 0.5f;

    const auto bitExact = [&] (const Signal& out, int from)
    {
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = std::max (from, latency); i < length; ++i)
                if (out[ch][size_t (i)] != input[ch][size_t (i - latency)])
                    return false;
        return true;
    };

    EXPECT_TRUE (bitExact (rig.run (input), 0));

    rig.set ("drive", 0.5f);
    EXPECT_FALSE (bitExact (rig.run (input), 0));

    rig.set ("drive", 0.0f);
    rig.run (input); // drive decays, then the path switches back
    EXPECT_TRUE (bitExact (rig.run (input), 0));
}

TEST (DryPath, HalfDriveKeepsAQuietSineAtItsLevel)
{
    for (int model = 0; model < 4; ++model)
    {
        ProcessorRig rig (48000.0, 512, Set::mono(), Set::mono());
        rig.set ("mix", 0.0f);
        rig.set ("drive", 0.5f);
        rig.set ("character", float (model));
        rig.prepare();
        std::vector<float> x (48000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.01f * std::sin (6.2831855f * 1000.0f * float (i) / 48000.0f);
        const auto out = rig.run ({ x });
        // The output is not aligned with x, but 24000 samples hold 500 whole periods of 1 kHz, so
        // the shift does not change the level. The first half second is left out to let the drive
        // and filters settle.
        EXPECT_NEAR (rms (out[0], 24000, 48000) / rms (x, 24000, 48000), 1.0, 0.05) << "model " << model;
    }
}

struct MixRow
{
    float mix, dryGain;
    friend void PrintTo (const MixRow& r, std::ostream* os) { *os << "mix " << r.mix; }
};

class MixLaw : public ::testing::TestWithParam<MixRow> {};

TEST_P (MixLaw, DryFollowsTheEqualPowerLawAndOutputGain)
{
    for (float outputDb : { 0.0f, -24.0f, 12.0f })
    {
        ProcessorRig rig (48000.0, 512, Set::mono(), Set::mono());
        // 500 ms are 24000 samples, twice the length of the input, so no echo reaches the part
        // that is measured.
        rig.set ("time", 500.0f);
        rig.set ("mix", GetParam().mix);
        rig.set ("output", outputDb);
        rig.prepare();
        std::vector<float> x (12000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.1f * std::sin (float (i) * 0.05f);
        const auto out = rig.run ({ x });
        const float gain = juce::Decibels::decibelsToGain (outputDb);
        for (int i = 1000; i < 12000; i += 37) // before the first echo
            ASSERT_NEAR (out[0][size_t (i)], x[size_t (i - rig.latency())] * GetParam().dryGain * gain, 2.0e-6f) << outputDb << " dB";
    }
}

// The dry gain is cos (mix x pi / 2): 1 at mix 0, about 0.891 at 0.3, 0.7071 at 0.5. At mix 1 the
// rounded pi / 2 leaves a few 1e-8 instead of 0, far below the tolerance.
INSTANTIATE_TEST_SUITE_P (Mix, MixLaw, ::testing::Values (MixRow { 0.0f, 1.0f }, MixRow { 0.3f, std::cos (0.3f * 1.5707964f) },
                                                          MixRow { 0.5f, 0.70710677f }, MixRow { 1.0f, std::cos (1.5707964f) }));

TEST (Meter, FollowsEchoesNotDryWithBlockSizeIndependentTimeConstants)
{
    const auto levels = [] (int blockSize)
    {
        ProcessorRig rig (48000.0, blockSize, Set::mono(), Set::mono());
        rig.plainEcho (500.0f);
        rig.set ("mix", 0.0f); // the meter still follows the echoes
        rig.prepare();
        std::vector<float> x (size_t (48000 * 3), 0.0f);
        for (int i = 0; i < 9600; ++i)
            x[size_t (i)] = 0.8f * std::sin (float (i) * 0.05f);

        std::vector<float> level; // every 480 samples
        for (int start = 0; start < int (x.size()); start += 480)
        {
            // Both block sizes divide 480, as 15 blocks of 32 or one of 480, so the level is read
            // at the same times for either.
            rig.run ({ std::vector<float> (x.begin() + start, x.begin() + start + 480) });
            level.push_back (rig.processor.vovuLevel.load());
        }
        return level;
    };

    for (int blockSize : { 32, 480 })
    {
        SCOPED_TRACE (blockSize);
        const auto level = levels (blockSize);
        // Loud dry input, no echo yet: the meter stays at rest.
        for (size_t i = 0; i < 45; ++i)
            EXPECT_EQ (level[i], 0.0f) << i;
        // The echo arrives at 500 ms and raises the level with a 30 ms time
        // constant: about 1 - e^-2 after 60 ms.
        EXPECT_NEAR (level[56], 1.0f - std::exp (-2.0f), 0.08f);
        EXPECT_GT (level[62], 0.95f);
        // After the echo ends (700 ms) it falls with a 350 ms time constant.
        const size_t end = 72, later = end + 35; // 350 ms later
        // In an exponential fall the ratio over 350 ms is 1/e = 0.368 whatever the level at the
        // start. Index 72 is read at 730 ms, which leaves 30 ms for the latency after the echo
        // ends.
        EXPECT_NEAR (level[later] / level[end], std::exp (-1.0f), 0.005f);
    }
}

TEST (Bypass, SteadyBypassIsTheAlignedInputAndEchoesOfBypassedAudioCome)
{
    ProcessorRig rig (48000.0, 256);
    rig.plainEcho (100.0f);
    rig.prepare();
    const int latency = rig.latency();

    const int length = 24000;
    auto input = rig.silence (length);
    // The pulse sits 2000 samples before the end, so its echo, 4800 later, falls into the next
    // run, when bypass is off again.
    input[0] = pulse (length, 22000.0, 48);
    rig.run (rig.silence (4800), true); // fade out completes
    const auto bypassed = rig.run (input, true);
    for (size_t ch = 0; ch < 2; ++ch)
        for (int i = latency; i < length; ++i)
            ASSERT_EQ (bypassed[ch][size_t (i)], input[0][size_t (i - latency)]) << ch << " " << i;

    // Bypass ends while the pulse's echo (at 12000 + latency + 4800) is still ahead.
    const auto after = rig.run (rig.silence (12000));
    // Counted from the start of the next run: 22000 + 4800 - 24000 = 2800, plus the latency.
    const int echoAt = 22000 + latency + 4800 - length;
    EXPECT_GT (peakIn (after[0], echoAt - 100, echoAt + 100), 0.4f);
    EXPECT_GT (peakIn (after[1], echoAt - 100, echoAt + 100), 0.4f);
}

TEST (Bypass, SwitchingFadesOver20msOnBothChannels)
{
    ProcessorRig rig (48000.0, 256);
    rig.set ("mix", 0.5f);
    rig.prepare();
    // With a constant input the output traces the crossfade itself.
    std::vector<float> dc (4800, 0.5f);
    const auto processed = rig.run ({ dc });
    const auto fading = rig.run ({ dc }, true);
    EXPECT_EQ (fading[0], fading[1]);
    // 960 samples from processed (0.707 x 0.5 dry) to the aligned dry (0.5).
    EXPECT_NEAR (fading[0][0], processed[0].back(), 0.002f);
    // Halfway through the fade the output is the mean of both ends, (0.354 + 0.5) / 2 = 0.427.
    EXPECT_NEAR (fading[0][479], 0.5f * (processed[0].back() + 0.5f), 0.005f);
    EXPECT_LT (std::abs (fading[0][958] - 0.5f), 0.001f);
    // From sample 960 on the fade is over and the output must be the input exactly, not merely
    // close to it.
    EXPECT_EQ (fading[0][960], 0.5f);
}

TEST (Layouts, MonoToStereoGivesIdenticalDryAndEchoesOnBothSides)
{
    ProcessorRig rig;
    rig.set ("time", 100.0f);
    rig.set ("wobble", 0.0f);
    rig.prepare();
    const auto out = rig.run ({ pulse (24000, 1000.0, 48) });
    EXPECT_EQ (out[0], out[1]); // no wobble: both sides identical
    const int echoAt = 1000 + rig.latency() + 4800;
    EXPECT_GT (peakIn (out[1], echoAt - 100, echoAt + 100), 0.1f);

    ProcessorRig mono (48000.0, 512, Set::mono(), Set::mono());
    mono.set ("time", 100.0f);
    mono.prepare();
    const auto monoOut = mono.run ({ pulse (24000, 1000.0, 48) });
    ASSERT_EQ (monoOut.size(), 1u);
    // Wobble keeps its default on this rig, so the window is wider than the one above and lets the
    // echo drift.
    EXPECT_GT (peakIn (monoOut[0], echoAt - 200, echoAt + 200), 0.1f);
}

TEST (Engine, ReportsTheDryOversamplersLatencyAtEveryPreparation)
{
    ProcessorRig rig (44100.0, 512);
    const int beforePreparation = rig.latency();
    rig.prepare();
    // The latency must already be right before the first preparation, since a host may ask for it
    // then.
    EXPECT_EQ (rig.latency(), beforePreparation);
    const int latency = rig.latency();
    EXPECT_GT (latency, 0);
    rig.sampleRate = 96000.0;
    rig.prepare();
    EXPECT_EQ (rig.latency(), latency); // a property of the filter design, not of the rate
}
} // namespace
