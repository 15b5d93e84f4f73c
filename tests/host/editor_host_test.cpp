// The editor as a host meets it: text measured in this build's fonts (the
// same table in the Linux and the Windows build), and the built bundle's
// editor opened and closed through the framework's VST3 and LV2 hosting on a
// virtual display while audio runs.

#include <gtest/gtest.h>

#include "common/GlyphWidth.h"

#include "editor/Typefaces.h"
#include "tests/editor/TextWidthTable.h"
#include "hosting/PluginHost.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "tests/support/WindowManagerAtoms.h"

TEST (EditorText, SampleWidthsMatchTheSharedTable)
{
    // Text of height h has an em of 0.8 h on every platform, so a sample is
    // as wide here as where the table was measured.
    for (const auto& s : textwidths::samples)
    {
        SCOPED_TRACE (s.text);
        const auto font = makeFont (s.height, s.typefaceIndex, s.tracking);
        EXPECT_NEAR (glyphStringWidth (font, s.text), s.width, textwidths::tolerancePx);
        EXPECT_NEAR (font.getExtraKerningFactor() * font.getHeight(), s.tracking * s.height, 1.0e-4f);
    }
}

#if JUCE_LINUX
namespace
{
juce::File builtBundle()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("VOVU_TEST_BUNDLE", {});
    return juce::File (overridden.isNotEmpty() ? overridden : juce::String (VOVU_BUILT_BUNDLE));
}

const WindowManagerAtomsBeforeMain windowManagerAtoms;

struct ScopedVariable
{
    ScopedVariable (const char* n, const juce::String& value)
        : name (n), previous (juce::SystemStats::getEnvironmentVariable (n, {}))
    {
        setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedVariable()
    {
        if (previous.isEmpty())
            unsetenv (name);
        else
            setenv (name, previous.toRawUTF8(), 1);
    }
    const char* name;
    juce::String previous;
};

juce::String unusedLocalAddress()
{
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const auto port = probe.getBoundPort();
    probe.close();
    return "http://127.0.0.1:" + juce::String (port) + "/versions.json";
}
} // namespace

// Each format the host loads the plug-in in, with the bundle the build made.
struct EditorFormat
{
    vovu::hosting::PluginFormat format;
    const char* bundle;
    // The framework's VST3 hosting asks the plug-in's view for a new size;
    // its LV2 hosting sizes its own frame around a fixed-size UI.
    bool hostAsksTheViewToResize;
};

class HostedEditorInFormat : public ::testing::TestWithParam<EditorFormat> {};

TEST_P (HostedEditorInFormat, OpensAtItsFixedSizeAndClosesTwentyTimesWhileAudioRuns)
{
    if (juce::SystemStats::getEnvironmentVariable ("VOVU_EDITOR_DISPLAY", {}) != "1")
        GTEST_SKIP() << "needs the virtual display of tests/host/run-with-xvfb.sh (CTest: host.EditorUnderXvfb)";

    ASSERT_TRUE (windowManagerAtoms.created) << windowManagerAtoms.error;
    juce::String error;

    // The editor's update badge asks only 127.0.0.1, where nobody answers.
    ScopedVariable updateAddress ("QUELLIS_UPDATE_URL", unusedLocalAddress());

    // The LV2 hosting searches the user's LV2 folder first: an installed
    // copy there must not stand in for the built bundle.
    struct Folder
    {
        juce::File path = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vovu-home", "", false);
        ~Folder() { path.deleteRecursively(); }
    } home;
    ASSERT_TRUE (home.path.createDirectory());
    ScopedVariable homeFolder ("HOME", home.path.getFullPathName());

    vovu::hosting::PluginHost host (GetParam().format);
    const auto bundle = GetParam().format == vovu::hosting::PluginFormat::vst3 ? builtBundle() : juce::File (GetParam().bundle);
    ASSERT_TRUE (host.scan (bundle, error)) << error;
    auto instance = host.createInstance (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->hasEditor());

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (running)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (phase));
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                if (! std::isfinite (buffer.getMagnitude (ch, 0, buffer.getNumSamples())))
                    finite = false;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    const int openings = juce::SystemStats::getEnvironmentVariable ("VOVU_EDITOR_OPENINGS", "20").getIntValue();
    for (int i = 0; i < openings; ++i)
    {
        SCOPED_TRACE (i);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpMessages (i == 0 ? 400 : 150); // several 33 ms ticks of the editor's timer

        EXPECT_EQ (editor->getWidth(), 860);
        EXPECT_EQ (editor->getHeight(), 530);
        ASSERT_EQ (editor->getNumChildComponents(), 1); // the plug-in's embedded window
        EXPECT_EQ (editor->getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 860, 530));

        if (i == 0)
        {
            EXPECT_FALSE (editor->isResizable());
        }

        if (i == 0 && GetParam().hostAsksTheViewToResize)
        {
            // The host tries another size: the plug-in's window keeps its own.
            editor->setSize (1000, 700);
            pumpMessages (100);
            EXPECT_EQ (editor->getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 860, 530));
        }

        editor.reset();
        pumpMessages (30);
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), openings * 10);
    EXPECT_TRUE (finite.load());

    instance.reset();
    pumpMessages (50);
}

INSTANTIATE_TEST_SUITE_P (HostedEditor, HostedEditorInFormat,
                          ::testing::Values (EditorFormat { vovu::hosting::PluginFormat::vst3, VOVU_BUILT_BUNDLE, true },
                                             EditorFormat { vovu::hosting::PluginFormat::lv2, VOVU_BUILT_LV2_BUNDLE, false }),
                          [] (const ::testing::TestParamInfo<EditorFormat>& row)
                          { return vovu::hosting::formatName (row.param.format).toStdString(); });

TEST (HostedEditor, AContentScaleOfTwoGivesAWindowTwiceTheSize)
{
    if (juce::SystemStats::getEnvironmentVariable ("VOVU_EDITOR_DISPLAY", {}) != "1")
        GTEST_SKIP() << "needs the virtual display of tests/host/run-with-xvfb.sh (CTest: host.EditorUnderXvfb)";

    ASSERT_TRUE (windowManagerAtoms.created) << windowManagerAtoms.error;
    juce::String error;
    ScopedVariable updateAddress ("QUELLIS_UPDATE_URL", unusedLocalAddress());

    vovu::hosting::PluginHost host;
    ASSERT_TRUE (host.scan (builtBundle(), error)) << error;
    auto instance = host.createInstance (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    pumpMessages (300);

    // The framework's hosting hands the factor to the plug-in's view
    // (IPlugViewContentScaleSupport) and takes the size the view then asks for.
    struct Case { float scale; int width, height; };
    for (const auto& c : { Case { 2.0f, 1720, 1060 }, Case { 1.0f, 860, 530 } })
    {
        SCOPED_TRACE (c.scale);
        editor->setScaleFactor (c.scale);
        pumpMessages (300);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        ASSERT_EQ (editor->getNumChildComponents(), 1); // the plug-in's embedded window
        EXPECT_EQ (editor->getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
    }

    editor.reset();
    pumpMessages (30);
    instance.reset();
    pumpMessages (50);
}
#endif
