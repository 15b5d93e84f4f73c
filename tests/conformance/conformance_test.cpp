// The host contract, proved in every format: one row per format the host
// loads the plug-in in (the built VST3, LV2 and CLAP, each through the
// hosting layer vovu uses), one test per promise the contract makes. Every
// render is compared with the VST3's: after latency compensation the formats
// give the same samples within 1e-6. Adding a format means adding a row.

#include <gtest/gtest.h>

#include "hosting/PluginHost.h"
#include "plugin/FactoryPresets.h"
#include "plugin/ParameterTable.h"
#include "plugin/ParameterText.h"
#include "plugin/engine/EngineParameters.h"
#include "tests/support/FactoryBankValues.h"
#include "tests/support/WindowManagerAtoms.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace
{
using vovu::hosting::HostedPlugin;
using vovu::hosting::PluginFormat;
using vovu::parametertext::Setting;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float sameSamples = 1.0e-6f;   // the largest difference between two formats' samples

// ------------------------------------------------------------------ rows --
struct FormatRow
{
    PluginFormat format;
    const char* bundle;
    bool bankHasCategories;   // the format's preset list carries each preset's category
};

const FormatRow vst3Row { PluginFormat::vst3, VOVU_BUILT_BUNDLE, true };

const FormatRow formatRows[] = {
    vst3Row,
    { PluginFormat::lv2, VOVU_BUILT_LV2_BUNDLE, false },
    { PluginFormat::clap, VOVU_BUILT_CLAP, true },
};

// ------------------------------------------------------------- hosting --
// One plug-in loaded through the hosting layer, as vovu loads it.
struct Session
{
    explicit Session (const FormatRow& row) : host (row.format)
    {
        juce::String error;
        if (! host.scan (juce::File (row.bundle), error))
        {
            failure = error;
            return;
        }
        plugin = host.open (sampleRate, blockSize, failure);
    }

    vovu::hosting::PluginHost host;
    std::unique_ptr<HostedPlugin> plugin;
    juce::String failure;
};

#define OPEN_SESSION(name, row)                                    \
    Session name (row);                                            \
    ASSERT_NE (name.plugin, nullptr) << name.failure.toStdString()

// A playing transport at a fixed tempo in 4/4.
class Transport : public juce::AudioPlayHead
{
public:
    explicit Transport (std::optional<double> tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds (static_cast<double> (position) / sampleRate);
        if (bpm)
        {
            const double beats = static_cast<double> (position) / sampleRate * *bpm / 60.0;
            info.setBpm (*bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition (beats);
            info.setPpqPositionOfLastBarStart (std::floor (beats / 4.0) * 4.0);
            info.setBarCount (static_cast<juce::int64> (beats / 4.0));
        }
        return info;
    }

    juce::int64 position = 0;

private:
    std::optional<double> bpm;
};

// What one render asks of the host.
struct RenderSpec
{
    juce::Array<Setting> settings;
    std::optional<double> bpm;
    bool bypass = false;
    // A change made at this input sample, wherever it falls in a block (the
    // host splits the block there).
    int changeAt = -1;
    juce::Array<Setting> change;
};

// Renders input through the plug-in as a DAW bounces a track, and returns the
// output aligned with the input (the reported latency compensated), one
// input's length. Empty with a failure added to the test when it cannot.
juce::AudioBuffer<float> render (HostedPlugin& plugin, const juce::AudioBuffer<float>& input, const RenderSpec& spec)
{
    juce::String error;
    if (! vovu::parametertext::apply (plugin, spec.settings, error))
    {
        ADD_FAILURE() << error;
        return {};
    }
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! plugin.setBusesLayout (layout))
    {
        ADD_FAILURE() << "the layout was refused";
        return {};
    }
    plugin.getBypassParameter()->setValueNotifyingHost (spec.bypass ? 1.0f : 0.0f);

    Transport transport (spec.bpm);
    plugin.setPlayHead (&transport);
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (sampleRate, blockSize);
    const int latency = plugin.getLatencySamples();

    const int length = input.getNumSamples();
    juce::AudioBuffer<float> output (2, length);
    output.clear();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < length + latency;)
    {
        int count = juce::jmin (blockSize, length + latency - start);
        if (spec.changeAt > start && spec.changeAt < start + count)
            count = spec.changeAt - start;
        if (start == spec.changeAt && ! vovu::parametertext::apply (plugin, spec.change, error))
            ADD_FAILURE() << error;

        buffer.setSize (2, count, false, false, true);
        buffer.clear();
        for (int c = 0; c < input.getNumChannels(); ++c)
            if (start < length)
                buffer.copyFrom (c, 0, input, c, start, juce::jmin (count, length - start));
        transport.position = start;
        plugin.processBlock (buffer, midi);
        midi.clear();

        for (int i = 0; i < count; ++i)
        {
            const int at = start + i - latency;
            if (at >= 0 && at < length)
                for (int c = 0; c < 2; ++c)
                    output.setSample (c, at, buffer.getSample (c, i));
        }
        start += count;
    }
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);
    return output;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
        return 1.0e9f;
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

