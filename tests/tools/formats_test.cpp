/*
 * Renders one generated noise file through the vovu command once per plug-in format and compares
 * the decoded results sample by sample. Each entry of the case table becomes its own test, which
 * writes the input, fills a private home folder with presets, runs the tool three times and keeps
 * the outputs in format order. The first output, from the VST3 bundle, is the reference for the
 * other two. The code is compiled only when the build defines both the LV2 bundle and the preset
 * folder.
 */
#include "ToolRig.h"

#include "plugin/FactoryPresets.h"

// vovu render gives the same samples in every format: each case is rendered
// with --format vst3, lv2 and clap, and the three files must agree within
// 1e-6. HOME is the test's folder (with the bank's preset files installed
// there), so the built LV2 is the one loaded and --preset NAME finds the
// built bank.
#if defined(VOVU_BUILT_LV2_BUNDLE) && defined(VOVU_PRESET_DIR)
namespace
{
struct FormatCase
{
    const char* name;
    int channels;
    // Each flag and its value are separate entries, because they are appended one by one as
    // command arguments.
    std::vector<const char*> options;
};

// At 60 BPM a quarter note lasts 1 s, longer than the 0.75 s of input (36000 samples at 48 kHz).
const FormatCase formatCases[] = {
    { "TempoSyncAt60Bpm", 2, { "--set", "sync=on", "--set", "division=1/4", "--bpm", "60" } },
    { "PresetByName", 2, { "--preset", "Quarter Note Tube", "--bpm", "90" } },
    { "MonoInput", 1, { "--set", "time=210 ms", "--set", "pingpong=on" } },
    { "Bypass", 2, { "--bypass", "--set", "mix=80%" } },
    { "MonoBypass", 1, { "--bypass" } },
};

class FormatsRender : public ToolTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P (FormatsRender, SameSamplesInEveryFormat)
{
    constexpr double rate = 48000.0;
    const auto& c = GetParam();
    ASSERT_TRUE (write (file ("in.wav"), bursts (c.channels, 36000, rate), rate, 32));

    const auto home = file ("home");
    const auto bank = home.getChildFile (".vst3/presets/Corvain Audio/Osprane Vovu");
    ASSERT_TRUE (bank.createDirectory().wasOk());
    for (const auto& preset : factoryPresets)
    {
        const auto name = juce::String (preset.name) + ".vstpreset";
        ASSERT_TRUE (juce::File (VOVU_PRESET_DIR).getChildFile (name).copyFileTo (bank.getChildFile (name)));
    }
    // Exported so that vovu, started later in the same shell, inherits it; the quotes keep a path
    // with spaces whole.
    const auto inHome = "HOME='" + home.getFullPathName() + "'; export HOME; ";

    struct Format
    {
        const char* name;
        juce::String bundle;
    };
    const Format formats[] = { { "vst3", builtBundle().getFullPathName() }, { "lv2", VOVU_BUILT_LV2_BUNDLE }, { "clap", VOVU_BUILT_CLAP } };

    std::vector<AudioFile> outputs;
    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.name);
        const auto out = juce::String (f.name) + ".wav";
        juce::StringArray args { "render", "in.wav", out, "--float", "--tail", "1.5", "--format", f.name, "--bundle", f.bundle };
        for (const auto* o : c.options)
            args.add (o);
        // False because the bundle is already among the arguments, a different one for each
        // format.
        const auto result = run (args, false, inHome);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        AudioFile audio;
        ASSERT_TRUE (read (file (out), audio));
        outputs.push_back (audio);
    }

    const auto& reference = outputs.front().audio;
    // Three silent files would agree perfectly, so the reference must contain sound.
    ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.01f);
    for (size_t k = 1; k < outputs.size(); ++k)
    {
        // outputs[k] belongs to formats[k]: a failed render ends the test before this loop.
        SCOPED_TRACE (formats[k].name);
        const auto& other = outputs[k].audio;
        ASSERT_EQ (other.getNumChannels(), reference.getNumChannels());
        ASSERT_EQ (other.getNumSamples(), reference.getNumSamples());
        float largest = 0.0f;
        for (int ch = 0; ch < reference.getNumChannels(); ++ch)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (reference.getSample (ch, i) - other.getSample (ch, i)));
        EXPECT_LE (largest, 1.0e-6f);
    }
}

// The case name becomes part of the test's name, so it must be unique and contain only letters and
// digits.
INSTANTIATE_TEST_SUITE_P (Formats, FormatsRender, ::testing::ValuesIn (formatCases),
                          [] (const ::testing::TestParamInfo<FormatCase>& formatCase) { return std::string (formatCase.param.name); });
} // namespace
#endif
