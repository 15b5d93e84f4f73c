// vovu presets, render --preset and preset save, run as a user runs them,
// on the factory bank's files as the build writes them.

#include "ToolRig.h"

#include "plugin/FactoryPresets.h"
#include "hosting/PresetFile.h"
#include "tests/support/HostileInputs.h"

namespace
{
const FactoryPreset& somePreset() { return factoryPresets[0]; }

// The file name is the preset's name in the table plus the extension, so a renamed preset is found
// only once the bank has been written again.
juce::File bankFile (const FactoryPreset& preset)
{
    return juce::File (VOVU_PRESET_DIR).getChildFile (juce::String (preset.name) + ".vstpreset");
}

// The --set arguments that type a preset's values.
juce::StringArray typedValues (const FactoryPreset& preset)
{
    juce::StringArray args;
    // Each value becomes two arguments, "--set" and then "id=text", as a shell would pass them.
    for (const auto& value : presetSettings (preset))
        args.addArray ({ "--set", juce::String (value.id) + "=" + value.text });
    return args;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A file that cannot be read leaves the block empty. The caller's size check catches that.
    file.loadFileAsData (bytes);
    return bytes;
}

class PresetTool : public ToolTest
{
protected:
    // Renders the phrase with args into name and returns it.
    juce::AudioBuffer<float> renderPhrase (const juce::String& name, const juce::StringArray& args, const juce::String& shellPrefix = {})
    {
        // The fixed tail gives renders that are to be compared the same length, wherever their
        // echoes die away.
        juce::StringArray all { "render", "--phrase", name, "--tail", "2" };
        all.addArray (args);
        const auto result = run (all, true, shellPrefix);
        // EXPECT is used because ASSERT cannot return from a function that gives back a value. A
        // failed render is still reported here, even if two empty buffers then compare equal.
        EXPECT_EQ (result.exitCode, 0) << result.output;
        AudioFile audio;
        EXPECT_TRUE (read (file (name), audio)) << result.output;
        return audio.audio;
    }

    static void expectSameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // The shapes are compared first, so that the sample loop stays within both buffers. A
        // failed ASSERT leaves only this function, not the test that called it.
        ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        // The comparison is bit for bit, with no tolerance: a parameter value that differs by a
        // rounding step can already fail it.
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * size_t (a.getNumSamples()))) << ch;
    }
};

TEST_F (PresetTool, PresetsListsEveryPresetWithItsCategoryAndDescription)
{
    const auto result = run ({ "presets" }, false);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    for (const auto& preset : factoryPresets)
    {
        // The texts may stand anywhere in the output, so the layout of the list is free to change.
        EXPECT_TRUE (result.output.contains (preset.name)) << preset.name;
        EXPECT_TRUE (result.output.contains (preset.category)) << preset.name;
        EXPECT_TRUE (result.output.contains (preset.description)) << preset.name;
    }
}

TEST_F (PresetTool, RenderWithAPresetFileSoundsAsItsValuesTyped)
{
    // The full path is given because the bank lies outside the test's folder.
    juce::StringArray fromFile { "--preset", bankFile (somePreset()).getFullPathName() };
    expectSameAudio (renderPhrase ("file.wav", fromFile), renderPhrase ("typed.wav", typedValues (somePreset())));
}

TEST_F (PresetTool, RenderFindsAnInstalledPresetByNameAndSetsOverrideIt)
{
    const auto home = file ("home");
    // This is the place below HOME where VST3 presets of a Linux user are installed. HOME points
    // into the test's folder, so the user's own presets play no part.
    const auto installFolder = home.getChildFile (".vst3/presets/Corvain Audio/Osprane Vovu");
    ASSERT_TRUE (installFolder.createDirectory().wasOk());
    ASSERT_TRUE (bankFile (somePreset()).copyFileTo (installFolder.getChildFile (bankFile (somePreset()).getFileName())));

    // The override comes after the preset's values. If the preset sets feedback as well, the later
    // --set has to win.
    auto typed = typedValues (somePreset());
    typed.addArray ({ "--set", "feedback=60%" });
    // The name is typed in capitals to show that the lookup ignores case.
    const auto byName = renderPhrase ("name.wav", { "--preset", juce::String (somePreset().name).toUpperCase(), "--set", "feedback=60%" },
                                      "HOME='" + home.getFullPathName() + "'; export HOME; ");
    expectSameAudio (byName, renderPhrase ("typed.wav", typed));

    const auto missing = run ({ "render", "--phrase", "none.wav", "--preset", "No Such Preset" }, true,
                              "HOME='" + home.getFullPathName() + "'; export HOME; ");
    // The command line is well formed but the preset cannot be found, hence 1 and not the 2 of a
    // usage error.
    EXPECT_EQ (missing.exitCode, 1) << missing.output;
    EXPECT_TRUE (missing.output.contains ("no preset named \"No Such Preset\"")) << missing.output;
    EXPECT_FALSE (file ("none.wav").exists());
}