float peak (const juce::AudioBuffer<float>& a)
{
    return a.getNumSamples() > 0 ? a.getMagnitude (0, a.getNumSamples()) : 0.0f;
}

// Deterministic noise bursts with silence between them.
juce::AudioBuffer<float> bursts (int channels, int length)
{
    juce::AudioBuffer<float> audio (channels, length);
    juce::Random random (27);
    for (int i = 0; i < length; ++i)
    {
        const bool on = (i / 6000) % 2 == 0;
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, i, on ? (random.nextFloat() * 2.0f - 1.0f) * (c == 0 ? 0.5f : 0.3f) : 0.0f);
    }
    return audio;
}

juce::AudioBuffer<float> impulse (int channels, int length, int at)
{
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();
    for (int c = 0; c < channels; ++c)
        audio.setSample (c, at, 0.8f);
    return audio;
}

// The VST3's render of the same input and spec, which every row must match.
juce::AudioBuffer<float> vst3Render (const juce::AudioBuffer<float>& input, const RenderSpec& spec)
{
    Session reference (vst3Row);
    if (reference.plugin == nullptr)
    {
        ADD_FAILURE() << reference.failure;
        return {};
    }
    return render (*reference.plugin, input, spec);
}

// The plug-in's value of a parameter in its own units, as the host reads it.
float plain (HostedPlugin& plugin, const char* id)
{
    return vovu::parametertext::plainValue (plugin, id).value_or (-12345.0f);
}

juce::Array<Setting> settings (std::initializer_list<std::pair<const char*, const char*>> list)
{
    juce::Array<Setting> result;
    for (const auto& [id, text] : list)
        result.add ({ id, text });
    return result;
}

// Settings that reach every parameter kind (a skewed range, a choice, a switch, dB).
const auto someSettings = settings ({ { "time", "137 ms" }, { "feedback", "62%" }, { "mix", "45%" }, { "character", "Iron" },
                                      { "tone", "3.2 kHz" }, { "lowcut", "180 Hz" }, { "wobble", "20%" }, { "pingpong", "On" },
                                      { "output", "-2.5 dB" }, { "drive", "30%" } });

// The first sample after from whose magnitude on channel 0 reaches half the
// largest in [from, to).
int onset (const juce::AudioBuffer<float>& audio, int from, int to)
{
    const float largest = audio.getMagnitude (0, from, to - from);
    for (int i = from; i < to; ++i)
        if (std::abs (audio.getSample (0, i)) >= 0.5f * largest && largest > 0.0f)
            return i;
    return -1;
}

const bankvalues::PresetRow* bankRow (const char* name)
{
    for (const auto& row : bankvalues::rows)
        if (juce::String (row.name) == name)
            return &row;
    return nullptr;
}

class Conformance : public ::testing::TestWithParam<FormatRow>
{
protected:
    const FormatRow& row() const { return GetParam(); }
    PluginFormat format() const { return GetParam().format; }
};

// ============================================================== columns ==

