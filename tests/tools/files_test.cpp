/*
 * Runs a tool's render command on short generated impulses and checks its exit code, its printed
 * text and the files it leaves. Two of the tests are driven by tables: a row struct feeds a
 * parameterised fixture, and the instantiation below it turns each row into a test of its own. The
 * third puts all its settings into a single run. In each test the inputs are written first, then
 * the command runs on bare file names, so run() has to work in the same folder that file() points
 * into.
 */
#include "ToolRig.h"

namespace
{
constexpr double rate = 44100.0;

struct FormatCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits, as GoogleTest requires.
    const char* name;
    const char* inName;
    int channels, inBits;
    const char* outName;
    // Added after the fixed arguments, and empty unless the row tests a switch such as --float.
    juce::StringArray options;
    const char* outFormat;
    int outBits;
    // Checked apart from outBits because 32 bits alone does not tell float samples from integer
    // ones.
    bool outFloat;
};

class RenderFormats : public ToolTest, public ::testing::WithParamInterface<FormatCase> {};

// Each readable input comes out as documented: the container of OUT's
// extension, the input's bit depth (or the nearest the container holds),
// always stereo, at the input's rate, with the dry sound in place.
TEST_P (RenderFormats, OutputKeepsTheDocumentedFormat)
{
    const auto& c = GetParam();
    // The impulse sits away from the start, so a render that shifts or trims the sound moves the
    // peak off frame 500.
    constexpr int at = 500;
    // 0.3 s at 44100 Hz gives 13230 frames.
    const int length = static_cast<int> (0.3 * rate);
    ASSERT_TRUE (write (file (c.inName), impulse (c.channels, length, at, 0.5f), rate, c.inBits));

    // With --tail 0 the output must be exactly as long as the input, and a 50% mix keeps the dry
    // impulse that the peak check looks for.
    auto args = juce::StringArray { "render", c.inName, c.outName, "--tail", "0", "--set", "mix=50%" };
    args.addArray (c.options);
    const auto result = run (args);
    // Stops here on failure, with the tool's output as the message, since there would be no render
    // to read back.
    ASSERT_EQ (result.exitCode, 0) << result.output;

    AudioFile out;
    ASSERT_TRUE (read (file (c.outName), out));
    EXPECT_EQ (out.formatName, c.outFormat);
    EXPECT_EQ (out.bitsPerSample, c.outBits);
    EXPECT_EQ (out.isFloat, c.outFloat);
    EXPECT_EQ (out.sampleRate, rate);
    EXPECT_EQ (out.audio.getNumChannels(), 2);
    EXPECT_EQ (out.audio.getNumSamples(), length);
    // Both channels are checked even for a mono input, so a render that fills only the left one
    // fails.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (peakIndex (out.audio, ch, 0, length), at);
}

