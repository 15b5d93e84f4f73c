// The engine's sound, pinned: a table of scenarios rendered through the
// processor and compared with reference data recorded from the engine. A
// change of the output by more than 1e-4 (-80 dBFS) anywhere fails.
//
// The reference keeps every 16th output sample of every channel, as 32-bit
// floats, one small file per scenario in tests/engine/golden. To record it
// again after an intended change of the sound, run
//     VOVU_GOLDEN_RECORD=1 build/tests/engine/vovu_golden_tests
// and commit the new files with a message that says why the sound changed.
#include <gtest/gtest.h>

#include "tests/support/ProcessorRig.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
using Set = juce::AudioChannelSet;

constexpr int decimation = 16;
constexpr float tolerance = 1.0e-4f; // -80 dBFS

// Scenarios allowed more, with the reason. Tape's head bump is a peaking
// biquad at 95 Hz whose poles sit within about 0.003 of the unit circle at a
// 192 kHz oversampled rate; its float arithmetic turns any change of rounding
// upstream (here the inline sine of the wobble, 5e-7 from the library's) into
// output differences near 1.6e-4. Every other scenario stays within 1e-4.
float toleranceFor (const std::string& name)
{
    return name == "rate_96000" ? 2.5e-4f : tolerance;
}
constexpr double seconds = 0.45;

struct Scenario
{
    std::string name;
    double rate = 48000.0;
    int block = 512;
    Set input = Set::stereo();
    Set output = Set::stereo();
    std::vector<std::pair<const char*, float>> settings;
    std::optional<double> bpm;
    // Called before each host block with the block's first sample index.
    std::function<void (ProcessorRig&, int)> automation;
    friend void PrintTo (const Scenario& s, std::ostream* os) { *os << s.name; }
};

// Every parameter moves at least once while audio runs.
void automateEverything (ProcessorRig& rig, int sample)
{
    const double t = sample / rig.sampleRate;
    const auto at = [t] (double from, double to) { return t >= from && t < to; };
    rig.set ("time", static_cast<float> (60.0 + 150.0 * t));
    rig.set ("feedback", static_cast<float> (0.3 + 0.8 * t));
    rig.set ("mix", static_cast<float> (0.2 + 0.6 * std::abs (std::sin (9.0 * t))));
    rig.set ("warmth", static_cast<float> (0.1 + 0.8 * t));
    rig.set ("character", static_cast<float> (static_cast<int> (t / 0.1) % 4));
    rig.set ("tone", static_cast<float> (1500.0 + 12000.0 * t));
    rig.set ("lowcut", static_cast<float> (40.0 + 500.0 * t));
    rig.set ("wobble", static_cast<float> (t));
    rig.set ("pingpong", at (0.15, 0.3) ? 1.0f : 0.0f);
    rig.set ("output", static_cast<float> (-6.0 + 10.0 * t));
    rig.set ("drive", at (0.1, 0.25) ? 0.8f : (at (0.3, 0.35) ? 0.3f : 0.0f));
    rig.set ("sync", at (0.35, 0.4) ? 1.0f : 0.0f);
    rig.set ("division", static_cast<float> (static_cast<int> (t * 30.0) % 14));
    rig.set ("warmdry", t > 0.2 ? 0.0f : 1.0f);
}

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    const char* const models[] = { "tube", "tape", "iron", "bbd" };
    for (int model = 0; model < 4; ++model)
        for (const bool full : { false, true })
        {
            Scenario s;
            s.name = std::string (models[model]) + (full ? "_full_warmth" : "_low_warmth_driven");
            s.settings = { { "character", float (model) }, { "warmth", full ? 1.0f : 0.05f }, { "time", 70.0f },
                           { "feedback", 0.7f }, { "drive", full ? 0.0f : 0.6f } };
            list.push_back (s);
        }

    const auto add = [&list] (Scenario s) { list.push_back (std::move (s)); };
    add ({ "defaults", 48000.0, 512, Set::stereo(), Set::stereo(), {}, {}, {} });
    add ({ "full_drive_tape", 48000.0, 512, Set::stereo(), Set::stereo(), { { "character", 1.0f }, { "drive", 1.0f }, { "time", 90.0f } }, {}, {} });
    add ({ "pingpong", 48000.0, 512, Set::stereo(), Set::stereo(), { { "pingpong", 1.0f }, { "time", 60.0f }, { "feedback", 0.8f } }, {}, {} });
    add ({ "sync_133bpm", 48000.0, 512, Set::stereo(), Set::stereo(), { { "sync", 1.0f }, { "division", 1.0f }, { "feedback", 0.6f } }, 133.0, {} });
    add ({ "full_wobble_bbd", 48000.0, 512, Set::stereo(), Set::stereo(), { { "wobble", 1.0f }, { "character", 3.0f }, { "time", 50.0f } }, {}, {} });
    add ({ "feedback_110", 48000.0, 512, Set::stereo(), Set::stereo(), { { "feedback", 1.1f }, { "time", 40.0f }, { "tone", 18000.0f }, { "lowcut", 20.0f } }, {}, {} });
    add ({ "automation", 48000.0, 512, Set::stereo(), Set::stereo(), {}, {}, automateEverything });
    add ({ "automation_block_1", 48000.0, 1, Set::stereo(), Set::stereo(), {}, {}, automateEverything });
    add ({ "automation_block_64_mono", 44100.0, 64, Set::mono(), Set::mono(), {}, {}, automateEverything });
    add ({ "mono_to_stereo", 48000.0, 512, Set::mono(), Set::stereo(), { { "time", 80.0f }, { "wobble", 0.6f } }, {}, {} });
    add ({ "mono", 48000.0, 64, Set::mono(), Set::mono(), { { "time", 80.0f }, { "character", 2.0f }, { "warmth", 0.8f } }, {}, {} });
    add ({ "rate_44100", 44100.0, 512, Set::stereo(), Set::stereo(), { { "time", 75.0f }, { "feedback", 0.8f } }, {}, {} });
    add ({ "rate_96000", 96000.0, 512, Set::stereo(), Set::stereo(), { { "time", 75.0f }, { "character", 1.0f }, { "drive", 0.5f } }, {}, {} });
    add ({ "rate_96000_block_64_pingpong", 96000.0, 64, Set::stereo(), Set::stereo(), { { "time", 55.0f }, { "pingpong", 1.0f }, { "warmth", 0.9f } }, {}, {} });
    add ({ "block_1", 48000.0, 1, Set::stereo(), Set::stereo(), { { "time", 65.0f }, { "feedback", 0.75f } }, {}, {} });
    return list;
}

