/*
 * Loads the built bundle as a VST3 host would and compares what it reports and plays with literal
 * expectations. One test reads the module's factory directly. The others share a fixture that
 * scans the bundle and creates a fresh instance at 48 kHz and 512 samples for each test. The name,
 * id and default-text tables are matched by position, and the bare parameter numbers in later
 * tests are positions in those same tables. Tests that play audio call prepareToPlay before the
 * first block and releaseResources after the last.
 */
#include <gtest/gtest.h>

#include "tools/host/PluginHost.h"
#include "tools/host/HostedPresets.h"
#include "tools/host/Vst3Factory.h"
#include "tests/support/HostileInputs.h"
#include "tests/support/Signals.h"

#include <pluginterfaces/vst/vsttypes.h>

#include <cmath>

namespace
{
juce::File builtBundle()
{
    // An unset or empty variable falls back to the path compiled into the test program, so another
    // bundle can be tested without a rebuild.
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("VOVU_TEST_BUNDLE", {});
    return juce::File (overridden.isNotEmpty() ? overridden : juce::String (VOVU_BUILT_BUNDLE));
}

// This table and the two after it run in parallel: entry i of each describes the host's parameter
// i. Inserting or moving a parameter shifts the numbers used in the tests below too, such as 0 for
// Time, 3 for Feedback and 4 for Mix.
const char* const expectedNames[] = { "Time", "Sync", "Division", "Feedback", "Mix", "Warmth", "Character",
                                      "Tone", "Low Cut", "Wobble", "Ping-Pong", "Output", "Dry Drive", "Dry Drive On (old)" };
const char* const expectedIds[] = { "time", "sync", "division", "feedback", "mix", "warmth", "character",
                                    "tone", "lowcut", "wobble", "pingpong", "output", "drive", "warmdry" };
const char* const expectedDefaultTexts[] = { "375 ms", "Off", "1/8D", "40%", "30%", "30%", "Tube",
                                             "6.5 kHz", "100 Hz", "15%", "Off", "0.0 dB", "Off", "On" };

// The class id as the factory hands it over, for the platform this runs on:
// the COM-compatible order on Windows, the plain order elsewhere.
std::array<std::uint8_t, 16> expectedClassId (std::uint32_t w1, std::uint32_t w2)
{
    std::array<std::uint8_t, 16> id {};
   #if JUCE_WINDOWS
    // The first word is stored lowest byte first, and the second as two 16-bit halves, high half
    // first, each lowest byte first. So 0x9182FAEB becomes 82 91 EB FA here and 91 82 FA EB in the
    // other branch.
    const std::uint8_t head[] = { std::uint8_t (w1), std::uint8_t (w1 >> 8), std::uint8_t (w1 >> 16), std::uint8_t (w1 >> 24),
                                  std::uint8_t (w2 >> 16), std::uint8_t (w2 >> 24), std::uint8_t (w2), std::uint8_t (w2 >> 8) };
   #else
    const std::uint8_t head[] = { std::uint8_t (w1 >> 24), std::uint8_t (w1 >> 16), std::uint8_t (w1 >> 8), std::uint8_t (w1),
                                  std::uint8_t (w2 >> 24), std::uint8_t (w2 >> 16), std::uint8_t (w2 >> 8), std::uint8_t (w2) };
   #endif
    std::copy (std::begin (head), std::end (head), id.begin());
    // The last eight bytes are plain characters in the same order on every platform. The array
    // also holds a terminating zero, which the loop leaves out by stopping at 8.
    const char codes[] = "QlisOspr";
    for (int i = 0; i < 8; ++i)
        id[size_t (8 + i)] = std::uint8_t (codes[i]);
    return id;
}

juce::uint32 parameterNumber (const juce::String& id)
{
    // Each step multiplies by 31 and adds the character, wrapping as unsigned arithmetic does.
    // "mix" gives 109, then 3484, then 108124. The final mask clears the top bit, because VST3
    // keeps the upper half of the id range for the host.
    juce::uint32 hash = 0;
    for (auto c : id)
        hash = hash * 31 + static_cast<juce::uint32> (c);
    return hash & 0x7fffffffu;
}

TEST (HostedFactory, ShowsTheVendorAndExactlyTwoClasses)
{
    const auto record = vovuhost::readFactory (vovuhost::moduleBinaryInBundle (builtBundle()));
    ASSERT_TRUE (record.loaded) << record.error;

    EXPECT_EQ (record.vendor, "Corvain Audio");
    EXPECT_EQ (record.url, "");
    EXPECT_EQ (record.email, "");
    EXPECT_EQ (record.flags, 16); // Unicode
    // Fatal on a mismatch, because the loop below takes references to entries 0 and 1.
    ASSERT_EQ (record.classes.size(), 2);

    struct Expected { const char* category; std::uint32_t w2; };
    // The two classes differ only in category and in the second word of their id; the loop expects
    // everything else to be equal.
    const Expected expected[] = { { "Audio Module Class", 0x9182FAEBu }, { "Component Controller Class", 0x1234ABCDu } };

    for (int i = 0; i < 2; ++i)
    {
        const auto& c = record.classes.getReference (i);
        SCOPED_TRACE (i);
        EXPECT_EQ (c.category, expected[i].category);
        EXPECT_EQ (c.name, "Osprane Vovu");
        EXPECT_EQ (c.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_EQ (c.subCategories, "Fx|Delay");
        EXPECT_EQ (c.vendor, "Corvain Audio");
        EXPECT_EQ (c.version, "0.5.2");
        EXPECT_EQ (c.sdkVersion, kVstVersionString);
        EXPECT_EQ (c.nameUtf16, "Osprane Vovu");
        EXPECT_EQ (c.vendorUtf16, "Corvain Audio");
        EXPECT_EQ (c.versionUtf16, "0.5.2");
        EXPECT_EQ (vovuhost::toHex (c.classId), vovuhost::toHex (expectedClassId (0xABCDEF01u, expected[i].w2)));
    }

   #if ! JUCE_WINDOWS
    // The id is spelled out in full here, so a mistake in expectedClassId cannot hide a changed
    // id. Hosts find the plug-in by these bytes.
    EXPECT_EQ (vovuhost::toHex (record.classes.getReference (0).classId), "ABCDEF019182FAEB516C69734F737072");
   #else
    EXPECT_EQ (vovuhost::toHex (record.classes.getReference (0).classId), "01EFCDAB8291EBFA516C69734F737072");
   #endif
    EXPECT_TRUE (record.createdComponent);
    EXPECT_TRUE (record.rejectedUnknownClass);
}

class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // the instance without checking it for null.
        ASSERT_TRUE (host.scan (builtBundle(), error)) << error;
        instance = host.createInstance (48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override { instance.reset(); }

    juce::AudioProcessorParameter* parameter (int index) { return instance->getParameters()[index]; }

    // Declared before the instance, so it is also destroyed after it.
    vovuhost::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedPlugin, ScanListsOneDelayEffect)
{
    const auto& d = host.description();
    EXPECT_EQ (d.name, "Osprane Vovu");
    EXPECT_EQ (d.manufacturerName, "Corvain Audio");
    EXPECT_EQ (d.category, "Fx|Delay");
    EXPECT_EQ (d.version, "0.5.2");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 1);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (HostedPlugin, ParametersAppearInOrderWithTheirDefaultTexts)
{
    const auto& params = instance->getParameters();
    ASSERT_GE (params.size(), 14);

    for (int i = 0; i < 14; ++i)
    {
        auto* p = params[i];
        SCOPED_TRACE (expectedIds[i]);
        EXPECT_EQ (p->getName (128), expectedNames[i]);
        EXPECT_EQ (p->getCurrentValueAsText(), expectedDefaultTexts[i]);
        EXPECT_TRUE (p->isAutomatable());
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
        {
            // The host sees the id as the decimal text of the hashed number, so "mix" is expected
            // as "108124". Renaming an id string would therefore change the number the host knows.
            EXPECT_EQ (hosted->getParameterID(), juce::String (parameterNumber (expectedIds[i])));
        }
    }

    // The only other parameter is the wrapper's own bypass switch.
    for (int i = 14; i < params.size(); ++i)
        EXPECT_EQ (params[i], instance->getBypassParameter());
    // Needed besides the loop, which would pass without running if there were exactly 14
    // parameters.
    EXPECT_NE (instance->getBypassParameter(), nullptr);
}

TEST_F (HostedPlugin, ParameterTextsAtOtherValues)
{
    EXPECT_EQ (parameter (0)->getText (0.5f, 64), "400 ms");
    EXPECT_EQ (parameter (3)->getText (1.0f, 64), "110%");
    EXPECT_EQ (parameter (11)->getText (1.0f, 64), "+12.0 dB");
    EXPECT_EQ (parameter (11)->getText (0.0f, 64), "-24.0 dB");
    EXPECT_EQ (parameter (12)->getText (0.5f, 64), "50%");
    EXPECT_EQ (parameter (2)->getText (1.0f, 64), "1/1");
    // The percent sign is optional when text is parsed: "110" is the top of the Feedback range and
    // so maps to 1.0.
    EXPECT_NEAR (parameter (3)->getValueForText ("110"), 1.0f, 1.0e-4f);
    EXPECT_NEAR (parameter (0)->getValueForText ("400 ms"), 0.5f, 1.0e-3f);
}

TEST_F (HostedPlugin, ReportsTailProgramsAndLayouts)
{
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 8.0);
    EXPECT_LE (instance->getNumPrograms(), 1);
    if (instance->getNumPrograms() == 1)
    {
        EXPECT_EQ (instance->getProgramName (0), "");
    }
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    juce::StringArray accepted;
    for (const auto& c : vovuhost::layoutCases())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        if (instance->checkBusesLayoutSupported (layout))
            accepted.add (c.text);
    }
    // Comparing the joined list catches a layout wrongly refused as well as one wrongly accepted.
    // It also depends on the order in which layoutCases lists them.
    EXPECT_EQ (accepted.joinIntoString (", "), "mono -> mono, mono -> stereo, stereo -> stereo");
}