// Depth normally follows the input, with two exceptions: a 32-bit float input becomes 24-bit in
// FLAC, and --float turns a 16-bit input into 32-bit float WAV.
INSTANTIATE_TEST_SUITE_P (Formats, RenderFormats, ::testing::Values (
    FormatCase { "Wav16Mono", "in.wav", 1, 16, "out.wav", {}, "WAV file", 16, false },
    FormatCase { "Wav24Stereo", "in.wav", 2, 24, "out.wav", {}, "WAV file", 24, false },
    FormatCase { "Wav32FloatStereo", "in.wav", 2, 32, "out.wav", {}, "WAV file", 32, true },
    FormatCase { "Aiff16Mono", "in.aiff", 1, 16, "out.aiff", {}, "AIFF file", 16, false },
    FormatCase { "Aiff24Stereo", "in.aif", 2, 24, "out.aif", {}, "AIFF file", 24, false },
    FormatCase { "Flac16Mono", "in.flac", 1, 16, "out.flac", {}, "FLAC file", 16, false },
    FormatCase { "Flac24Stereo", "in.flac", 2, 24, "out.flac", {}, "FLAC file", 24, false },
    FormatCase { "FloatWavToFlacIs24", "in.wav", 2, 32, "out.flac", {}, "FLAC file", 24, false },
    FormatCase { "FlacToWav", "in.flac", 1, 16, "out.wav", {}, "WAV file", 16, false },
    FormatCase { "FloatOption", "in.wav", 1, 16, "out.wav", { "--float" }, "WAV file", 32, true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// Every setting text goes through the parameter's own parsing and is shown
// back as the parameter shows it.
TEST_F (ToolTest, SettingsAreReadInEachParametersOwnFormat)
{
    ASSERT_TRUE (write (file ("in.wav"), impulse (1, 4410, 10, 0.5f), rate, 16));
    // Pairs of the text given and the text expected back. Some differ in value: lowcut=2k is held
    // to 1.0 kHz, and warmth=0.7 is taken as 0.7 percent and shown as 1%, not 70%.
    const std::pair<const char*, const char*> cases[] = {
        { "time=500", "time = 500 ms" },           { "tone=6.5k", "tone = 6.5 kHz" },
        { "character=Tape", "character = Tape" },  { "sync=on", "sync = On" },
        { "division=1/4T", "division = 1/4T" },    { "feedback=110", "feedback = 110%" },
        { "mix=40%", "mix = 40%" },                { "warmth=0.7", "warmth = 1%" },
        { "lowcut=2k", "lowcut = 1.0 kHz" },       { "wobble=25%", "wobble = 25%" },
        { "pingpong=ON", "pingpong = On" },        { "output=-6", "output = -6.0 dB" },
        { "drive=50", "drive = 50%" }  ,            { "character=bbd", "character = BBD" },
        { "time=1.5 s", "time = 1.50 s" },         { "tone=800 Hz", "tone = 800 Hz" } };

    juce::StringArray args { "render", "in.wav", "out.wav", "--tail", "0" };
    // All 16 pairs go into one command. time, tone and character occur twice with different
    // values, so the tool has to report each --set as it was given, not just the final state.
    for (const auto& c : cases)
        args.addArray (juce::StringArray { "--set", c.first });
    const auto result = run (args);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    for (const auto& c : cases)
        EXPECT_TRUE (result.output.contains (c.second)) << c.first << " -> " << result.output;
}

struct ErrorCase
{
    const char* name;
    juce::StringArray args;   // run in a folder holding in.wav, surround.wav (6 channels), notes.wav (text) and out.wav (old content)
    // 2 goes with arguments that cannot be accepted as written, 1 mostly with files, folders or
    // bundles that fail. The same mistake can differ by position: a folder as input gives 1, as
    // output 2.
    int exitCode;
    // Matched as a part of the output, so a row needs only the telling words.
    const char* message;
    // Handed to run(); false just for the two rows that pass their own --bundle.
    bool withBundle;
};

class RenderErrors : public ToolTest, public ::testing::WithParamInterface<ErrorCase> {};

// Each failure says what was wrong, exits non-zero, and leaves the folder as
// it was: no new file, no temporary file, an existing OUT untouched.
TEST_P (RenderErrors, FailClearlyAndWriteNothing)
{
    const auto& c = GetParam();
    ASSERT_TRUE (write (file ("in.wav"), impulse (1, 4410, 10, 0.5f), rate, 16));
    ASSERT_TRUE (write (file ("surround.wav"), impulse (6, 4410, 10, 0.5f), rate, 16));
    ASSERT_TRUE (file ("notes.wav").replaceWithText ("these are not audio samples"));
    ASSERT_TRUE (file ("out.wav").replaceWithText ("the previous render"));
    // Serves two purposes: a folder given where an audio file belongs, and a bundle laid out like
    // a Linux VST3 whose library is plain text and cannot load.
    ASSERT_TRUE (file ("broken.vst3/Contents/x86_64-linux").createDirectory().wasOk());
    ASSERT_TRUE (file ("broken.vst3/Contents/x86_64-linux/broken.so").replaceWithText ("not a library"));
    // Taken after all the set-up files exist and before the run, so any difference later comes
    // from the tool.
    const auto before = listing();

    const auto result = run (c.args, c.withBundle);
    EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
    EXPECT_TRUE (result.output.contains (c.message)) << result.output;
    EXPECT_EQ (listing().joinIntoString (" "), before.joinIntoString (" "));
    // The listing check is backed by the content, which shows an overwrite that keeps the same
    // file name.
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "the previous render");
}

// The UnknownParameter row spells out all 14 identifiers in order, so renaming, removing or
// reordering a parameter, or inserting one between them, means updating that text too.
INSTANTIATE_TEST_SUITE_P (Errors, RenderErrors, ::testing::Values (
    ErrorCase { "MissingInput", { "render", "missing.wav", "out.wav" }, 1, "input not found", true },
    ErrorCase { "InputIsAFolder", { "render", "broken.vst3", "out.wav" }, 1, "is a folder", true },
    ErrorCase { "NotAudio", { "render", "notes.wav", "out.wav" }, 1, "unsupported format", true },
    ErrorCase { "SixChannels", { "render", "surround.wav", "out.wav" }, 1, "has 6 channels; the plug-in takes mono or stereo", true },
    ErrorCase { "UnsupportedOutput", { "render", "in.wav", "out.mp3" }, 2, "unsupported output format", true },
    ErrorCase { "FloatOnlyInWav", { "render", "in.wav", "out.flac", "--float" }, 2, "32-bit float WAV", true },
    ErrorCase { "UnknownParameter", { "render", "in.wav", "out.wav", "--set", "speed=2" }, 2,
                "valid identifiers: time, sync, division, feedback, mix, warmth, character, tone, lowcut, wobble, pingpong, output, drive, warmdry", true },
    ErrorCase { "ChoiceText", { "render", "in.wav", "out.wav", "--set", "character=Banjo" }, 2, "it takes one of: Tube, Tape, Iron, BBD", true },
    ErrorCase { "DivisionText", { "render", "in.wav", "out.wav", "--set", "division=1/5" }, 2, "cannot read \"1/5\"", true },
    ErrorCase { "SwitchText", { "render", "in.wav", "out.wav", "--set", "sync=maybe" }, 2, "it takes one of: Off, On", true },
    ErrorCase { "NumberText", { "render", "in.wav", "out.wav", "--set", "time=fast" }, 2, "cannot read \"fast\"", true },
    ErrorCase { "NumberWithJunk", { "render", "in.wav", "out.wav", "--set", "tone=6.5k?" }, 2, "cannot read", true },
    ErrorCase { "SettingWithoutText", { "render", "in.wav", "out.wav", "--set", "time" }, 2, "--set takes id=text", true },
    ErrorCase { "OutputFolderMissing", { "render", "in.wav", "nowhere/out.wav" }, 1, "does not exist", true },
    ErrorCase { "OutputIsAFolder", { "render", "in.wav", "broken.vst3" }, 2, "is a folder", true },
    ErrorCase { "PlotFolderMissing", { "render", "in.wav", "out.wav", "--plot", "nowhere/plot.png" }, 1, "does not exist", true },
    ErrorCase { "MissingBundle", { "render", "in.wav", "out.wav", "--bundle", "none.vst3" }, 1, "cannot load the plug-in", false },
    ErrorCase { "BrokenBundle", { "render", "in.wav", "out.wav", "--bundle", "broken.vst3" }, 1, "cannot load the plug-in", false },
    ErrorCase { "BadBlock", { "render", "in.wav", "out.wav", "--block", "0" }, 2, "--block takes", true },
    ErrorCase { "BadTail", { "render", "in.wav", "out.wav", "--tail", "soon" }, 2, "--tail takes", true },
    ErrorCase { "UnknownOption", { "render", "in.wav", "out.wav", "--loud" }, 2, "unknown option --loud", true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
