// The ways `vovu render` once lost or hid something, each as a user meets it:
// the command, what it must say, and what must be left on disk.

#include "ToolRig.h"

#include <cmath>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;

class Faults;

struct FaultCase
{
    const char* name;
    std::function<void (Faults&)> setup;   // makes the files the command works on
    juce::StringArray args;
    int exitCode;
    juce::StringArray said;                // each must appear in the output
    juce::StringArray notSaid;             // none may appear
    juce::StringArray unchanged;           // files whose bytes must stay as they were
    juce::StringArray written;             // files that must be readable audio afterwards
    juce::String shellPrefix {};
    std::function<void (Faults&)> check {}; // anything further
    bool withBundle = true;
};

class Faults : public ToolTest, public ::testing::WithParamInterface<FaultCase>
{
public:
    using ToolTest::file;
    using ToolTest::write;
    using ToolTest::read;

    void writeTone (const juce::String& name, int channels, double seconds, float amplitude, int bits)
    {
        juce::AudioBuffer<float> audio (channels, static_cast<int> (seconds * rate));
        juce::Random random (7);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
        ASSERT_TRUE (write (file (name), audio, rate, bits));
    }

    // The first `bytes` bytes of one file as another: a copy cut short.
    void cut (const juce::String& from, const juce::String& to, juce::int64 bytes)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file (from).loadFileAsData (data));
        ASSERT_LT (bytes, static_cast<juce::int64> (data.getSize()));
        ASSERT_TRUE (file (to).replaceWithData (data.getData(), static_cast<size_t> (bytes)));
    }

    void writePrevious (const juce::String& name) { ASSERT_TRUE (file (name).replaceWithText ("the previous " + name)); }

    juce::String digest (const juce::String& name) const
    {
        juce::MemoryBlock data;
        return file (name).loadFileAsData (data) ? data.toBase64Encoding() : juce::String ("(missing)");
    }

    static unsigned modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777u) : 0u;
    }
};

TEST_P (Faults, AreGone)
{
    const auto& c = GetParam();
    ASSERT_TRUE (write (file ("in.wav"), impulse (1, 4800, 10, 0.5f), rate, 16));
    c.setup (*this);
    if (HasFatalFailure())
        return;

    std::map<juce::String, juce::String> before;
    for (const auto& name : c.unchanged)
        before[name] = digest (name);

    const auto result = run (c.args, c.withBundle, c.shellPrefix);
    EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
    for (const auto& text : c.said)
        EXPECT_TRUE (result.output.contains (text)) << "missing \"" << text << "\" in:\n" << result.output;
    for (const auto& text : c.notSaid)
        EXPECT_FALSE (result.output.contains (text)) << "unexpected \"" << text << "\" in:\n" << result.output;
    for (const auto& name : c.unchanged)
        EXPECT_TRUE (digest (name) == before[name]) << name << " changed";
    for (const auto& name : c.written)
    {
        AudioFile out;
        EXPECT_TRUE (read (file (name), out)) << name;
    }
    for (const auto& name : listing())
        EXPECT_FALSE (name.startsWith (".vovu-")) << "temporary file left: " << name;
    if (c.check)
        c.check (*this);
}

const auto nothing = [] (Faults&) {};