TEST_F (HostedPlugin, StateRoundTripsThroughTheHost)
{
    const std::pair<int, float> changes[] = { { 0, 0.8f }, { 1, 1.0f }, { 3, 0.25f }, { 6, 1.0f }, { 11, 0.1f }, { 12, 0.6f } };
    for (const auto& [index, value] : changes)
        parameter (index)->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    juce::String error;
    // A second instance starts from the defaults, so the changed values can only match if the
    // state carried them. The loop covers the untouched parameters as well.
    auto second = host.createInstance (48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (expectedIds[i]);
        EXPECT_NEAR (second->getParameters()[i]->getValue(), parameter (i)->getValue(), 1.0e-5f);
        EXPECT_EQ (second->getParameters()[i]->getCurrentValueAsText(), parameter (i)->getCurrentValueAsText());
    }
}

// Every hostile state found so far, loaded as a DAW loads a preset file: it
// returns at once and, being defective, changes no parameter.
TEST_F (HostedPlugin, HostileStatesInPresetFilesReturnQuicklyAndChangeNothing)
{
    // Moves Mix away from its 30% default, so a load that merely reset the parameters would show
    // up as a change.
    parameter (4)->setValueNotifyingHost (0.7f);
    const auto valuesNow = [this]
    {
        std::vector<float> values;
        for (auto* p : instance->getParameters())
            values.push_back (p->getValue());
        return values;
    };
    // Taken once, before any input is loaded. One instance receives all the inputs in turn, and
    // each refused one is compared exactly with this snapshot, bypass included.
    const auto before = valuesNow();

    for (const auto& input : hostile::inputs())
    {
        SCOPED_TRACE (input.what);
        vst3preset::PresetFile preset;
        juce::String error;
        // The preset container itself must parse, so that the timed call really gets a state to
        // load.
        ASSERT_TRUE (vst3preset::parse (input.presetFile.getData(), input.presetFile.getSize(), preset, error)) << error;
        EXPECT_LT (hostile::secondsFor ([&] { vovuhost::loadPreset (*instance, preset, error); }), hostile::timeBoundSeconds);
        if (input.refused)
        {
            EXPECT_EQ (valuesNow(), before);
        }
    }
}

