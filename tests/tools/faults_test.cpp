// The ways `vovu render` once lost or hid something, each as a user meets it:
// the command, what it must say, and what must be left on disk.

#include "ToolRig.h"

#include "hosting/PresetFile.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;

// Declared early because the two types need each other: FaultCase holds functions that take a
// Faults&, and Faults derives from a template on FaultCase.
class Faults;

// One command with its preparation and all that is expected of it. Empty lists check nothing, so a
// case fills in just what matters to it. AreGone below reads the fields in a fixed order.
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
    // Shell text put directly before the tool's command. It either ends with a semicolon or is
    // something that runs the command, such as timeout or a variable assignment.
    juce::String shellPrefix {};
    std::function<void (Faults&)> check {}; // anything further
    // False for help and version commands, which take no bundle.
    bool withBundle = true;
};

// The using lines make the protected members of ToolTest public, because the setup and check
// lambdas are not members and reach them through a Faults&.
class Faults : public ToolTest, public ::testing::WithParamInterface<FaultCase>
{
public:
    using ToolTest::file;
    using ToolTest::write;
    using ToolTest::read;
    using ToolTest::run;
    using ToolTest::folder;

    // Fills the file with noise between -amplitude and +amplitude. The seed is fixed, so the same
    // arguments give the same samples on each run.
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
        // The cut has to be shorter than the source, or the case would test an intact file. For
        // example, two seconds of 16-bit stereo at 48000 Hz is 384000 bytes of samples, so a cut
        // at 200000 ends within the audio.
        ASSERT_LT (bytes, static_cast<juce::int64> (data.getSize()));
        ASSERT_TRUE (file (to).replaceWithData (data.getData(), static_cast<size_t> (bytes)));
    }

    // Plain text, not audio, and different for each name, so an overwritten or swapped file shows
    // up in the digest.
    void writePrevious (const juce::String& name) { ASSERT_TRUE (file (name).replaceWithText ("the previous " + name)); }

    // The whole content as text and not a hash, so two digests are equal exactly when the bytes
    // are. A missing file has a digest of its own, so a file that disappears or appears counts as
    // changed.
    juce::String digest (const juce::String& name) const
    {
        juce::MemoryBlock data;
        return file (name).loadFileAsData (data) ? data.toBase64Encoding() : juce::String ("(missing)");
    }

    juce::String lastOutput;   // what the command under test printed

    // The target is stored as given and is resolved from the folder that holds the link:
    // "../q.wav" in xs/out leads to xs/q.wav. The target need not exist.
    void link (const juce::String& target, const juce::String& name)
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), file (name).getFullPathName().toRawUTF8()), 0) << name;
    }

    // Opening a named pipe for reading waits until someone writes, and no test does, so a tool
    // that opens it without looking first would hang.
    void pipe (const juce::String& name) { ASSERT_EQ (::mkfifo (file (name).getFullPathName().toRawUTF8(), 0644), 0) << name; }

    void makeFolder (const juce::String& name) { ASSERT_TRUE (file (name).createDirectory().wasOk()) << name; }

    // A WAV file with the given format tag and bit depth, holding frames of the given bytes.
    void writeWav (const juce::String& name, int formatTag, int bits, int channels, int frames, const juce::MemoryBlock& samples = {})
    {
        juce::MemoryOutputStream s;
        // One 64-bit channel gives 8 bytes a frame, so 4800 frames make 38400 bytes of data.
        const int frameBytes = channels * bits / 8;
        const int dataBytes = frames * frameBytes;
        // The 36 is what follows the size field besides the samples: 4 bytes for WAVE, 24 for the
        // format chunk and 8 for the data chunk's header. The integers are written in
        // little-endian order, as the format requires.
        s.write ("RIFF", 4); s.writeInt (36 + dataBytes); s.write ("WAVEfmt ", 8); s.writeInt (16);
        s.writeShort (static_cast<short> (formatTag)); s.writeShort (static_cast<short> (channels)); s.writeInt (48000);
        s.writeInt (48000 * frameBytes); s.writeShort (static_cast<short> (frameBytes)); s.writeShort (static_cast<short> (bits));
        s.write ("data", 4); s.writeInt (dataBytes);
        // The block starts as zeros, so missing samples become silence and surplus ones are cut
        // off. The data thus has the length the header states.
        juce::MemoryBlock data (static_cast<size_t> (dataBytes), true);
        if (! samples.isEmpty())
            data.copyFrom (samples.getData(), 0, juce::jmin (samples.getSize(), data.getSize()));
        s.write (data.getData(), data.getSize());
        ASSERT_TRUE (file (name).replaceWithData (s.getData(), s.getDataSize()));
    }

    // A preset file of this plug-in whose component state is the given one.
    void writePresetWithState (const juce::String& name, const juce::MemoryBlock& state)
    {
        // The class identifier and the info chunk are filled in as for a real preset, so that the
        // state is the one part that can be refused.
        vovu::hosting::vst3preset::PresetFile preset;
        preset.classId = "ABCDEF019182FAEB516C69734F737072";
        preset.chunks.add ({ vovu::hosting::vst3preset::componentChunk, state });
        const auto info = vovu::hosting::vst3preset::infoXml ({ "Tube Slapback", "Slapback", "Osprane Vovu", "Fx|Delay" });
        preset.chunks.add ({ vovu::hosting::vst3preset::infoChunk, juce::MemoryBlock (info.toRawUTF8(), info.getNumBytesAsUTF8()) });
        const auto bytes = vovu::hosting::vst3preset::write (preset);
        ASSERT_TRUE (file (name).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // The framework's binary wrapper around a state's XML text, with the length field given.
    static juce::MemoryBlock stateBlob (const juce::String& xml, int lengthField = -1)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The default -1 stands for the real length of the text. Other values go into the field
        // unchanged, negative ones below -1 too, which is how a case can state a size of -20.
        out.writeInt (lengthField >= 0 || lengthField < -1 ? lengthField : static_cast<int> (xml.getNumBytesAsUTF8()));
        out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        // The closing zero byte is not counted in the length field.
        out.writeByte (0);
        return out.getMemoryBlock();
    }

   #ifdef VOVU_PRESET_DIR
    // A factory preset file of the build, copied into this test's HOME as the
    // main command installs the bank (or under another name).
    void installFactoryPreset (const char* factoryName, const juce::String& asName = {})
    {
        // The same path as presetFolder below. The home part matches the HOME that inHome gives to
        // the tool.
        const auto bank = file ("home/.vst3/presets/Corvain Audio/Osprane Vovu");
        ASSERT_TRUE (bank.createDirectory().wasOk());
        const auto source = juce::File (VOVU_PRESET_DIR).getChildFile (juce::String (factoryName) + ".vstpreset");
        // Without asName the file keeps its factory name. With one, the same content appears as a
        // preset the user might have saved.
        ASSERT_TRUE (source.copyFileTo (bank.getChildFile ((asName.isNotEmpty() ? asName : juce::String (factoryName)) + ".vstpreset")));
    }
   #endif

    // Every sample of two audio files the same.
    bool sameAudio (const juce::String& a, const juce::String& b)
    {
        // A file that cannot be read counts as different, and so does a different length or
        // channel count, which also keeps the comparison inside both buffers.
        AudioFile x, y;
        if (! read (file (a), x) || ! read (file (b), y) || x.audio.getNumSamples() != y.audio.getNumSamples()
            || x.audio.getNumChannels() != y.audio.getNumChannels())
            return false;
        // Compares the bytes of the samples, so there is no tolerance, and even 0.0 and -0.0 would
        // count as different.
        for (int ch = 0; ch < x.audio.getNumChannels(); ++ch)
            if (std::memcmp (x.audio.getReadPointer (ch), y.audio.getReadPointer (ch), sizeof (float) * static_cast<size_t> (x.audio.getNumSamples())) != 0)
                return false;
        return true;
    }

    // Follows symbolic links, so it gives the mode of the target. The mask keeps the permission
    // bits and drops the file type. A file that cannot be examined gives 0.
    static unsigned modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777u) : 0u;
    }
};

