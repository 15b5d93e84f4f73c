/*
 * Runs the tool's render --plot and snapshot commands and judges the pictures they leave in the
 * test folder. A successful run has its PNG loaded back, its size compared exactly, and its drawn
 * pixels measured against a low threshold, so the look may change while a blank picture fails. A
 * refused run has to exit with 2 and leave no output.
 */
#include "ToolRig.h"

namespace
{
// Share of pixels that differ from the top-left one, as a measure of "not blank".
double shareOfDrawnPixels (const juce::Image& image)
{
    // The image has to be valid: with no pixels, the division below would be zero by zero.
    const auto background = image.getPixelAt (0, 0);
    int drawn = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
                ++drawn;
    // The cast comes before the division, since integer division would give 0 for any partly drawn
    // image.
    return static_cast<double> (drawn) / (image.getWidth() * image.getHeight());
}

TEST_F (ToolTest, PlotHasTheRequestedSizeAndShowsTheSignals)
{
    ASSERT_TRUE (write (file ("in.wav"), bursts (1, 24000, 48000.0), 48000.0, 24));
    const auto result = run ({ "render", "in.wav", "out.wav", "--plot", "plot.png", "--plot-size", "640x400" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("plot.png")) << result.output;

    const auto image = juce::ImageFileFormat::loadFrom (file ("plot.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 640);
    EXPECT_EQ (image.getHeight(), 400);
    // Of 256000 pixels, more than 76800 must differ from the corner.
    EXPECT_GT (shareOfDrawnPixels (image), 0.3);
}

TEST_F (ToolTest, PlotSizeOutOfBoundsIsRefused)
{
    const auto result = run ({ "render", "out.wav", "--plot", "plot.png", "--plot-size", "100000x20" });
    EXPECT_EQ (result.exitCode, 2) << result.output;
    EXPECT_FALSE (file ("plot.png").exists());
    // The audio is checked too, as a bad plot size must stop the render itself.
    EXPECT_FALSE (file ("out.wav").exists());
}

// The editor of a fresh processor, drawn without a display.
TEST_F (ToolTest, SnapshotDrawsTheEditor)
{
    const auto result = run ({ "snapshot", "editor.png", "--set", "character=Tape" }, false);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto image = juce::ImageFileFormat::loadFrom (file ("editor.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 860);
    EXPECT_EQ (image.getHeight(), 530);
    EXPECT_GT (shareOfDrawnPixels (image), 0.01);
}

TEST_F (ToolTest, SnapshotRefusesUnknownSettingsAndWritesNothing)
{
    const auto result = run ({ "snapshot", "editor.png", "--set", "colour=red" }, false);
    EXPECT_EQ (result.exitCode, 2) << result.output;
    EXPECT_TRUE (result.output.contains ("valid identifiers: time,")) << result.output;
    EXPECT_EQ (listing().size(), 0);
}

} // namespace