// The host's tempo reaches the plug-in: synced quarter notes come one beat
// apart at 60 and at 150 BPM.
TEST_P (Conformance, TempoSyncAtTwoTempos)
{
    for (const double bpm : { 60.0, 150.0 })
    {
        SCOPED_TRACE (bpm);
        OPEN_SESSION (session, row());
        const int at = 4800;
        const auto input = impulse (2, static_cast<int> (sampleRate * 1.6), at);
        RenderSpec spec;
        spec.settings = settings ({ { "sync", "On" }, { "division", "1/4" }, { "feedback", "30%" }, { "mix", "50%" }, { "wobble", "0%" } });
        spec.bpm = bpm;
        const auto out = render (*session.plugin, input, spec);
        ASSERT_EQ (out.getNumSamples(), input.getNumSamples());

        const int dry = onset (out, 0, at + 480);
        const int echo = onset (out, at + 4800, out.getNumSamples());
        ASSERT_GE (dry, 0);
        ASSERT_GT (echo, dry);
        const double spacingMs = (echo - dry) * 1000.0 / sampleRate;
        EXPECT_NEAR (spacingMs, 60000.0 / bpm, 2.0);
        EXPECT_LE (largestDifference (out, vst3Render (input, spec)), sameSamples);
    }
}

// A parameter changed between two samples of a block (the host splits the
// block there) takes effect there, the same way in every format.
TEST_P (Conformance, ParameterChangeMidBlock)
{
    OPEN_SESSION (session, row());
    const auto input = bursts (2, 36000);
    RenderSpec spec;
    spec.settings = someSettings;
    spec.changeAt = 3 * blockSize + 217;
    spec.change = settings ({ { "mix", "80%" }, { "output", "-9 dB" } });
    const auto out = render (*session.plugin, input, spec);
    ASSERT_EQ (out.getNumSamples(), input.getNumSamples());
    EXPECT_LE (largestDifference (out, vst3Render (input, spec)), sameSamples);

    RenderSpec unchanged = spec;
    unchanged.changeAt = -1;
    OPEN_SESSION (other, row());
    const auto without = render (*other.plugin, input, unchanged);
    // The output is aligned with the input: the change is heard from the
    // output sample that the input sample at the change became.
    const int heardFrom = spec.changeAt - session.plugin->getLatencySamples();
    ASSERT_GT (heardFrom, 0);
    juce::AudioBuffer<float> before (2, heardFrom), beforeWithout (2, heardFrom);
    for (int c = 0; c < 2; ++c)
    {
        before.copyFrom (c, 0, out, c, 0, heardFrom);
        beforeWithout.copyFrom (c, 0, without, c, 0, heardFrom);
    }
    EXPECT_LE (largestDifference (before, beforeWithout), sameSamples);   // nothing changed before it
    EXPECT_GT (largestDifference (out, without), 0.01f);                   // and it was heard after it
}

// The host reads the values the plug-in runs: after a state restore and
// after a preset load, in the plug-in's own texts. (The LV2's host reads them
// from the patch:Set messages the plug-in sends as it runs: every parameter
// must be announced, not only those that changed.)
TEST_P (Conformance, HostReadsTheCurrentValuesAfterARestoreAndAPresetLoad)
{
    juce::MemoryBlock blob;
    std::map<juce::String, juce::String> shown;
    {
        OPEN_SESSION (source, row());
        juce::String error;
        ASSERT_TRUE (vovu::parametertext::apply (*source.plugin, someSettings, error)) << error;
        ASSERT_TRUE (source.plugin->pluginState (blob, error)) << error;
        for (const auto& s : someSettings)
            shown[s.id] = vovu::parametertext::find (*source.plugin, s.id)->getCurrentValueAsText();
    }

    OPEN_SESSION (restored, row());
    juce::String error;
    ASSERT_TRUE (restored.plugin->restorePluginState (blob.getData(), blob.getSize(), error)) << error;
    for (const auto& s : someSettings)
    {
        SCOPED_TRACE (s.id.toStdString());
        auto* parameter = vovu::parametertext::find (*restored.plugin, s.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getCurrentValueAsText(), shown[s.id]);
    }
    EXPECT_EQ (vovu::parametertext::find (*restored.plugin, "feedback")->getCurrentValueAsText(), "62%");
    EXPECT_EQ (vovu::parametertext::find (*restored.plugin, "character")->getCurrentValueAsText(), "Iron");

    // A preset of the bank, loaded the way the format loads it.
    const juce::Array<juce::File> folders { juce::File (VOVU_PRESET_DIR) };
    const auto presets = restored.plugin->presets (folders);
    const auto wanted = std::find_if (presets.begin(), presets.end(), [] (const auto& p) { return p.name == "Dub Siren Spiral"; });
    ASSERT_NE (wanted, presets.end());
    ASSERT_TRUE (restored.plugin->loadPreset (*wanted, error)) << error;
    const auto* values = bankRow ("Dub Siren Spiral");
    ASSERT_NE (values, nullptr);
    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE (bankvalues::ids[i]);
        EXPECT_TRUE (bankvalues::sameValue (plain (*restored.plugin, bankvalues::ids[i]), values->values[static_cast<size_t> (i)]))
            << plain (*restored.plugin, bankvalues::ids[i]) << " vs " << values->values[static_cast<size_t> (i)];
    }
    EXPECT_EQ (vovu::parametertext::find (*restored.plugin, "feedback")->getCurrentValueAsText(), "106%");
}