INSTANTIATE_TEST_SUITE_P (Render, Faults, ::testing::Values (
    // 1. Without IN, an existing file is not replaced by the phrase.
    FaultCase { "ExistingOutWithoutInIsKept", [] (Faults& rig) { rig.writeTone ("guitar.wav", 1, 0.5, 0.3f, 16); },
                { "render", "guitar.wav" }, 2, { "exists", "--phrase", "nothing was written" }, {}, { "guitar.wav" }, {} },
    FaultCase { "PhraseFlagReplacesAndSaysSo", [] (Faults& rig) { rig.writeTone ("guitar.wav", 1, 0.5, 0.3f, 16); },
                { "render", "--phrase", "guitar.wav" }, 0, { "built-in phrase" }, {}, {}, { "guitar.wav" } },
    FaultCase { "ForceReplacesAndSaysSo", [] (Faults& rig) { rig.writeTone ("guitar.wav", 1, 0.5, 0.3f, 16); },
                { "render", "guitar.wav", "--force" }, 0, { "built-in phrase" }, {}, {}, { "guitar.wav" } },
    FaultCase { "PhraseIntoANewFileSaysSo", nothing, { "render", "new.wav" }, 0, { "built-in phrase" }, {}, {}, { "new.wav" } },
    FaultCase { "InputIsNeverItsOwnOutput", nothing, { "render", "in.wav", "in.wav" }, 2, { "the input itself" }, {}, { "in.wav" }, {} },

    // 2. Broken input is an error and nothing is written.
    FaultCase { "WavCutInItsData", [] (Faults& rig) { rig.writeTone ("full.wav", 2, 2.0, 0.3f, 16); rig.cut ("full.wav", "cut.wav", 200000); rig.writePrevious ("out.wav"); },
                { "render", "cut.wav", "out.wav" }, 1, { "cut.wav is cut short", "but the audio stops at sample" }, {}, { "out.wav" }, {} },
    FaultCase { "AiffCutInItsData", [] (Faults& rig) { rig.writeTone ("full.aiff", 1, 2.0, 0.3f, 24); rig.cut ("full.aiff", "cut.aiff", 100000); },
                { "render", "cut.aiff", "out.wav" }, 1, { "cut short" }, {}, {}, {},
                {}, [] (Faults& rig) { EXPECT_FALSE (rig.file ("out.wav").exists()); } },
    FaultCase { "HeaderClaimingGigabytes", [] (Faults& rig)
                {
                    juce::MemoryOutputStream s;
                    s.write ("RIFF", 4); s.writeInt (0x7ffffff0); s.write ("WAVEfmt ", 8); s.writeInt (16);
                    s.writeShort (1); s.writeShort (2); s.writeInt (44100); s.writeInt (44100 * 4); s.writeShort (4); s.writeShort (16);
                    s.write ("data", 4); s.writeInt (static_cast<int> (0xfffffff0u));
                    while (s.getDataSize() < 680) s.writeByte (0);
                    ASSERT_TRUE (rig.file ("huge.wav").replaceWithData (s.getData(), s.getDataSize()));
                },
                { "render", "huge.wav", "out.wav" }, 1, { "cut short or damaged", "680 bytes" }, { "longer than 15 minutes" }, {}, {} },
    FaultCase { "FlacWithDamagedFrames", [] (Faults& rig)
                {
                    rig.writeTone ("full.flac", 2, 3.0, 0.3f, 16);
                    juce::MemoryBlock data;
                    ASSERT_TRUE (rig.file ("full.flac").loadFileAsData (data));
                    for (size_t i = data.getSize() / 2; i < data.getSize() / 2 + 200; ++i)
                        data[i] = static_cast<char> (data[i] ^ 0x5a);
                    ASSERT_TRUE (rig.file ("damaged.flac").replaceWithData (data.getData(), data.getSize()));
                },
                { "render", "damaged.flac", "out.flac" }, 1, { "damaged.flac", "damaged" }, {}, {}, {},
                {}, [] (Faults& rig) { EXPECT_FALSE (rig.file ("out.flac").exists()); } },
    FaultCase { "FlacCutShort", [] (Faults& rig)
                {
                    rig.writeTone ("full.flac", 2, 3.0, 0.3f, 16);
                    rig.cut ("full.flac", "cut.flac", rig.file ("full.flac").getSize() / 2);
                },
                { "render", "cut.flac", "out.flac" }, 1, { "cut.flac" }, {}, {}, {},
                {}, [] (Faults& rig) { EXPECT_FALSE (rig.file ("out.flac").exists()); } },

    // 3. Clipping and input above full scale are reported.
    FaultCase { "ClippingInAnIntegerOut", [] (Faults& rig) { rig.writeTone ("loud.wav", 2, 1.0, 0.9f, 24); },
                { "render", "loud.wav", "out.wav", "--set", "output=+12", "--tail", "0" }, 0,
                { "samples clipped at full scale in out.wav (24-bit)", "the peak before clipping was +", "before clipping" }, {}, {}, { "out.wav" } },
    FaultCase { "NoClippingWordInFloatOut", [] (Faults& rig) { rig.writeTone ("loud.wav", 2, 1.0, 0.9f, 24); },
                { "render", "loud.wav", "out.wav", "--set", "output=+12", "--tail", "0", "--float" }, 0,
                {}, { "clipped" }, {}, { "out.wav" } },
    FaultCase { "FloatInputFarAboveFullScale", [] (Faults& rig)
                {
                    auto audio = impulse (1, 4800, 100, 0.5f);
                    audio.setSample (0, 200, 1.0e30f);
                    ASSERT_TRUE (rig.write (rig.file ("wild.wav"), audio, rate, 32));
                },
                { "render", "wild.wav", "out.wav", "--tail", "0" }, 0, { "warning: the input peaks at +", "above full scale" }, {}, {}, { "out.wav" } },

    // 5. A plot that cannot be written (the disk fills up) leaves every old file as it was.
    FaultCase { "PlotFailureKeepsOldFiles", [] (Faults& rig) { rig.writeTone ("short.wav", 1, 0.1, 0.3f, 16); rig.writePrevious ("out.wav"); rig.writePrevious ("plot.png"); },
                { "render", "short.wav", "out.wav", "--plot", "plot.png", "--plot-size", "4000x4000", "--tail", "0" }, 1,
                { "plot.png" }, {}, { "out.wav", "plot.png" }, {}, "trap '' XFSZ; ulimit -f 300; " },

    // 7. The automatic tail says how it ended.
    FaultCase { "TailCutWhileStillLoud", [] (Faults& rig) { ASSERT_TRUE (rig.write (rig.file ("click.wav"), impulse (1, 4800, 100, 0.8f), rate, 24)); },
                { "render", "click.wav", "out.wav", "--set", "feedback=90%" }, 0,
                { "cut at the 8.0 s cap", "warning: the tail was cut at 8.0 s", "--tail SECONDS" }, {}, {}, { "out.wav" } },
    FaultCase { "TailEndingQuietlyHasNoWarning", [] (Faults& rig) { ASSERT_TRUE (rig.write (rig.file ("click.wav"), impulse (1, 4800, 100, 0.8f), rate, 24)); },
                { "render", "click.wav", "out.wav", "--set", "feedback=10%" }, 0,
                { "ended where the output stayed below -90 dBFS" }, { "warning" }, {}, { "out.wav" } },

    // 8. The parameter's own texts are accepted.
    FaultCase { "DriveOff", nothing, { "render", "in.wav", "out.wav", "--set", "drive=Off", "--tail", "0" }, 0, { "drive = Off" }, {}, {}, { "out.wav" } },
    FaultCase { "UnreadableTextNamesRealExamples", nothing, { "render", "in.wav", "out.wav", "--set", "drive=loud" }, 2,
                { "cannot read \"loud\"", "\"Off\"", "\"100%\"" }, {}, {}, {} },

    // 11. Messages say what is wrong.
    // (The empty argument is made by the shell: the process rig drops empty arguments.)
    FaultCase { "EmptyInput", nothing, {}, 2, { "empty file name" }, { "folder" }, {}, {},
                "set -- render \"\" out.wav \"$@\"; ", [] (Faults& rig) { EXPECT_FALSE (rig.file ("out.wav").exists()); } },
    FaultCase { "OutputIsAFolder", [] (Faults& rig) { ASSERT_TRUE (rig.file ("takes").createDirectory().wasOk()); },
                { "render", "in.wav", "takes" }, 2, { "is a folder" }, { "unsupported output format \"\"" }, {}, {} },
    FaultCase { "LongOutputName", nothing, { "render", "in.wav", juce::String::repeatedString ("n", 240) + ".wav", "--tail", "0" }, 0,
                {}, { "not writable" }, {}, { juce::String::repeatedString ("n", 240) + ".wav" } },
    FaultCase { "InfoWithAStrayArgument", nothing, { "info", "extra" }, 2, { "unexpected argument \"extra\"" }, { "cannot load" }, {}, {} },
    FaultCase { "HelpForNoCommand", nothing, { "help", "bogus" }, 2, { "no help for \"bogus\"" }, {}, {}, {}, {}, {}, false },
    FaultCase { "PlotSizeWithoutPlot", nothing, { "render", "in.wav", "out.wav", "--plot-size", "640x400" }, 2, { "give --plot PNG too" }, {}, {}, {},
                {}, [] (Faults& rig) { EXPECT_FALSE (rig.file ("out.wav").exists()); } },
    FaultCase { "RepeatedOption", nothing, { "render", "in.wav", "out.wav", "--tail", "1", "--tail", "2" }, 2, { "--tail is given twice" }, {}, {}, {} },
    FaultCase { "RepeatedFlag", nothing, { "render", "in.wav", "out.wav", "--float", "--float" }, 2, { "--float is given twice" }, {}, {}, {} },
    FaultCase { "Version", nothing, { "--version" }, 0, { "vovu 0.5.2" }, {}, {}, {}, {}, {}, false },
    FaultCase { "HelpStatesTheLimits", nothing, { "help", "render" }, 0,
                { "8000 to 384000 Hz", "15 minutes", "0 to 60", "300 to 4000", "1 to 65536", "20 to 999", "--out-dir", "--jobs" }, {}, {}, {}, {}, {}, false },

    // Files are replaced the way cp replaces them.
    FaultCase { "ThroughASymbolicLinkKeepingPermissions", [] (Faults& rig)
                {
                    rig.writePrevious ("target.wav");
                    ASSERT_EQ (::chmod (rig.file ("target.wav").getFullPathName().toRawUTF8(), 0640), 0);
                    ASSERT_EQ (::symlink ("target.wav", rig.file ("link.wav").getFullPathName().toRawUTF8()), 0);
                },
                { "render", "in.wav", "link.wav", "--tail", "0" }, 0, {}, {}, {}, { "target.wav" }, {},
                [] (Faults& rig)
                {
                    EXPECT_TRUE (rig.file ("link.wav").isSymbolicLink());
                    EXPECT_EQ (Faults::modeOf (rig.file ("target.wav")), 0640u);
                } },
    FaultCase { "DanglingSymbolicLink", [] (Faults& rig) { ASSERT_EQ (::symlink ("gone.wav", rig.file ("link.wav").getFullPathName().toRawUTF8()), 0); },
                { "render", "in.wav", "link.wav" }, 1, { "dangling symbolic link" }, {}, {}, {},
                {}, [] (Faults& rig) { EXPECT_FALSE (rig.file ("gone.wav").exists()); } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A file the user may not write is refused, as cp refuses it (root may write
// anything, as with cp).
TEST_F (ToolTest, ReadOnlyOutputIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    ASSERT_TRUE (write (file ("in.wav"), impulse (1, 4800, 10, 0.5f), rate, 16));
    ASSERT_TRUE (file ("out.wav").replaceWithText ("keep me"));
    ASSERT_EQ (::chmod (file ("out.wav").getFullPathName().toRawUTF8(), 0444), 0);
    const auto result = run ({ "render", "in.wav", "out.wav" });
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("permission denied")) << result.output;
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "keep me");
}

// 9. The snapshot's readout shows the delay the settings give.
TEST_F (ToolTest, SnapshotReadoutFollowsTheSettings)
{
    auto readout = [this] (const juce::StringArray& settings)
    {
        juce::StringArray args { "snapshot", "editor.png" };
        for (const auto& s : settings)
            args.addArray ({ "--set", s });
        const auto result = run (args, false);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        const auto image = juce::ImageFileFormat::loadFrom (file ("editor.png"));
        return image.isValid() ? image.getClippedImage ({ 488, 28, 136, 38 }).createCopy() : juce::Image();
    };
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto at375 = readout ({ "time=375" });
    const auto at800 = readout ({ "time=800" });
    const auto againAt800 = readout ({ "time=0.8 s", "feedback=20%" });
    ASSERT_TRUE (at375.isValid());
    EXPECT_FALSE (same (at375, at800)) << "the readout still shows 375 ms with time=800";
    EXPECT_TRUE (same (at800, againAt800));

    // Synced, the readout follows the division at 120 BPM, not the time knob.
    const auto quarter = readout ({ "sync=on", "division=1/4", "time=375" });
    const auto quarterOtherTime = readout ({ "sync=on", "division=1/4", "time=1200" });
    const auto eighth = readout ({ "sync=on", "division=1/8", "time=375" });
    EXPECT_TRUE (same (quarter, quarterOtherTime));
    EXPECT_FALSE (same (quarter, eighth));
}
} // namespace