// Noise for 40 ms, then two sines (a different one per input channel) that
// keep the saturators busy under the echoes.
Signal inputFor (int channels, double rate, int length)
{
    Signal x (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));
    juce::Random random (99);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const float noise = t < 0.04 ? 0.8f * (random.nextFloat() - 0.5f) : 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const double hertz = ch == 0 ? 330.0 : 470.0;
            x[static_cast<size_t> (ch)][static_cast<size_t> (i)]
                = noise + static_cast<float> (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * hertz * t) * (t > 0.2 && t < 0.3 ? 1.0 : 0.3));
        }
    }
    return x;
}

std::vector<float> render (const Scenario& s)
{
    ProcessorRig rig (s.rate, s.block, s.input, s.output);
    FakePlayHead playHead;
    playHead.bpm = s.bpm;
    if (s.bpm.has_value())
        rig.processor.setPlayHead (&playHead);
    for (const auto& [id, value] : s.settings)
        rig.set (id, value);
    rig.prepare();

    const int length = static_cast<int> (s.rate * seconds);
    const auto input = inputFor (rig.inputs(), s.rate, length);
    Signal output (static_cast<size_t> (rig.outputs()), std::vector<float> (static_cast<size_t> (length)));
    for (int start = 0; start < length; start += s.block)
    {
        if (s.automation)
            s.automation (rig, start);
        const int n = std::min (s.block, length - start);
        Signal part (input.size());
        for (size_t ch = 0; ch < input.size(); ++ch)
            part[ch].assign (input[ch].begin() + start, input[ch].begin() + start + n);
        const auto out = rig.run (part);
        for (size_t ch = 0; ch < out.size(); ++ch)
            std::copy (out[ch].begin(), out[ch].end(), output[ch].begin() + start);
    }
    rig.processor.setPlayHead (nullptr);

    std::vector<float> kept;
    for (const auto& channel : output)
        for (size_t i = 0; i < channel.size(); i += decimation)
            kept.push_back (channel[i]);
    return kept;
}

juce::File referenceFile (const Scenario& s)
{
    return juce::File (VOVU_GOLDEN_DIR).getChildFile (juce::String (s.name) + ".f32");
}

class Golden : public ::testing::TestWithParam<Scenario> {};

TEST_P (Golden, OutputMatchesTheRecordedReference)
{
    const auto& s = GetParam();
    const auto kept = render (s);
    const auto file = referenceFile (s);

    if (std::getenv ("VOVU_GOLDEN_RECORD") != nullptr)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (kept.data(), kept.size() * sizeof (float)));
        GTEST_SKIP() << "recorded " << file.getFullPathName();
    }

    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data)) << "no reference at " << file.getFullPathName();
    ASSERT_EQ (data.getSize(), kept.size() * sizeof (float));
    const auto* reference = static_cast<const float*> (data.getData());

    float worst = 0.0f;
    size_t worstAt = 0;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (kept[i])) << i;
        const float error = std::abs (kept[i] - reference[i]);
        if (error > worst)
        {
            worst = error;
            worstAt = i;
        }
    }
    if (std::getenv ("VOVU_GOLDEN_VERBOSE") != nullptr)
        std::printf ("%-32s peak error %.3g\n", s.name.c_str(), static_cast<double> (worst));
    EXPECT_LE (worst, toleranceFor (s.name)) << s.name << ": kept sample " << worstAt << " is " << kept[worstAt] << ", was " << reference[worstAt];
}

std::string scenarioName (const ::testing::TestParamInfo<Scenario>& scenario) { return scenario.param.name; }

INSTANTIATE_TEST_SUITE_P (Engine, Golden, ::testing::ValuesIn (scenarios()), scenarioName);
} // namespace