TEST_F (PresetTool, PresetSaveWritesAPresetThatHostsLoadBack)
{
    const auto result = run ({ "preset", "save", "mine.vstpreset", "--preset", bankFile (somePreset()).getFullPathName(),
                               "--set", "feedback=20%", "--name", "My Slap" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // The listing must hold the preset alone, so a leftover temporary file would fail here.
    EXPECT_EQ (listing(), juce::StringArray ({ "mine.vstpreset" }));

    vovu::hosting::vst3preset::PresetFile saved;
    juce::String error;
    ASSERT_TRUE (vovu::hosting::vst3preset::read (file ("mine.vstpreset"), saved, error)) << error;
    // find gives a null pointer for a chunk that is not there, and the next line dereferences it.
    ASSERT_NE (saved.find (vovu::hosting::vst3preset::infoChunk), nullptr);
    const auto info = vovu::hosting::vst3preset::readInfo (saved.find (vovu::hosting::vst3preset::infoChunk)->data);
    EXPECT_EQ (info.name, "My Slap");
    // The category is the one for user presets, although the values came from a factory preset.
    EXPECT_EQ (info.category, userPresetCategory);

    auto typed = typedValues (somePreset());
    typed.addArray ({ "--set", "feedback=20%" });
    // Rendering the saved file shows that its values survived the round trip, the override
    // included.
    expectSameAudio (renderPhrase ("saved.wav", { "--preset", "mine.vstpreset" }), renderPhrase ("typed.wav", typed));
}

TEST_F (PresetTool, PresetSaveTakesOnlyAPresetFileName)
{
    // The names cover another extension, no extension, and an extension with no name before it.
    for (const char* name : { "mine.wav", "mine", ".vstpreset" })
    {
        const auto result = run ({ "preset", "save", name });
        EXPECT_EQ (result.exitCode, 2) << name << result.output;
        EXPECT_TRUE (listing().isEmpty()) << name;
    }
}

// Damaged and foreign preset files: each refused with its own reason, by
// render and by preset save, and nothing is written or replaced.
TEST_F (PresetTool, BadPresetFilesAreRefusedAndNothingIsWritten)
{
    const auto good = bytesOf (bankFile (somePreset()));
    ASSERT_GT (good.getSize(), vovu::hosting::vst3preset::headerBytes);
    // A VST3 preset starts with a 4-byte mark, a 4-byte version and a 32-character class ID. The
    // chunk list's offset follows at 4 + 4 + 32 = 40, as a little-endian 64-bit number.
    const auto listOffset = static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (good.getData()) + 40));

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    cases.push_back ({ "not a preset", juce::MemoryBlock ("RIFF\0\0\0\0WAVEfmt ", 16), "not a VST3 preset file" });
    cases.push_back ({ "empty", juce::MemoryBlock(), "not a VST3 preset file" });
    // 30 bytes end inside the class ID, which runs from byte 8 to byte 39.
    cases.push_back ({ "truncated header", juce::MemoryBlock (good.getData(), 30), "truncated" });
    cases.push_back ({ "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2), "truncated" });
    {
        auto foreign = good;
        // Only the class ID is replaced, at its full length, so every offset in the file stays
        // right and the ID is the sole reason to refuse it.
        foreign.copyFrom ("0123456789ABCDEF0123456789ABCDEF", 8, 32);
        cases.push_back ({ "another plug-in's", foreign, "made for another plug-in" });
    }
    {
        auto outside = good;
        const juce::int64 farAway = 0x7fffffff00;
        // The list opens with a 4-byte mark and a 4-byte count, and its first entry with a 4-byte
        // chunk ID. Skipping 8 + 4 bytes reaches that entry's offset.
        outside.copyFrom (&farAway, listOffset + 8 + 4, 8);
        cases.push_back ({ "chunk outside", outside, "outside the file's data" });
    }
    {
        // One byte over the limit, with a good preset at the front and zeros behind it, leaves the
        // size as the reason for refusal.
        juce::MemoryBlock huge (vovu::hosting::vst3preset::maxFileBytes + 1, true);
        huge.copyFrom (good.getData(), 0, good.getSize());
        cases.push_back ({ "oversized", huge, "larger than any preset" });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The file is made anew because appendData would add to the previous case's bytes.
        // deleteFile also succeeds when there is no file yet, as in the first round.
        ASSERT_TRUE (file ("bad.vstpreset").deleteFile() && file ("bad.vstpreset").create().wasOk());
        ASSERT_TRUE (file ("bad.vstpreset").appendData (c.bytes.getData(), c.bytes.getSize()));
        ASSERT_TRUE (file ("kept.vstpreset").replaceWithText ("the user's own file"));

        const auto render = run ({ "render", "--phrase", "out.wav", "--preset", "bad.vstpreset" });
        EXPECT_EQ (render.exitCode, 1) << render.output;
        EXPECT_TRUE (render.output.contains ("the preset bad.vstpreset cannot be loaded")) << render.output;
        EXPECT_TRUE (render.output.contains (c.reason)) << render.output;
        EXPECT_TRUE (render.output.contains ("nothing was written")) << render.output;

        // With --force the existing file is no obstacle, so it is the bad preset that has to stop
        // the save.
        const auto save = run ({ "preset", "save", "kept.vstpreset", "--force", "--preset", "bad.vstpreset" });
        EXPECT_EQ (save.exitCode, 1) << save.output;
        EXPECT_TRUE (save.output.contains (c.reason)) << save.output;

        EXPECT_EQ (listing(), juce::StringArray ({ "bad.vstpreset", "kept.vstpreset" }));
        EXPECT_EQ (file ("kept.vstpreset").loadFileAsString(), "the user's own file");
    }
}

// Every hostile preset found so far, given to render --preset: vovu answers
// within a second of what a sound preset takes and never crashes.
TEST_F (PresetTool, HostilePresetFilesAnswerQuicklyAndNeverCrash)
{
    ASSERT_TRUE (write (file ("in.wav"), impulse (1, 4800, 0, 0.5f), 48000.0, 24));
    // Runs one render and returns its result with the seconds it took. The timeout command ends a
    // hung run after 60 s with exit code 124, which the check for 0 or 1 below rejects.
    const auto timed = [this] (const juce::File& preset, const juce::String& output)
    {
        ToolRun result;
        const auto seconds = hostile::secondsFor ([&]
            { result = run ({ "render", "in.wav", output, "--tail", "0", "--preset", preset.getFullPathName() }, true, "timeout 60 "); });
        return std::pair { result, seconds };
    };

    // A sound preset is timed first, so the limit follows the speed of the machine and build.
    const auto [sound, reference] = timed (bankFile (somePreset()), "reference.wav");
    ASSERT_EQ (sound.exitCode, 0) << sound.output;

    int index = 0;
    for (const auto& input : hostile::inputs())
    {
        SCOPED_TRACE (input.what);
        const auto preset = file ("hostile-" + juce::String (++index) + ".vstpreset");
        ASSERT_TRUE (preset.replaceWithData (input.presetFile.getData(), input.presetFile.getSize()));
        const auto [result, seconds] = timed (preset, "out-" + juce::String (index) + ".wav");
        // With a reference of 0.4 s, a hostile file may take 0.8 s plus the fixed allowance.
        EXPECT_LT (seconds, 2.0 * reference + hostile::timeBoundSeconds) << result.output;
        // Loading the file and refusing it are both accepted answers.
        EXPECT_TRUE (result.exitCode == 0 || result.exitCode == 1) << result.output;
    }
}
} // namespace
