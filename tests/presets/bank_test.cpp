// The factory bank as a host meets it: the preset files the build writes,
// loaded into the built bundle through the framework's VST3 hosting.

#include <gtest/gtest.h>

#include "plugin/FactoryPresets.h"
#include "plugin/ParameterText.h"
#include "hosting/PresetFile.h"
#include "hosting/HostedPresets.h"
#include "hosting/PluginHost.h"
#include "apps/vovu/DefaultPhrase.h"
#include "tests/support/FactoryBankValues.h"

#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace
{
// play() copies the phrase sample for sample without resampling, so the plug-in has to run at the
// phrase's own rate.
constexpr double sampleRate = vovu::tool::defaultPhraseRate;
constexpr int blockSize = 512;

// The built-in phrase through every preset peaks inside this window.
constexpr float quietestPeakDb = -18.0f, loudestPeakDb = -0.5f;
// How long the echoes of the phrase are followed, and how long a preset
// with feedback above unity is run to show that its loop stays bounded.
constexpr double tailSeconds = 8.0;
constexpr double runawaySeconds = 30.0;
constexpr float unityFeedback = 1.0f;

// No two presets lie closer than this (Euclidean distance over the
// normalised values of all parameters, each from 0 to 1).
constexpr float minimumPresetDistance = 0.3f;

// The environment variable points the tests at another bundle without a rebuild; unset or empty
// falls back to the path compiled in.
juce::File builtBundle()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("VOVU_TEST_BUNDLE", {});
    return juce::File (overridden.isNotEmpty() ? overridden : juce::String (VOVU_BUILT_BUNDLE));
}

// The preset's name is used unchanged as the file name, which is why the bank test forbids
// characters that file systems reject.
juce::File presetFile (const FactoryPreset& preset)
{
    return juce::File (VOVU_PRESET_DIR).getChildFile (juce::String (preset.name) + ".vstpreset");
}

// The bundle is scanned once, on the first call, and the same host then serves every later test in
// the process. A failed scan is reported in the test that made that first call.
vovu::hosting::PluginHost& host()
{
    static const auto shared = []
    {
        auto h = std::make_unique<vovu::hosting::PluginHost>();
        juce::String error;
        EXPECT_TRUE (h->scan (builtBundle(), error)) << error;
        return h;
    }();
    return *shared;
}

// Each call makes a new instance, so no settings or echoes pass from one test to another. A
// failure is recorded here and the null pointer is handed back.
std::unique_ptr<juce::AudioPluginInstance> freshInstance()
{
    juce::String error;
    auto instance = host().createInstance (sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// Failures to read or load are recorded but don't stop the test, so a pointer that isn't null
// shows only that the instance was created.
std::unique_ptr<juce::AudioPluginInstance> instanceFromFile (const juce::File& file)
{
    vovu::hosting::vst3preset::PresetFile preset;
    juce::String error;
    EXPECT_TRUE (vovu::hosting::vst3preset::read (file, preset, error)) << file.getFullPathName() << ": " << error;
    auto instance = freshInstance();
    if (instance != nullptr)
    {
        EXPECT_TRUE (vovu::hosting::loadPreset (*instance, preset, error)) << error;
    }
    return instance;
}

// The raw value of every parameter the instance holds, read from the state
// it saves, in the parameters' own units.
std::map<juce::String, float> stateValuesOf (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, float> values;
    vovu::hosting::vst3preset::PresetFile own;
    juce::String error;
    EXPECT_TRUE (vovu::hosting::currentPreset (instance, own, error)) << error;
    // The state is the XML that JUCE packs into binary form, with one child element per parameter
    // holding an id and a value. If the chunk is absent or can't be unpacked the map stays empty,
    // and expectTableValues then fails on its first lookup.
    if (const auto* chunk = own.find (vovu::hosting::vst3preset::componentChunk))
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk->data.getData(), static_cast<int> (chunk->data.getSize())))
            for (auto* entry : xml->getChildIterator())
                values[entry->getStringAttribute ("id")] = static_cast<float> (entry->getDoubleAttribute ("value"));
    return values;
}