// A pulse comes back `time` after the dry sound as the host hears it.
TEST_F (HostedPlugin, EchoReturnsAtTheDelayTime)
{
    // Fully wet with no feedback, warmth or wobble, which leaves a single clear echo to locate.
    // The texts are turned into normalised values by the parameters themselves.
    const std::pair<int, const char*> settings[] = { { 0, "100 ms" }, { 3, "0%" }, { 4, "100%" }, { 5, "0%" }, { 9, "0%" } };
    for (const auto& [index, text] : settings)
        parameter (index)->setValueNotifyingHost (parameter (index)->getValueForText (text));

    constexpr double rate = 48000.0;
    // The length of 9600 is exactly 20 of these blocks, so copying a whole block never reads past
    // the end of the input.
    constexpr int block = 480;
    instance->prepareToPlay (rate, block);
    const int latency = instance->getLatencySamples();
    EXPECT_GT (latency, 0);

    const int length = 9600;
    const double centre = 1000.0;
    const auto input = pulse (length, centre, 48);
    std::vector<float> out (static_cast<size_t> (length));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        // processBlock writes its output over the input, so the previous block's output has to be
        // wiped from both channels before the pulse goes into channel 0.
        buffer.clear();
        buffer.copyFrom (0, 0, input.data() + start, block);
        instance->processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i)));
            out[static_cast<size_t> (start + i)] = buffer.getSample (0, i);
        }
    }
    instance->releaseResources();

    // 100 ms at 48 kHz is 4800 samples, so the echo is due at 5800 plus the reported latency. The
    // check below accepts a peak 0.4 to 0.6 samples after that point.
    const double expected = centre + latency + 4800.0;
    EXPECT_NEAR (peakPosition (out, 2, length - 2) - expected, 0.5, 0.1);
    EXPECT_NEAR (peakIn (out, 0, length), 0.5f, 0.02f);
}

TEST_F (HostedPlugin, ProcessesAudioInTheDefaultLayout)
{
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    // A single full-scale sample in an otherwise silent block; the test asks only that both output
    // channels stay finite.
    buffer.setSample (0, 10, 1.0f);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    instance->releaseResources();
}
} // namespace
