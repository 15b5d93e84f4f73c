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
    EXPECT_TRUE (result.output.fromFirstOccurrenceOf ("Time", false, false).trimStart().startsWith ("375 ms")) << result.output;
    EXPECT_FALSE (result.output.contains ("Latency:   0 samples")) << result.output;
}

TEST_F (ToolTest, InfoWithoutABundleFails)
{
    const auto result = run ({ "info", "--bundle", "nothing-here.vst3" }, false);
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("cannot load the plug-in")) << result.output;
}

TEST_F (ToolTest, HelpExplainsEveryCommandWithAnExample)
{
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
    const auto result = run ({ "mix", "in.wav" }, false);
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (result.output.contains ("unknown command \"mix\"")) << result.output;
    EXPECT_TRUE (result.output.contains ("vovu render [IN] OUT")) << result.output;
}
} // namespace