// Normalised values in the order of parameterFacts, so two results can be compared position by
// position or used as points for a distance.
std::vector<float> valuesOf (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (const auto& fact : parameterFacts)
        values.push_back (vovu::parametertext::find (instance, fact.id)->getValue());
    return values;
}

// Peaks are linear gains and start at silence; db() converts them for comparison with the limits.
struct Loudness
{
    float peak = 0.0f;     // over everything
    float lastPeak = 0.0f; // over the last second
    bool finite = true;
};

// The phrase (mono, in the plug-in's starting layout), followed by silence.
Loudness play (juce::AudioPluginInstance& instance, double seconds)
{
    const auto phrase = vovu::tool::makeDefaultPhrase();
    const auto total = phrase.getNumSamples() + static_cast<int> (seconds * sampleRate);
    // The last second is counted from the end of the run, so with the lengths used here it lies
    // wholly in the silence after the phrase.
    const auto lastSecond = total - static_cast<int> (sampleRate);
    instance.prepareToPlay (sampleRate, blockSize);
    // processBlock works in place, so one buffer must have enough channels for the input and the
    // output, whichever is larger.
    juce::AudioBuffer<float> block (juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    Loudness result;
    for (int start = 0; start < total; start += blockSize)
    {
        // The final block may be shorter: a total of 1000 samples would run as 512 and then 488.
        const int n = juce::jmin (blockSize, total - start);
        // The buffer still holds the previous output. Without clearing it, that sound would go
        // back in as input once the phrase has ended.
        block.clear();
        for (int i = 0; i < n; ++i)
            if (start + i < phrase.getNumSamples())
                for (int ch = 0; ch < instance.getTotalNumInputChannels(); ++ch)
                    block.setSample (ch, i, phrase.getSample (0, start + i));
        // Shares the block's memory but is only n samples long, so the plug-in processes no more
        // than the run needs.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);
        instance.processBlock (view, midi);
        for (int ch = 0; ch < instance.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float s = view.getSample (ch, i);
                // Comparisons with NaN are false, so the peak alone could miss one. Once this flag
                // drops it stays down.
                result.finite = result.finite && std::isfinite (s);
                result.peak = juce::jmax (result.peak, std::abs (s));
                if (start + i >= lastSecond)
                    result.lastPeak = juce::jmax (result.lastPeak, std::abs (s));
            }
    }
    instance.releaseResources();
    return result;
}

// Silence gives -150 dB instead of minus infinity. The window from -18 to -0.5 dB corresponds to
// peaks of about 0.126 to 0.944.
float db (float gain) { return juce::Decibels::gainToDecibels (gain, -150.0f); }

// The test parameter is an index into factoryPresets, and expectTableValues uses the same index
// for the expected values.
class FactoryPresetFile : public ::testing::TestWithParam<int>
{
protected:
    const FactoryPreset& preset() const { return factoryPresets[GetParam()]; }
};

TEST_P (FactoryPresetFile, CarriesTheClassIdTheStateAndTheNameForBrowsers)
{
    vovu::hosting::vst3preset::PresetFile file;
    juce::String error;
    ASSERT_TRUE (vovu::hosting::vst3preset::read (presetFile (preset()), file, error)) << error;

    auto fresh = freshInstance();
    vovu::hosting::vst3preset::PresetFile own;
    ASSERT_TRUE (vovu::hosting::currentPreset (*fresh, own, error)) << error;
    // The expected class ID comes from a preset saved by the built plug-in itself, so the files
    // are checked against the bundle under test. Letter case in the ID doesn't matter.
    EXPECT_TRUE (file.classId.equalsIgnoreCase (own.classId)) << file.classId;
    EXPECT_NE (file.find (vovu::hosting::vst3preset::componentChunk), nullptr);

    const auto* infoChunk = file.find (vovu::hosting::vst3preset::infoChunk);
    ASSERT_NE (infoChunk, nullptr);
    // The text goes through JUCE's parser as well as readInfo, so the chunk has to be well-formed
    // XML and not merely something readInfo accepts.
    const auto xml = juce::parseXML (infoChunk->data.toString());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MetaInfo"));
    const auto info = vovu::hosting::vst3preset::readInfo (infoChunk->data);
    EXPECT_EQ (info.name, preset().name);
    EXPECT_EQ (info.category, preset().category);
    EXPECT_EQ (info.pluginName, "Osprane Vovu");
    EXPECT_EQ (info.pluginCategory, fresh->getPluginDescription().category);
    // Matches the raw text, so the order of the attributes and the quotes around them count too.
    EXPECT_TRUE (infoChunk->data.toString().contains ("id=\"MediaType\" value=\"VstPreset\""));
}

// The instance holds exactly the values the preset is written with.
void expectTableValues (juce::AudioPluginInstance& instance, int presetIndex)
{
    const auto& row = bankvalues::rows[presetIndex];
    // Both tables are reached by the same index, so the names are matched first; otherwise a
    // reordered table would compare one preset with another's values. A fatal failure here leaves
    // this helper, not the calling test.
    ASSERT_STREQ (row.name, factoryPresets[presetIndex].name);
    const auto values = stateValuesOf (instance);
    // Goes through the table's identifiers, so an extra entry in the saved state is not reported.
    for (size_t i = 0; i < std::size (bankvalues::ids); ++i)
    {
        const auto found = values.find (bankvalues::ids[i]);
        ASSERT_NE (found, values.end()) << bankvalues::ids[i];
        EXPECT_TRUE (bankvalues::sameValue (found->second, row.values[i])) << bankvalues::ids[i] << ": " << found->second << ", not " << row.values[i];
    }
}

TEST_P (FactoryPresetFile, LoadsThroughTheHostToExactlyTheTablesValues)
{
    auto loaded = instanceFromFile (presetFile (preset()));
    ASSERT_NE (loaded, nullptr);
    expectTableValues (*loaded, GetParam());
}

// Follows a preset out and back: file to instance, instance to bytes, bytes to a second instance.
TEST_P (FactoryPresetFile, SavedAgainFromTheLoadedInstanceGivesTheSameValues)
{
    auto loaded = instanceFromFile (presetFile (preset()));
    ASSERT_NE (loaded, nullptr);
    juce::MemoryBlock bytes;
    juce::String error;
    ASSERT_TRUE (vovu::hosting::savePreset (*loaded, preset().name, preset().category, bytes, error)) << error;

    vovu::hosting::vst3preset::PresetFile saved;
    ASSERT_TRUE (vovu::hosting::vst3preset::parse (bytes.getData(), bytes.getSize(), saved, error)) << error;

    // A second new instance is needed, because the first already holds the values and would hide a
    // load that did nothing.
    auto again = freshInstance();
    ASSERT_TRUE (vovu::hosting::loadPreset (*again, saved, error)) << error;
    // Equality alone would accept two instances that are wrong in the same way, so the table is
    // checked as well.
    EXPECT_EQ (valuesOf (*again), valuesOf (*loaded));
    expectTableValues (*again, GetParam());
}

TEST_P (FactoryPresetFile, ThePhrasePeaksInsideTheLevelWindowAndStaysFinite)
{
    auto loaded = instanceFromFile (presetFile (preset()));
    ASSERT_NE (loaded, nullptr);
    // The peak covers the phrase and the echoes after it, so repeats that build up past the limit
    // are caught too.
    const auto level = play (*loaded, tailSeconds);
    EXPECT_TRUE (level.finite);
    EXPECT_GE (db (level.peak), quietestPeakDb);
    EXPECT_LE (db (level.peak), loudestPeakDb);
}

// The presets whose feedback is above unity.
std::vector<int> presetsAboveUnity()
{
    std::vector<int> found;
    // Column 3 holds the feedback. The comparison is strict, so a preset at exactly 1.0 is left
    // out.
    for (int i = 0; i < bankvalues::numRows; ++i)
        if (bankvalues::rows[i].values[3] > unityFeedback)
            found.push_back (i);
    return found;
}

// A suite of its own can be given just the high-feedback presets without running the other preset
// tests on them a second time.
class RunawayPreset : public FactoryPresetFile
{
};

TEST_P (RunawayPreset, StaysBoundedForThirtySeconds)
{
    auto loaded = instanceFromFile (presetFile (preset()));
    ASSERT_NE (loaded, nullptr);
    // With feedback above 100% the repeats grow unless something in the loop holds them back, and
    // slow growth might not show in a short run.
    const auto level = play (*loaded, runawaySeconds);
    EXPECT_TRUE (level.finite);
    EXPECT_LE (db (level.peak), loudestPeakDb);
    EXPECT_LE (db (level.lastPeak), loudestPeakDb);
}

// GoogleTest needs names made of plain letters, digits and underscores, so spaces and punctuation
// are dropped. Names must still differ afterwards, as each test name has to be unique.
std::string presetTestName (const ::testing::TestParamInfo<int>& info)
{
    std::string name;
    // The cast matters because isalnum is undefined for negative char values.
    for (const char* p = factoryPresets[info.param].name; *p != 0; ++p)
        if (std::isalnum (static_cast<unsigned char> (*p)))
            name += *p;
    return name;
}

// Range leaves out its upper end, so the indices run from 0 to numFactoryPresets - 1.
INSTANTIATE_TEST_SUITE_P (Bank, FactoryPresetFile, ::testing::Range (0, numFactoryPresets), presetTestName);
INSTANTIATE_TEST_SUITE_P (Bank, RunawayPreset, ::testing::ValuesIn (presetsAboveUnity()), presetTestName);

// With no such preset RunawayPreset would have no cases to run, and its check would vanish
// unnoticed.
TEST (FactoryBank, HasPresetsWithFeedbackAboveUnity)
{
    EXPECT_FALSE (presetsAboveUnity().empty());
}

TEST (FactoryBank, HoldsAtLeastSixteenDistinctlyNamedOneLinePresetsWithOneFileEach)
{
    EXPECT_GE (numFactoryPresets, 16);
    std::set<juce::String> names;
    for (const auto& preset : factoryPresets)
    {
        // insert reports false for a repeat. Lower case comes first because names that differ only
        // in case would share one file on some file systems.
        EXPECT_TRUE (names.insert (juce::String (preset.name).toLowerCase()).second) << preset.name;
        EXPECT_FALSE (juce::String (preset.name).containsAnyOf ("/\\:*?\"<>|")) << preset.name;
        EXPECT_FALSE (juce::String (preset.description).containsAnyOf ("\r\n")) << preset.name;
        EXPECT_TRUE (juce::String (preset.category).isNotEmpty());
        EXPECT_TRUE (presetFile (preset).existsAsFile()) << preset.name;
    }
    // Since each preset's file was found above, an equal count means that no leftover preset file
    // lies beside them.
    EXPECT_EQ (juce::File (VOVU_PRESET_DIR).findChildFiles (juce::File::findFiles, false, "*.vstpreset").size(), numFactoryPresets);
}

TEST (FactoryBank, NoTwoPresetsAreNearCopies)
{
    std::vector<std::vector<float>> values;
    for (const auto& preset : factoryPresets)
    {
        auto loaded = instanceFromFile (presetFile (preset));
        ASSERT_NE (loaded, nullptr);
        values.push_back (valuesOf (*loaded));
    }

    // Takes each pair once. Two parameters that differ by 0.2 each give a distance of about 0.28,
    // which is too close; one flipped toggle adds a full 1 and is enough by itself.
    for (int a = 0; a < numFactoryPresets; ++a)
        for (int b = a + 1; b < numFactoryPresets; ++b)
        {
            float sum = 0.0f;
            for (size_t i = 0; i < values[0].size(); ++i)
                sum += (values[size_t (a)][i] - values[size_t (b)][i]) * (values[size_t (a)][i] - values[size_t (b)][i]);
            EXPECT_GE (std::sqrt (sum), minimumPresetDistance) << factoryPresets[a].name << " and " << factoryPresets[b].name;
        }
}
} // namespace