// Runs one case in the order its checks depend on: input and setup, digests, the command, the
// checks on output and files, then the case's own check.
TEST_P (Faults, AreGone)
{
    const auto& c = GetParam();
    // Made before setup, so a setup can rely on it. Its name is free for cases that need just some
    // valid input.
    ASSERT_TRUE (write (file ("in.wav"), impulse (1, 4800, 10, 0.5f), rate, 16));
    c.setup (*this);
    // A fatal assertion inside the setup lambda leaves just the lambda. Without this test the
    // command would run on files that were not made.
    if (HasFatalFailure())
        return;

    // Taken after setup and before the command, so a difference can come from the tool alone.
    std::map<juce::String, juce::String> before;
    for (const auto& name : c.unchanged)
        before[name] = digest (name);

    const auto result = run (c.args, c.withBundle, c.shellPrefix);
    // Kept before the case's check runs, because that function gets the fixture and not the
    // result.
    lastOutput = result.output;
    EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
    for (const auto& text : c.said)
        EXPECT_TRUE (result.output.contains (text)) << "missing \"" << text << "\" in:\n" << result.output;
    for (const auto& text : c.notSaid)
        EXPECT_FALSE (result.output.contains (text)) << "unexpected \"" << text << "\" in:\n" << result.output;
    for (const auto& name : c.unchanged)
        EXPECT_TRUE (digest (name) == before[name]) << name << " changed";
    // Being readable is all that is asked here. What the audio holds is left to the case's check.
    for (const auto& name : c.written)
    {
        AudioFile out;
        EXPECT_TRUE (read (file (name), out)) << name;
    }
    // The listing includes hidden names, so a leftover temporary file is seen after failed and
    // successful commands alike. It covers the top folder and not its subfolders.
    for (const auto& name : listing())
        EXPECT_FALSE (name.startsWith (".vovu-")) << "temporary file left: " << name;
    // Comes last because a check may run the tool again or delete files, which would disturb the
    // checks above.
    if (c.check)
        c.check (*this);
}