// Bypass from the very first sample: the input itself, latency compensated,
// as the VST3's own bypass gives it.
TEST_P (Conformance, BypassFromTheFirstSample)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        OPEN_SESSION (session, row());
        const auto input = bursts (channels, 20000);
        RenderSpec spec;
        spec.settings = someSettings;
        spec.bypass = true;
        const auto out = render (*session.plugin, input, spec);
        ASSERT_EQ (out.getNumSamples(), input.getNumSamples());
        EXPECT_LE (largestDifference (out, vst3Render (input, spec)), sameSamples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (c, i), input.getSample (juce::jmin (c, channels - 1), i), sameSamples) << "channel " << c << " sample " << i;
    }
}

// A mono input through the layout the format offers.
TEST_P (Conformance, MonoInput)
{
    OPEN_SESSION (session, row());
    const auto input = bursts (1, 30000);
    RenderSpec spec;
    spec.settings = someSettings;
    const auto out = render (*session.plugin, input, spec);
    ASSERT_EQ (out.getNumSamples(), input.getNumSamples());
    EXPECT_GT (peak (out), 0.05f);
    EXPECT_LE (largestDifference (out, vst3Render (input, spec)), sameSamples);
}

// The latency is reported and compensated: the formats' renders are the same samples.
TEST_P (Conformance, LatencyCompensation)
{
    OPEN_SESSION (session, row());
    OPEN_SESSION (reference, vst3Row);
    const auto input = bursts (2, 30000);
    RenderSpec spec;
    spec.settings = someSettings;
    const auto out = render (*session.plugin, input, spec);
    EXPECT_GT (session.plugin->getLatencySamples(), 0);
    const auto expected = render (*reference.plugin, input, spec);
    EXPECT_EQ (session.plugin->getLatencySamples(), reference.plugin->getLatencySamples());
    EXPECT_LE (largestDifference (out, expected), sameSamples);
}

// The host knows the tail: the plug-in's own eight seconds.
TEST_P (Conformance, Tail)
{
    OPEN_SESSION (session, row());
    session.plugin->prepareToPlay (sampleRate, blockSize);
    EXPECT_DOUBLE_EQ (session.plugin->getTailLengthSeconds(), pluginTailSeconds);
    EXPECT_DOUBLE_EQ (session.plugin->getTailLengthSeconds(), 8.0);
    session.plugin->releaseResources();
}

