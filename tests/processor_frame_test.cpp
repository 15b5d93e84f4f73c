/*
 * Exercises the processor as a host would: it asks about bus layouts and fixed properties, opens
 * the editor and runs audio blocks. Each case builds its own processor, so parameters and echoes
 * do not leak between cases; the wrapper type is a static that outlives them, and the test that
 * changes it puts it back. The audio tests choose the layout first, then call prepareToPlay, then
 * processBlock. Processing is in place: one buffer brings the input in and carries the output
 * away.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
using Set = juce::AudioChannelSet;

// One layout question with its expected answer. GoogleTest finds PrintTo by argument-dependent
// lookup and prints the row's text instead of its raw bytes.
struct LayoutRow
{
    const char* what;
    Set input, output;
    bool accepted;
    friend void PrintTo (const LayoutRow& r, std::ostream* os) { *os << r.what; }
};

class BusLayoutRule : public ::testing::TestWithParam<LayoutRow> {};

TEST_P (BusLayoutRule, AcceptsExactlyMonoStereoAndMonoToStereo)
{
    const auto& row = GetParam();
    OspraneVovuProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (row.input);
    layout.outputBuses.add (row.output);
    // This only asks about the layout; the processor keeps the one it was built with.
    EXPECT_EQ (processor.checkBusesLayoutSupported (layout), row.accepted) << row.what;
}

// The rule compares channel sets, not just channel counts: the last row has two channels on each
// side and is still refused, because a discrete pair is not stereo.
INSTANTIATE_TEST_SUITE_P (Processor, BusLayoutRule, ::testing::Values (
    LayoutRow { "mono to mono", Set::mono(), Set::mono(), true },
    LayoutRow { "mono to stereo", Set::mono(), Set::stereo(), true },
    LayoutRow { "stereo to stereo", Set::stereo(), Set::stereo(), true },
    LayoutRow { "stereo to mono", Set::stereo(), Set::mono(), false },
    LayoutRow { "disabled input, stereo out", Set::disabled(), Set::stereo(), false },
    LayoutRow { "disabled input, mono out", Set::disabled(), Set::mono(), false },
    LayoutRow { "mono in, disabled output", Set::mono(), Set::disabled(), false },
    LayoutRow { "both disabled", Set::disabled(), Set::disabled(), false },
    LayoutRow { "LCR to LCR", Set::createLCR(), Set::createLCR(), false },
    LayoutRow { "mono to LCR", Set::mono(), Set::createLCR(), false },
    LayoutRow { "stereo to quad", Set::stereo(), Set::quadraphonic(), false },
    LayoutRow { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
    LayoutRow { "5.1 to stereo", Set::create5point1(), Set::stereo(), false },
    LayoutRow { "discrete 2 to stereo", Set::discreteChannels (2), Set::stereo(), false }));

TEST (Processor, AnswersTheHostsFixedQuestions)
{
    OspraneVovuProcessor processor;
    EXPECT_EQ (processor.getName(), "Osprane Vovu");
    // No wrapper has announced itself in this test, so the processor starts with one input, as in
    // the Undefined row of the next test.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTailLengthSeconds(), 8.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));
    // No block has been processed yet, so this and the delay below are the values a meter or
    // display reads before audio starts.
    EXPECT_EQ (processor.vovuLevel.load(), 0.0f);
    EXPECT_EQ (processor.currentDelayMs.load(), 375.0f);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "OspraneVovu");
}

// Each plug-in wrapper announces itself before it creates the processor.
TEST (Processor, StartsWithTheInputLayoutItsFormatsHostsExpect)
{
    using W = juce::AudioProcessor::WrapperType;
    struct Row { W wrapper; int inputs; };
    const Row rows[] = { { juce::AudioProcessor::wrapperType_VST3, 1 },
                         { juce::AudioProcessor::wrapperType_Undefined, 1 },
                         { juce::AudioProcessor::wrapperType_LV2, 2 },
                         { juce::AudioProcessor::wrapperType_Standalone, 2 } };

    // The wrapper type is static and would otherwise carry over into later tests in the same
    // process.
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;

    for (const auto& row : rows)
    {
        // This must be set before the constructor runs, because the processor picks its initial
        // input layout while it is being built.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = row.wrapper;
        OspraneVovuProcessor processor;
        EXPECT_EQ (processor.getTotalNumInputChannels(), row.inputs) << "wrapper " << int (row.wrapper);
        EXPECT_EQ (processor.getTotalNumOutputChannels(), 2) << "wrapper " << int (row.wrapper);
        EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    }

    // The checks in the loop are EXPECTs, which do not return early, so a failed row still reaches
    // this line.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
}

TEST (Processor, HasOneUnnamedProgramThatNothingChanges)
{
    OspraneVovuProcessor processor;
    // A marker value: if one of the program calls below loaded other settings, the last check
    // would no longer find 0.8.
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.8f);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    // Index 5 here and index 3 below lie outside the single program, and must be answered or
    // ignored without any effect.
    EXPECT_EQ (processor.getProgramName (5), juce::String());

    processor.setCurrentProgram (0);
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("mix")->load(), 0.8f, 1.0e-6f);
}

TEST (Processor, EditorOpensAtItsFixedSize)
{
    OspraneVovuProcessor processor;
    // The caller owns the editor. It is declared after the processor, so it is destroyed first,
    // while the processor it refers to still exists.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 860);
    EXPECT_EQ (editor->getHeight(), 530);
}

// Every accepted layout and every block size leaves defined audio in every
// output channel, even when the host hands over a buffer full of garbage.
TEST (Processor, WritesEveryOutputChannelForEveryLayoutAndBlockSize)
{
    struct Layout { Set in, out; };
    const Layout layouts[] = { { Set::mono(), Set::mono() }, { Set::mono(), Set::stereo() }, { Set::stereo(), Set::stereo() } };

    for (const auto& l : layouts)
    {
        OspraneVovuProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (l.in);
        layout.outputBuses.add (l.out);
        // A refused layout ends the test here, since the buffers below are sized for the requested
        // one.
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (48000.0, 256);

        const int numIn = l.in.size();
        const int numOut = l.out.size();
        juce::MidiBuffer midi;

        // One processor takes all the sizes in turn, so its state carries from block to block. The
        // list includes an empty block, and 1000 samples is more than the 256 announced to
        // prepareToPlay.
        for (int blockSize : { 0, 1, 7, 256, 1000 })
        {
            // The output count is enough for both directions, because no layout here has more
            // inputs than outputs. For mono to stereo, channel 0 holds the sine and channel 1
            // starts as NaN, so a channel left unwritten fails the check below.
            juce::AudioBuffer<float> buffer (numOut, blockSize);
            for (int ch = 0; ch < numOut; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, ch < numIn ? 0.25f * std::sin (0.01f * static_cast<float> (i)) : std::nanf (""));

            processor.processBlock (buffer, midi);

            // The bound of 2 also catches finite garbage: the input never exceeds 0.25.
            for (int ch = 0; ch < numOut; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) < 2.0f)
                        << "channel " << ch << " sample " << i << " block " << blockSize << " layout " << l.in.getDescription() << " -> " << l.out.getDescription();
        }
    }
}

// A burst of NaN and infinity at the input must not poison the echoes (or the
// driven dry path) for ever: shortly after the bad input stops, the output is
// finite again and the echoes of the new input are heard.
struct BurstRow
{
    const char* what;
    Set input;
    float drive;
    // A choice passed as a number; by the row names, 0 is Tube, 1 Tape, 2 Iron and 3 BBD.
    float character;
    float feedback;
    friend void PrintTo (const BurstRow& r, std::ostream* os) { *os << r.what; }
};

class InputBurst : public ::testing::TestWithParam<BurstRow> {};

TEST_P (InputBurst, OutputIsFiniteAgainShortlyAfterTheBadInputStops)
{
    const auto& row = GetParam();
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    OspraneVovuProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (row.input);
    layout.outputBuses.add (Set::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    // Takes values in the parameter's own units and converts them, since the host call accepts
    // only the normalised 0 to 1 form.
    const auto set = [&] (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("time", 100.0f);
    set ("drive", row.drive);
    set ("character", row.character);
    set ("feedback", row.feedback);
    set ("warmth", 0.6f);
    set ("mix", 0.5f);
    processor.prepareToPlay (rate, block);

    // Neither end falls on a block boundary. Block 93 starts at 23808, so the burst begins 192
    // samples into it and ends inside block 94, which covers 24064 to 24319. Both blocks mix good
    // and bad input.
    const int burstStart = 24000, burstEnd = 24000 + 300; // 300 samples of NaN, +inf, -inf and huge values
    const int length = 48000 * 2;
    // Output must be finite again from 24300 + 256 = 24556 plus the latency. The latency is read
    // after prepareToPlay, and the extra block is the time allowed for recovery.
    const int recovered = burstEnd + processor.getLatencySamples() + block;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    float laterPeak = 0.0f;
    // 96000 samples are exactly 375 blocks of 256, so no partial block is needed.
    for (int start = 0; start < length; start += block)
    {
        // Both channels are filled even for a mono input, where channel 1 is output only and its
        // contents are to be overwritten.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const int t = start + i;
                float x = 0.3f * std::sin (0.031f * float (t));
                if (t >= burstStart && t < burstEnd)
                {
                    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() };
                    // Each bad value lasts 7 samples and the four repeat every 28. At t = 24000,
                    // 24000 / 7 = 3428 and 3428 % 4 = 0, so the burst opens with NaN; infinity
                    // follows at t = 24003.
                    x = bad[(t / 7) % 4];
                }
                buffer.setSample (ch, i, x);
            }
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const int t = start + i;
                const float y = buffer.getSample (ch, i);
                // Samples from the start of the burst up to the recovery point are exempt;
                // everything before and after must be finite.
                if (t < burstStart || t >= recovered)
                {
                    ASSERT_TRUE (std::isfinite (y)) << "channel " << ch << " sample " << t;
                }
                // The peak is taken over the last 4800 samples, a tenth of a second, long after
                // the burst.
                if (t >= length - 4800)
                    laterPeak = std::max (laterPeak, std::abs (y));
            }
        // The level gets no such exemption: it must be finite after every block, including those
        // that contain the burst.
        ASSERT_TRUE (std::isfinite (processor.vovuLevel.load()));
    }
    // Silence would pass the finite checks, so the output must also be audible at the end.
    EXPECT_GT (laterPeak, 0.1f);
    EXPECT_GT (processor.vovuLevel.load(), 0.05f); // the echoes came back
}

INSTANTIATE_TEST_SUITE_P (Processor, InputBurst, ::testing::Values (
    BurstRow { "mono input, Tube, no drive", Set::mono(), 0.0f, 0.0f, 0.9f },
    BurstRow { "stereo input, Tape, driven dry", Set::stereo(), 0.7f, 1.0f, 1.1f },
    BurstRow { "stereo input, Iron, driven dry", Set::stereo(), 1.0f, 2.0f, 0.5f },
    BurstRow { "mono input, BBD, driven dry", Set::mono(), 0.4f, 3.0f, 1.1f }));
} // namespace