// For cases that need no file besides in.wav. An empty function would not do, because setup is
// called without being tested first.
const auto nothing = [] (Faults&) {};

// The plot case limits the size of files and ignores the signal for exceeding it, so that the
// write fails inside the tool as on a full disk, and the tool itself is not killed. The small
// audio fits while the large plot is meant not to.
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
                    // The sizes claim gigabytes, but the file is filled up to just 680 bytes. The
                    // tool has to compare the claim with the file's real size and report damage,
                    // not complain about the length that the header suggests.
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
                    // Alters 200 bytes from the middle on. The start of the file stays intact, so
                    // it opens normally and the damage is met while reading. An exclusive or with
                    // a value other than zero changes each byte it touches.
                    for (size_t i = data.getSize() / 2; i < data.getSize() / 2 + 200; ++i)
                        data[i] = static_cast<char> (data[i] ^ 0x5a);
                    ASSERT_TRUE (rig.file ("damaged.flac").replaceWithData (data.getData(), data.getSize()));
                },
                { "render", "damaged.flac", "out.flac" }, 1, { "damaged.flac", "damaged" }, {}, {}, {},
                {}, [] (Faults& rig) { EXPECT_FALSE (rig.file ("out.flac").exists()); } },
    FaultCase { "FlacCutShort", [] (Faults& rig)
                {
                    rig.writeTone ("full.flac", 2, 3.0, 0.3f, 16);
                    // Half of the file is left, with its beginning unchanged, so the header still
                    // promises the full three seconds.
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
                    // About 600 dB above full scale. The file is written with 32 bits, which makes
                    // it floating point, since an integer file could not hold such a value.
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
                { "ended once the output stayed below -90 dBFS" }, { "warning" }, {}, { "out.wav" } },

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
                    // An unusual mode, so that a new file created with default permissions would
                    // not match it by chance.
                    ASSERT_EQ (::chmod (rig.file ("target.wav").getFullPathName().toRawUTF8(), 0640), 0);
                    ASSERT_EQ (::symlink ("target.wav", rig.file ("link.wav").getFullPathName().toRawUTF8()), 0);
                },
                { "render", "in.wav", "link.wav", "--tail", "0" }, 0, {}, {}, {}, { "target.wav" }, {},
                [] (Faults& rig)
                {
                    // The link must still be a link. A tool that renames its temporary file over
                    // the given name would replace the link and leave target.wav with its old
                    // content.
                    EXPECT_TRUE (rig.file ("link.wav").isSymbolicLink());
                    // The permissions set up above have to outlast the replacement of the content.
                    EXPECT_EQ (Faults::modeOf (rig.file ("target.wav")), 0640u);
                } },
    FaultCase { "DanglingSymbolicLink", [] (Faults& rig) { ASSERT_EQ (::symlink ("gone.wav", rig.file ("link.wav").getFullPathName().toRawUTF8()), 0); },
                { "render", "in.wav", "link.wav" }, 1, { "dangling symbolic link" }, {}, {}, {},
                {}, [] (Faults& rig) { EXPECT_FALSE (rig.file ("gone.wav").exists()); } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// The faults a second hostile pass found: batches that touch their inputs or
// depend on file order, presets that fail silently, tails that end while an
// echo may still come, and messages that hide or garble what happened.
const char* const presetFolder = "home/.vst3/presets/Corvain Audio/Osprane Vovu";
// An assignment before the command sets HOME for that command alone. The shell expands PWD itself,
// and it was started in the test's folder, so the path comes out absolute.
const juce::String inHome = "HOME=\"$PWD/home\" ";

// Builds a case in which just the preset's state is wrong. The previous out.wav must survive, and
// the output must not hold a "Preset:" line, which would mean that the preset had been accepted.
FaultCase damagedPreset (const char* name, const juce::MemoryBlock& state, const char* reason)
{
    // The state is copied into the lambda, because the cases are made before any test runs and the
    // argument is gone by the time setup is called.
    return { name, [state] (Faults& rig) { rig.writePresetWithState ("bad.vstpreset", state); rig.writePrevious ("out.wav"); },
             { "render", "in.wav", "out.wav", "--preset", "bad.vstpreset", "--tail", "0" }, 1,
             { "cannot be loaded: its state is damaged", reason, "nothing was written" }, { "Preset:" }, { "out.wav" }, {} };
}

// The fixed seed makes these the same 600 bytes on each run, so a failure can be repeated.
juce::MemoryBlock randomBytes()
{
    juce::MemoryBlock bytes (600);
    juce::Random random (11);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = static_cast<char> (random.nextInt (256));
    return bytes;
}

// A state whose XML text holds a zero byte in the middle of an entry.
juce::MemoryBlock withNulByte()
{
    // Joined from pieces, because a single literal would be taken as ending at the zero byte.
    const std::string text = std::string ("<OspraneVovu><PARAM id=\"mix\"") + '\0' + " value=\"0.5\"/></OspraneVovu>";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The size counts the zero byte inside the text, so the length field is right and the content
    // is all that is wrong.
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Well formed and with valid values, so that the case using it with a size of -20 can fail for its
// size alone.
const juce::String goodXml = "<OspraneVovu><PARAM id=\"time\" value=\"250.0\"/><PARAM id=\"mix\" value=\"0.5\"/></OspraneVovu>";

INSTANTIATE_TEST_SUITE_P (RoundTwo, Faults, ::testing::Values (
    // 1. A batch never writes over one of its own inputs, whatever link its output is.
    FaultCase { "BatchNeverWritesOverAnotherInput", [] (Faults& rig)
                {
                    // The output for p/x.wav would be out/x.wav, and that is a link to q.wav, the
                    // second input. Writing through it would destroy q.wav before it is rendered.
                    // The output for q.wav itself is free, so that render has to succeed.
                    rig.makeFolder ("xs"); rig.makeFolder ("xs/p"); rig.makeFolder ("xs/out");
                    rig.writeTone ("xs/p/x.wav", 1, 0.3, 0.3f, 16);
                    rig.writeTone ("xs/q.wav", 1, 0.4, 0.2f, 16);
                    rig.link ("../q.wav", "xs/out/x.wav");
                },
                { "render", "xs/p/x.wav", "xs/q.wav", "--out-dir", "xs/out", "--jobs", "1", "--tail", "0" }, 1,
                { "reaches another input of the batch", "1 of 2 rendered, 1 failed" }, {}, { "xs/q.wav", "xs/p/x.wav" }, { "xs/out/q.wav" } },

    // 2. preset save replaces an existing file only with --force, and never a factory preset.
    FaultCase { "PresetSaveRefusesAnExistingFile", [] (Faults& rig) { rig.writePrevious ("mine.vstpreset"); },
                { "preset", "save", "mine.vstpreset", "--set", "mix=40%" }, 2, { "mine.vstpreset exists", "--force" }, {}, { "mine.vstpreset" }, {} },
   #ifdef VOVU_PRESET_DIR
    FaultCase { "PresetSaveNeverReplacesAFactoryPreset", [] (Faults& rig) { rig.installFactoryPreset ("Tube Slapback"); },
                { "preset", "save", juce::String (presetFolder) + "/Tube Slapback.vstpreset", "--force", "--set", "mix=40%" }, 2,
                { "is a factory preset", "never replaces one, even with --force" }, {}, { juce::String (presetFolder) + "/Tube Slapback.vstpreset" }, {}, inHome },
    FaultCase { "PresetSaveNeverReplacesAFactoryPresetThroughALink", [] (Faults& rig)
                {
                    rig.installFactoryPreset ("Tube Slapback");
                    // The preset is reached here by a name in another folder, so a comparison of
                    // the given path with the preset folder would not recognise it.
                    rig.link (juce::String (presetFolder) + "/Tube Slapback.vstpreset", "alias.vstpreset");
                },
                { "preset", "save", "alias.vstpreset", "--force", "--set", "mix=40%" }, 2,
                { "is a factory preset" }, {}, { juce::String (presetFolder) + "/Tube Slapback.vstpreset" }, {}, inHome },
   #endif

    // 3. Every file of a batch gets what a single render of it gives, whatever ran before it.
    FaultCase { "BatchOfIdenticalInputsGivesIdenticalOutputs", [] (Faults& rig)
                {
                    // Three equal inputs and one worker, so the files are rendered one after the
                    // other. State left from an earlier file would make a later output differ.
                    rig.makeFolder ("same"); rig.makeFolder ("wet");
                    for (const char* name : { "a.wav", "b.wav", "c.wav" })
                        ASSERT_TRUE (rig.write (rig.file (juce::String ("same/") + name), impulse (1, 9600, 10, 0.8f), rate, 24));
                },
                { "render", "same", "--out-dir", "wet", "--jobs", "1", "--set", "mix=50%", "--set", "wobble=100%", "--tail", "2" }, 0,
                { "3 of 3 rendered" }, {}, {}, { "wet/a.wav", "wet/b.wav", "wet/c.wav" }, {},
                [] (Faults& rig)
                {
                    // The settings have to repeat those of the batch. The render starts in a new
                    // process, so it shows what a file gets with nothing before it.
                    const auto single = rig.run ({ "render", "same/a.wav", "single.wav", "--set", "mix=50%", "--set", "wobble=100%", "--tail", "2" });
                    ASSERT_EQ (single.exitCode, 0) << single.output;
                    for (const char* name : { "wet/a.wav", "wet/b.wav", "wet/c.wav" })
                        EXPECT_TRUE (rig.sameAudio (name, "single.wav")) << name << " differs from a single render";
                } },

    // 4. A preset whose state is damaged fails loudly instead of loading the defaults.
    damagedPreset ("PresetStateOfRandomBytes", randomBytes(), "not the plug-in's saved state"),
    damagedPreset ("PresetStateWithAnotherRoot", Faults::stateBlob ("<SomethingElse><PARAM id=\"mix\" value=\"0.5\"/></SomethingElse>"), "<SomethingElse>"),
    damagedPreset ("PresetStateWithUnterminatedXml", Faults::stateBlob ("<OspraneVovu><PARAM id=\"mix\" value=\"0.5\"/>"), "not well-formed XML"),
    damagedPreset ("PresetStateWithANulByte", withNulByte(), "not well-formed XML"),
    damagedPreset ("PresetStateWithANegativeInnerSize", Faults::stateBlob (goodXml, -20), "zero or negative"),
    damagedPreset ("PresetStateWithValuesThatAreNotNumbers",
                   Faults::stateBlob ("<OspraneVovu><PARAM id=\"time\" value=\"nan\"/><PARAM id=\"mix\" value=\"nan\"/></OspraneVovu>"), "not a finite number"),

   #ifdef VOVU_PRESET_DIR
    // 5. An exact name wins; names that differ only in case are ambiguous.
    FaultCase { "ExactPresetNameWins", [] (Faults& rig)
                {
                    // Two different presets under names that differ in case alone. This needs a
                    // file system that tells case apart, or the second copy would replace the
                    // first.
                    rig.installFactoryPreset ("Tube Slapback", "My Slap");
                    rig.installFactoryPreset ("Dark Dub Chamber", "my slap");
                },
                { "render", "in.wav", "out.wav", "--preset", "My Slap", "--tail", "0" }, 0, { "My Slap.vstpreset)" }, { "my slap.vstpreset)" }, {}, { "out.wav" }, inHome },
    FaultCase { "AFactoryNameIsNotTakenOverByAUserFileInOtherCase", [] (Faults& rig)
                {
                    // Here one of the two names is that of a factory preset, and the exact
                    // spelling has to select it although the other file matches when case is
                    // ignored.
                    rig.installFactoryPreset ("Tube Slapback");
                    rig.installFactoryPreset ("Dark Dub Chamber", "tube slapback");
                },
                { "render", "in.wav", "out.wav", "--preset", "Tube Slapback", "--tail", "0" }, 0, { "Tube Slapback.vstpreset)" }, { "tube slapback.vstpreset)" }, {}, { "out.wav" }, inHome },
    FaultCase { "ANameMatchingOnlyInOtherCasesIsAmbiguous", [] (Faults& rig)
                {
                    // Neither name is spelled MY SLAP, so there is no exact match to prefer. The
                    // tool must list both and leave out.wav as it was, not choose one.
                    rig.installFactoryPreset ("Tube Slapback", "My Slap");
                    rig.installFactoryPreset ("Dark Dub Chamber", "my slap");
                    rig.writePrevious ("out.wav");
                },
                { "render", "in.wav", "out.wav", "--preset", "MY SLAP" }, 1, { "ambiguous", "My Slap.vstpreset", "my slap.vstpreset" }, {}, { "out.wav" }, {}, inHome },
   #endif

    // 6. Only regular files are opened: a pipe fails alone instead of hanging everything.
    FaultCase { "PipeAmongBatchInputsFailsAlone", [] (Faults& rig)
                {
                    rig.makeFolder ("takes"); rig.makeFolder ("wet");
                    // The case runs under a limit of 60 seconds, half of what run() allows. A tool
                    // that waits on the pipe is ended by it, with an exit code that does not match
                    // the expected 1.
                    rig.pipe ("takes/x.wav");
                    rig.writeTone ("takes/y.wav", 1, 0.3, 0.3f, 16);
                },
                { "render", "takes", "--out-dir", "wet", "--tail", "0" }, 1, { "not a regular file", "1 of 2 rendered, 1 failed" }, {}, {}, { "wet/y.wav" },
                "timeout 60 " },
    FaultCase { "PipeAsPresetIsRefused", [] (Faults& rig) { rig.pipe ("p.vstpreset"); },
                { "render", "in.wav", "out.wav", "--preset", "./p.vstpreset" }, 1, { "not a regular file" }, {}, {}, {}, "timeout 60 ",
                [] (Faults& rig) { EXPECT_FALSE (rig.file ("out.wav").exists()); } },

    // 7. The automatic tail never ends while an echo may still come.
    FaultCase { "TailNeverEndsWhileAnEchoMayStillCome", [] (Faults& rig)
                {
                    // A quiet click: at feedback above unity its echoes sink below -90 dBFS, then grow back above it.
                    ASSERT_TRUE (rig.write (rig.file ("quiet.wav"), impulse (1, 48000, 10, 0.0003f), rate, 24));
                },
                { "render", "quiet.wav", "out.wav", "--set", "feedback=110%", "--set", "time=400" }, 0,
                { "ran to the 8.0 s cap", "at feedback 110% the echoes never die away" }, { "ended once" }, {}, { "out.wav" }, {},
                [] (Faults& rig)
                {
                    AudioFile out;
                    ASSERT_TRUE (rig.read (rig.file ("out.wav"), out));
                    // The input lasts 1 second and the tail is capped at 8, so 9 seconds are
                    // expected. The check asks for 8.9, which is 427200 samples and leaves a
                    // little room.
                    EXPECT_GE (out.audio.getNumSamples(), static_cast<int> (8.9 * rate));
                } },
    FaultCase { "TailWaitsLongerThanTheEchoSpacing", [] (Faults& rig) { ASSERT_TRUE (rig.write (rig.file ("click.wav"), impulse (1, 4800, 100, 0.8f), rate, 24)); },
                { "render", "click.wav", "out.wav", "--set", "time=2000", "--set", "feedback=5%", "--set", "mix=5%" }, 0,
                { "for 2.50 s, longer than the 2.00 s between echoes" }, {}, {}, { "out.wav" } },

    // 8. Messages and the batch's table.
    FaultCase { "NameThatIsNotUtf8InAFolderIsAFailedRow", [] (Faults& rig)
                {
                    rig.makeFolder ("takes"); rig.makeFolder ("wet");
                    rig.writeTone ("takes/ok.wav", 1, 0.3, 0.3f, 16);
                    // The name is finished as a plain byte string, because the last byte is not
                    // valid UTF-8 by itself and should reach the system unchanged. For the same
                    // reason the file is made with a system call.
                    const auto bad = rig.file ("takes").getFullPathName() + "/caf";
                    const std::string path = bad.toStdString() + "\xe9.wav";
                    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    // The file stays empty. It is its name that must be refused, and the valid
                    // file beside it must still be rendered.
                    ASSERT_GE (fd, 0);
                    ::close (fd);
                },
                { "render", "takes", "--out-dir", "wet", "--tail", "0" }, 1, { "caf\\xe9.wav", "not valid UTF-8", "1 of 2 rendered, 1 failed" }, {}, {}, { "wet/ok.wav" } },
    FaultCase { "NameThatIsNotUtf8OnTheCommandLine", nothing, { "render", "in.wav" }, 2, { "is not valid UTF-8", "\\xe9" }, { "unsupported output format" }, {}, {},
                "set -- \"$@\" \"$(printf 'caf\\351.wav')\"; " },
    FaultCase { "PathOverTheSystemLimit", [] (Faults& rig)
                {
                    // Made one level at a time: the whole path is longer than the system takes in one call.
                    const auto start = juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString();
                    // The working directory is that of the whole test program, so it is remembered
                    // above and restored at the end of this setup, before run() uses it.
                    ASSERT_EQ (::chdir (rig.folder.getFullPathName().toRawUTF8()), 0);
                    const auto level = std::string (200, 'd');
                    // Each level adds 201 characters with its slash, so 22 levels make 4422, more
                    // than the 4096 that Linux takes for a path in one call. Each single name
                    // stays below the limit of 255.
                    for (int i = 0; i < 22; ++i)
                        ASSERT_TRUE (::mkdir (level.c_str(), 0755) == 0 && ::chdir (level.c_str()) == 0);
                    const int fd = ::open ("x.wav", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    ASSERT_GE (fd, 0);
                    ASSERT_EQ (::write (fd, "RIFF", 4), 4);
                    ::close (fd);
                    ASSERT_EQ (::chdir (start.c_str()), 0);
                },
                { "render", juce::String::repeatedString (juce::String::repeatedString ("d", 200) + "/", 22) + "x.wav", "out.wav" }, 1,
                { "longer than the system takes" }, { "input not found" }, {}, {}, {},
                [] (Faults& rig)
                {
                    // The framework cannot remove what it cannot name; rm works down from here.
                    const auto command = "rm -rf '" + rig.folder.getFullPathName().toStdString() + "/" + std::string (200, 'd') + "'";
                    // The long folder has to be gone before TearDown() deletes the rest. The
                    // command names just the top level, which is short enough.
                    EXPECT_EQ (std::system (command.c_str()), 0);
                } },
    FaultCase { "Float64WavIsRead", [] (Faults& rig)
                {
                    juce::MemoryOutputStream samples;
                    // The same signal as the 32-bit file below: 0.5 at sample 10 and silence
                    // elsewhere. Both values are exact in either precision, so the conversion to
                    // float loses nothing.
                    for (int i = 0; i < 4800; ++i)
                        samples.writeDouble (i == 10 ? 0.5 : 0.0);
                    // Format tag 3 marks floating-point samples, here 64 bits wide in one channel.
                    rig.writeWav ("double.wav", 3, 64, 1, 4800, samples.getMemoryBlock());
                    ASSERT_TRUE (rig.write (rig.file ("single.wav"), impulse (1, 4800, 10, 0.5f), rate, 32));
                },
                { "render", "double.wav", "out.wav", "--float", "--tail", "0" }, 0, {}, {}, {}, { "out.wav" }, {},
                [] (Faults& rig)
                {
                    const auto single = rig.run ({ "render", "single.wav", "single-out.wav", "--float", "--tail", "0" });
                    ASSERT_EQ (single.exitCode, 0) << single.output;
                    // Identical samples are expected, so a double file may not be scaled or
                    // rounded differently from a float one.
                    EXPECT_TRUE (rig.sameAudio ("out.wav", "single-out.wav"));
                } },
    FaultCase { "MuLawWavIsNamed", [] (Faults& rig) { rig.writeWav ("ulaw.wav", 7, 8, 1, 4800); },
                { "render", "ulaw.wav", "out.wav" }, 1, { "u-law" }, { "not a WAV, AIFF or FLAC file" }, {}, {} },
    FaultCase { "AdpcmWavIsNamed", [] (Faults& rig) { rig.writeWav ("adpcm.wav", 0x11, 4, 1, 4800); },
                { "render", "adpcm.wav", "out.wav" }, 1, { "IMA ADPCM" }, { "not a WAV, AIFF or FLAC file" }, {}, {} },
    FaultCase { "EmptyFolderIsOneFailedInput", [] (Faults& rig) { rig.makeFolder ("empty"); rig.makeFolder ("wet"); },
                { "render", "empty", "in.wav", "--out-dir", "wet", "--tail", "0" }, 1,
                { "the folder holds no .wav", "1 of 2 rendered, 1 failed" }, {}, {}, { "wet/in.wav" } },
    FaultCase { "FloatBatchWritesWavForEveryInput", [] (Faults& rig)
                {
                    rig.makeFolder ("takes"); rig.makeFolder ("wet");
                    // A FLAC and an AIFF input, whose own formats would normally be kept. With
                    // --float both outputs are expected as .wav, under the input's name with a new
                    // extension.
                    rig.writeTone ("takes/a.flac", 1, 0.3, 0.3f, 16);
                    rig.writeTone ("takes/b.aiff", 1, 0.3, 0.3f, 24);
                },
                { "render", "takes", "--out-dir", "wet", "--float", "--tail", "0" }, 0, { "2 of 2 rendered" }, {}, {}, { "wet/a.wav", "wet/b.wav" }, {},
                [] (Faults& rig)
                {
                    AudioFile a;
                    ASSERT_TRUE (rig.read (rig.file ("wet/a.wav"), a));
                    // The extension alone would not show that the samples are stored as floats.
                    EXPECT_TRUE (a.isFloat);
                } },
    FaultCase { "OutOfRangeSettingIsWarned", nothing, { "render", "in.wav", "out.wav", "--set", "feedback=200%", "--tail", "0" }, 0,
                { "warning: feedback=200% lies beyond the range of Feedback (0% to 110%), so 110% was set" }, {}, {}, { "out.wav" } },
    FaultCase { "ControlCharactersInNamesAreEscaped", [] (Faults& rig)
                {
                    rig.makeFolder ("takes"); rig.makeFolder ("wet");
                    // The name holds a real escape character, which would turn a terminal's text
                    // red. The output has to spell it as the four characters \x1b and must not
                    // hold the raw byte.
                    rig.writeTone ("takes/a\x1b[31mred.wav", 1, 0.3, 0.3f, 16);
                },
                { "render", "takes", "--out-dir", "wet", "--tail", "0" }, 0, { "a\\x1b[31mred.wav" }, { "\x1b" }, {}, {} },
    FaultCase { "ColumnsAlignByDisplayWidth", [] (Faults& rig)
                {
                    rig.makeFolder ("takes"); rig.makeFolder ("wet");
                    // The bytes spell two characters of three bytes each, and each takes two
                    // columns on a terminal. This sets the number of bytes, characters and columns
                    // apart.
                    rig.writeTone (juce::String (juce::CharPointer_UTF8 ("takes/\xe6\x97\xa5\xe6\x9c\xac.wav")), 1, 0.3, 0.3f, 16);
                    rig.writeTone ("takes/plain-name.wav", 1, 0.3, 0.3f, 16);
                },
                { "render", "takes", "--out-dir", "wet", "--tail", "0" }, 0, { "2 of 2 rendered" }, {}, {}, {}, {},
                [] (Faults& rig)
                {
                    // Each row's result starts at the same terminal column: "日本" takes four.
                    const auto table = rig.lastOutput;
                    juce::StringArray rows;
                    rows.addLines (table);
                    int found = 0;
                    for (const auto& row : rows)
                        if (row.contains ("takes/"))
                        {
                            // Cut just before the result, so what is left is the name with its
                            // padding.
                            const auto name = row.upToFirstOccurrenceOf ("  ok", false, false);
                            // A length counts characters, and each of the two wide ones takes one
                            // column more. "takes/日本.wav" has 12 characters and fills 14 columns,
                            // so with 6 spaces of padding it comes to 18 + 2 = 20, the width of
                            // "takes/plain-name.wav".
                            const int columns = name.length() + (name.contains (juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5"))) ? 2 : 0);
                            EXPECT_EQ (columns, juce::String ("takes/plain-name.wav").length()) << row;
                            ++found;
                        }
                    // Without this count the test would pass when no row was found at all.
                    EXPECT_EQ (found, 2) << table;
                } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A file the user may not write is refused, as cp refuses it (root may write
// anything, as with cp).
TEST_F (ToolTest, ReadOnlyOutputIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    // The input is valid, so the output's permissions are the one thing that can stop the render.
    ASSERT_TRUE (write (file ("in.wav"), impulse (1, 4800, 10, 0.5f), rate, 16));
    ASSERT_TRUE (file ("out.wav").replaceWithText ("keep me"));
    // Read permission for all and write permission for none. The folder stays writable, so a tool
    // that replaces files by renaming could still do it and has to check the file itself.
    ASSERT_EQ (::chmod (file ("out.wav").getFullPathName().toRawUTF8(), 0444), 0);
    const auto result = run ({ "render", "in.wav", "out.wav" });
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("permission denied")) << result.output;
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "keep me");
}

// 9. The snapshot's readout shows the delay the settings give.
TEST_F (ToolTest, SnapshotReadoutFollowsTheSettings)
{
    // Renders a snapshot with the given settings and returns the part of the picture that shows
    // the delay. Each call writes over editor.png, so the image has to be loaded before the next
    // call.
    auto readout = [this] (const juce::StringArray& settings)
    {
        juce::StringArray args { "snapshot", "editor.png" };
        for (const auto& s : settings)
            args.addArray ({ "--set", s });
        const auto result = run (args, false);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        const auto image = juce::ImageFileFormat::loadFrom (file ("editor.png"));
        // The copy frees the small image from the full picture it was cut from. A picture that
        // cannot be loaded gives an invalid image.
        return image.isValid() ? image.getClippedImage ({ 488, 28, 136, 38 }).createCopy() : juce::Image();
    };
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        // An invalid image equals nothing, not even another invalid one, so two failed snapshots
        // do not pass as equal.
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
    // The same delay written in seconds, with another feedback. The readout may depend on neither
    // the way the time is written nor on the feedback.
    const auto againAt800 = readout ({ "time=0.8 s", "feedback=20%" });
    // The next check expects a difference, and an invalid image would satisfy it, so the first
    // picture must be known to be valid.
    ASSERT_TRUE (at375.isValid());
    EXPECT_FALSE (same (at375, at800)) << "the readout still shows 375 ms with time=800";
    EXPECT_TRUE (same (at800, againAt800));

    // Synced, the readout follows the division at 120 BPM, not the time knob.
    const auto quarter = readout ({ "sync=on", "division=1/4", "time=375" });
    // The same division with another time. At 120 BPM a quarter is 500 ms whatever the time
    // setting says, so the two pictures must be equal.
    const auto quarterOtherTime = readout ({ "sync=on", "division=1/4", "time=1200" });
    // An eighth is 250 ms, half of the quarter, with the time left at 375. The picture has to
    // change with the division alone.
    const auto eighth = readout ({ "sync=on", "division=1/8", "time=375" });
    EXPECT_TRUE (same (quarter, quarterOtherTime));
    EXPECT_FALSE (same (quarter, eighth));
}
} // namespace