// A state saved in this format restores here and in every other format, and
// a state saved in any other format restores here: the same sound follows.
TEST_P (Conformance, StateRoundTripAndCrossFormatRestore)
{
    const auto input = bursts (2, 24000);
    RenderSpec direct;
    direct.settings = someSettings;
    const auto expected = vst3Render (input, direct);

    for (const auto& other : formatRows)
    {
        SCOPED_TRACE (vovu::hosting::formatName (other.format).toStdString());
        for (const bool fromHere : { true, false })
        {
            SCOPED_TRACE (fromHere ? "saved here" : "restored here");
            juce::MemoryBlock blob;
            juce::String error;
            {
                OPEN_SESSION (source, fromHere ? row() : other);
                ASSERT_TRUE (vovu::parametertext::apply (*source.plugin, someSettings, error)) << error;
                ASSERT_TRUE (source.plugin->pluginState (blob, error)) << error;
            }
            OPEN_SESSION (target, fromHere ? other : row());
            ASSERT_TRUE (target.plugin->restorePluginState (blob.getData(), blob.getSize(), error)) << error;

            // The restored plug-in saves the same state again.
            juce::MemoryBlock again;
            ASSERT_TRUE (target.plugin->pluginState (again, error)) << error;
            EXPECT_EQ (again, blob);

            EXPECT_LE (largestDifference (render (*target.plugin, input, {}), expected), sameSamples);
        }
    }
}

// The factory bank as the format lists it: all eighteen by name (and
// category where the format carries one), each loaded by name giving the
// preset's sound.
TEST_P (Conformance, FactoryBankListedAndAPresetLoadedByName)
{
    OPEN_SESSION (session, row());
    const juce::Array<juce::File> folders { juce::File (VOVU_PRESET_DIR) };
    const auto presets = session.plugin->presets (folders);
    ASSERT_EQ (presets.size(), static_cast<size_t> (numFactoryPresets));
    for (const auto& factory : factoryPresets)
    {
        SCOPED_TRACE (factory.name);
        const auto listed = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.name == factory.name; });
        ASSERT_NE (listed, presets.end());
        if (row().bankHasCategories)
        {
            EXPECT_EQ (listed->category, juce::String (factory.category));
        }
    }

    for (const char* name : { "Quarter Note Tube", "Wide Ping-Pong" })
    {
        SCOPED_TRACE (name);
        OPEN_SESSION (loaded, row());
        const auto listed = loaded.plugin->presets (folders);
        const auto preset = std::find_if (listed.begin(), listed.end(), [&] (const auto& p) { return p.name == name; });
        ASSERT_NE (preset, listed.end());
        juce::String error;
        ASSERT_TRUE (loaded.plugin->loadPreset (*preset, error)) << error;

        const auto input = bursts (2, 24000);
        RenderSpec tempo;
        tempo.bpm = 100.0;
        const auto out = render (*loaded.plugin, input, tempo);
        RenderSpec direct = tempo;
        direct.settings = presetSettings (*findFactoryPreset (name));
        EXPECT_LE (largestDifference (out, vst3Render (input, direct)), sameSamples);
    }
}

#if JUCE_LINUX
const WindowManagerAtomsBeforeMain windowManagerAtoms;
#endif

// The editor opens at its size and closes again, twice.
TEST_P (Conformance, EditorOpenedAndClosed)
{
#if JUCE_LINUX
    if (juce::SystemStats::getEnvironmentVariable ("VOVU_EDITOR_DISPLAY", {}) != "1")
        GTEST_SKIP() << "needs the virtual display of tests/host/run-with-xvfb.sh (CTest: conformance.EditorUnderXvfb)";
    ASSERT_TRUE (windowManagerAtoms.created) << windowManagerAtoms.error;

    OPEN_SESSION (session, row());
    ASSERT_TRUE (session.plugin->hasEditor());
    session.plugin->prepareToPlay (sampleRate, blockSize);
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (session.plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpMessages (300);
        EXPECT_EQ (editor->getWidth(), 860);
        EXPECT_EQ (editor->getHeight(), 530);
        editor.reset();
        pumpMessages (50);
    }
    session.plugin->releaseResources();
    session.plugin.reset();
    pumpMessages (50);
#else
    GTEST_SKIP() << "the editor is opened under an X server";
#endif
}

INSTANTIATE_TEST_SUITE_P (Formats, Conformance, ::testing::ValuesIn (formatRows),
                          [] (const ::testing::TestParamInfo<FormatRow>& format)
                          { return vovu::hosting::formatName (format.param.format).toStdString(); });
} // namespace
