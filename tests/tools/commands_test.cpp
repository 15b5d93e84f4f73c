/*
 * Checks what the tool's info, help and error paths print and which exit code they give. The info
 * tests read the printed table by its text, and the LV2 tests compare that table with the VST3's
 * through lineStarting() and fixed columns. In these tests 0 stands for success, 1 for a plug-in
 * that could not be loaded, and 2 for a command line that was not understood.
 */
#include "ToolRig.h"

namespace
{
// The table a host sees, from the bundle the tool is pointed at.
TEST_F (ToolTest, InfoPrintsWhatAHostSees)
{
    const auto result = run ({ "info" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    for (const char* line : { "Plug-in:   Osprane Vovu", "Vendor:    Corvain Audio", "Category:  Fx|Delay", "Version:   0.5.2",
                              "Tail:      8.0 s", "[mono -> mono] [mono -> stereo] [stereo -> stereo]" })
        EXPECT_TRUE (result.output.contains (line)) << line << "\n" << result.output;
    // The text after the first "Time" is trimmed at the front, so the check does not depend on how
    // wide the padding between name and value is.
    EXPECT_TRUE (result.output.fromFirstOccurrenceOf ("Time", false, false).trimStart().startsWith ("375 ms")) << result.output;
    EXPECT_FALSE (result.output.contains ("Latency:   0 samples")) << result.output;
}

TEST_F (ToolTest, InfoWithoutABundleFails)
{
    const auto result = run ({ "info", "--bundle", "nothing-here.vst3" }, false);
    // The command line itself is valid, so this is a failure of the work, 1, and not a usage
    // error, 2.
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("cannot load the plug-in")) << result.output;
}

// Returns the text from the first occurrence of start up to the end of that line, with start
// included, or an empty string when it does not occur. The occurrence need not be at the beginning
// of a line.
juce::String lineStarting (const juce::String& output, const char* start)
{
    return output.fromFirstOccurrenceOf (start, true, false).upToFirstOccurrenceOf ("\n", false, false);
}

#ifdef VOVU_BUILT_LV2_BUNDLE
// The LV2 through the framework's LV2 hosting shows the same plug-in with its
// stereo ports, and the same latency and parameters as the VST3. HOME is the
// test's folder, so no copy installed in ~/.lv2 stands in for the built one.
TEST_F (ToolTest, InfoShowsTheLv2AsTheSamePlugInWithStereoInAndOut)
{
    const auto vst3 = run ({ "info" });
    ASSERT_EQ (vst3.exitCode, 0) << vst3.output;
    // The prefix exports HOME for the shell that then runs the tool, so the test's own environment
    // is left alone. The closing semicolon separates it from the command that run() appends.
    const auto lv2 = run ({ "info", "--format", "lv2", "--bundle", VOVU_BUILT_LV2_BUNDLE }, false,
                          "export HOME=\"" + folder.getFullPathName() + "\";");
    ASSERT_EQ (lv2.exitCode, 0) << lv2.output;

    EXPECT_TRUE (lv2.output.contains ("Plug-in:   Osprane Vovu")) << lv2.output;
    EXPECT_TRUE (lv2.output.contains ("Format:    LV2 effect")) << lv2.output;
    EXPECT_TRUE (lv2.output.contains ("[stereo -> stereo]")) << lv2.output;
    // The whole line is compared, so the two formats must agree on the number and on its wording.
    EXPECT_EQ (lineStarting (lv2.output, "Latency:"), lineStarting (vst3.output, "Latency:"));
    // The same parameters by name (the LV2 hosting lists them in the order of
    // their URIs and writes values in its own words, not the plug-in's texts).
    juce::StringArray vst3Names, lv2Names;
    for (auto* names : { &vst3Names, &lv2Names })
    {
        // The loop collects names from both outputs in the same way. The pointer tells which
        // output belongs to the list being filled.
        const auto& output = names == &vst3Names ? vst3.output : lv2.output;
        for (const auto& line : juce::StringArray::fromLines (output.fromFirstOccurrenceOf ("Parameters:\n", false, false)))
            if (line.trim().isNotEmpty())
                names->add (line.substring (5, 25).trim());
    }
    // The two hosts list the parameters in different orders, so just the sets of names can be
    // compared. The names are cut from columns 5 to 24 of each row, which ties this test to the
    // table's layout.
    vst3Names.sort (false);
    lv2Names.sort (false);
    EXPECT_EQ (vst3Names.size(), 15); // the fourteen and the host's bypass
    EXPECT_EQ (lv2Names.joinIntoString (", "), vst3Names.joinIntoString (", "));
}

TEST_F (ToolTest, AnotherCopyInTheUsersLv2FolderIsNamedInsteadOfLoadedSilently)
{
    // HOME is set to the test's folder below, so this is the place where the tool will find a
    // user's own LV2 plug-ins.
    const auto copy = folder.getChildFile (".lv2").getChildFile ("Osprane Vovu.lv2");
    ASSERT_TRUE (juce::File (VOVU_BUILT_LV2_BUNDLE).copyDirectoryTo (copy));
    const auto result = run ({ "info", "--format", "lv2", "--bundle", VOVU_BUILT_LV2_BUNDLE }, false,
                             "export HOME=\"" + folder.getFullPathName() + "\";");
    // Loading has to fail although the bundle asked for exists, because the copy could be loaded
    // in its place. The message must give the copy's full path.
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("another copy of the plug-in, " + copy.getFullPathName())) << result.output;
}
#endif

TEST_F (ToolTest, AnUnknownFormatIsAUsageError)
{
    // Both commands that take --format are tried. The render would otherwise succeed with its
    // built-in phrase, so the missing out.wav shows that it stopped before writing.
    for (const auto& args : { juce::StringArray { "info", "--format", "vst2" },
                              juce::StringArray { "render", "--format", "vst2", "--phrase", "out.wav" } })
    {
        const auto result = run (args, false);
        EXPECT_EQ (result.exitCode, 2) << result.output;
        EXPECT_TRUE (result.output.contains ("--format takes vst3")) << result.output;
        EXPECT_FALSE (file ("out.wav").exists());
    }
}

TEST_F (ToolTest, HelpExplainsEveryCommandWithAnExample)
{
    // Help needs no plug-in, so no bundle is passed. Each page must name its own command and hold
    // an example.
    for (const char* command : { "info", "render", "snapshot", "presets", "preset" })
    {
        const auto result = run ({ "help", command }, false);
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_TRUE (result.output.contains ("vovu " + juce::String (command))) << result.output;
        EXPECT_TRUE (result.output.contains ("Example")) << result.output;
    }
    const auto overview = run ({ "--help" }, false);
    EXPECT_EQ (overview.exitCode, 0);
    for (const char* command : { "vovu info", "vovu render", "vovu snapshot", "vovu presets", "vovu preset save" })
        EXPECT_TRUE (overview.output.contains (command)) << overview.output;
}

TEST_F (ToolTest, UnknownCommandShowsTheOverview)
{
    // The error has to name the unknown word and show the overview too, so both texts are looked
    // for in the same output.
    const auto result = run ({ "mix", "in.wav" }, false);
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (result.output.contains ("unknown command \"mix\"")) << result.output;
    EXPECT_TRUE (result.output.contains ("vovu render [IN] OUT")) << result.output;
}
} // namespace
