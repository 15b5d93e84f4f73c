// The LV2 as a Linux host that is not the framework meets it (lilv, through
// tests/lv2/Lv2Host), and the same plug-in in both formats side by side: the
// VST3 through the framework's VST3 hosting, the LV2 through lilv.

#include <gtest/gtest.h>

#include "plugin/FactoryPresets.h"
#include "plugin/ParameterTable.h"
#include "tests/lv2/Lv2Host.h"
#include "tests/support/FactoryBankValues.h"
#include "tests/support/HostileInputs.h"
#include "hosting/PluginHost.h"

#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace
{
// The rate for both formats. At 48000 frames a second, one block of 256 frames below lasts about
// 5.3 ms.
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 256;
// The largest gap allowed between two samples, as an absolute amplitude. Neighbouring floats
// between 0.5 and 1 lie about 6e-8 apart, so this leaves room for some sixteen rounding steps
// there and no audible difference.
constexpr float formatTolerance = 1.0e-6f;
// VOVU_LV2_URI has to be a string literal: the next line joins it to another literal at compile
// time.
const std::string pluginUri = VOVU_LV2_URI;
// The one property under which blobOf looks for the state text and stateOf puts it. If the two
// used different keys, blobOf would give an empty block.
const char* const stateStringKey = VOVU_LV2_URI ":StateString";

// Builds the URI by which the LV2 side knows a parameter: the plug-in's URI, a colon and the bare
// id, so "mix" becomes the plug-in's URI followed by ":mix". The maps of announced and expected
// values use these URIs as keys.
std::string parameterUri (const char* id)
{
    return pluginUri + ":" + id;
}

// A stereo test signal: plucked tones on the left, a click train and a
// slower tone on the right, so echoes, ping-pong and saturation all show.
juce::AudioBuffer<float> testSignal (int numSamples)
{
    // The fixed seed makes the noise repeat from call to call, so two runs of a test see the same
    // samples and a shorter signal equals the start of a longer one.
    juce::AudioBuffer<float> signal (2, numSamples);
    juce::Random random (1234);
    for (int i = 0; i < numSamples; ++i)
    {
        // The envelope starts again every half second and has fallen to exp(-3), about 5 %, by
        // then. The sine runs on from t: 330 Hz makes 165 whole cycles in half a second, so a new
        // pluck starts at a zero crossing.
        const auto t = static_cast<double> (i) / sampleRate;
        const auto pluck = std::exp (-6.0 * std::fmod (t, 0.5)) * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t);
        signal.setSample (0, i, static_cast<float> (0.5 * pluck) + 0.01f * (random.nextFloat() - 0.5f));
        // A click every 12000 samples is one every 0.25 s, the first at sample 0. That gives even
        // a one-frame block something to process, where both sines are still at zero. At 0.25 s
        // the 110 Hz tone has made 27.5 cycles and crosses zero again, so the clicks stand at
        // about 0.8.
        signal.setSample (1, i, (i % 12000 == 0 ? 0.8f : 0.0f)
                                 + static_cast<float> (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)));
    }
    return signal;
}

// A setting written the way each format takes it: text through the VST3
// parameter's own parsing, the plain value in the units of the LV2 Turtle.
struct Setting
{
    // The bare id, as in parameterFacts. hostedParameter turns it into a name for the VST3,
    // parameterUri into a URI for the LV2.
    const char* id;
    // Has to mean the same value as plain: "60%" goes with 0.6f, "Iron" with 2.0f. If they
    // disagree, the two formats run different settings and the comparison fails for a reason that
    // lies in the test.
    const char* text;
    float plain;
};

// Finds a hosted VST3 parameter in two steps: the id gives the display name through
// parameterFacts, and the name is looked up among the instance's parameters. The names must
// therefore differ from one another. An unknown id or a name the instance does not show gives
// nullptr; the parameter returned belongs to the instance.
juce::AudioProcessorParameter* hostedParameter (juce::AudioPluginInstance& instance, const char* id)
{
    for (const auto& fact : parameterFacts)
        if (juce::String (fact.id) == id)
            for (auto* p : instance.getParameters())
                if (p->getName (64) == fact.name)
                    return p;
    return nullptr;
}

// Gives both formats the same settings. It returns void because ASSERT_NE needs that, and a failed
// assertion leaves this function alone, not the test that called it.
void apply (juce::AudioPluginInstance& vst3, lv2host::Instance& lv2, std::initializer_list<Setting> settings)
{
    for (const auto& s : settings)
    {
        auto* p = hostedParameter (vst3, s.id);
        ASSERT_NE (p, nullptr) << s.id;
        // getValueForText yields the normalised value from 0 to 1 that the VST3 takes. The LV2
        // message on the next line waits for the next run, so apply belongs before the block that
        // is to hear the change.
        p->setValueNotifyingHost (p->getValueForText (s.text));
        lv2.setParameter (parameterUri (s.id), s.plain);
    }
}

// The VST3 half of the comparison. A failed scan or creation leaves instance null and the reason
// in the error string, so a test has to check instance before using it.
struct Vst3Side
{
    // Declared before instance, and so destroyed after it: the instance goes while its host still
    // stands.
    vovu::hosting::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    explicit Vst3Side (juce::String& error)
    {
        if (host.scan (juce::File (VOVU_BUILT_BUNDLE), error))
            instance = newInstance (error);
    }

    // Another instance, on the stereo track a DAW offers (the LV2 has stereo ports), prepared.
    std::unique_ptr<juce::AudioPluginInstance> newInstance (juce::String& error)
    {
        // Returns nullptr on failure. The caller owns the instance returned; the formats test
        // makes a second one here in mid-run to restore into.
        auto made = host.createInstance (sampleRate, static_cast<int> (blockSize), error);
        if (made == nullptr)
            return nullptr;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        // The buses are settled before prepareToPlay, which sets the plug-in up for the layout it
        // has at that moment. If stereo is refused, the instance is dropped with the return.
        if (! made->setBusesLayout (layout))
        {
            error = "the VST3 refused stereo in and out";
            return nullptr;
        }
        made->prepareToPlay (sampleRate, static_cast<int> (blockSize));
        return made;
    }
};

// Runs the same block of input through both formats and writes the results at the same offset.
// start plus blockSize must lie within the input and both outputs.
void runBlock (juce::AudioPluginInstance& vst3, lv2host::Instance& lv2, const juce::AudioBuffer<float>& input, int start,
               juce::AudioBuffer<float>& vst3Out, juce::AudioBuffer<float>& lv2Out)
{
    const auto n = static_cast<int> (blockSize);
    // The VST3 works in place, so it gets a copy. The input must stay as it is, because the LV2
    // reads it afterwards.
    juce::AudioBuffer<float> buffer (2, n);
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, input, ch, start, n);
    juce::MidiBuffer midi;
    vst3.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        vst3Out.copyFrom (ch, start, buffer, ch, 0, n);

    // The LV2 has separate inputs and outputs, so it reads the shared input directly and writes
    // straight into its result. Settings waiting from apply go out with this run.
    lv2.run ({ input.getReadPointer (0, start), input.getReadPointer (1, start) },
             { lv2Out.getWritePointer (0, start), lv2Out.getWritePointer (1, start) }, blockSize);
}

// Goes by the channels and samples of a, so b must have at least as many of both. An empty a gives
// 0, which is why the tests that use this also check that there is sound to compare.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}

// The framework's LV2 state keeps the state blob as text in its own
// base-64 form; these two turn one into the other.
juce::MemoryBlock blobOf (const lv2host::SavedState& state)
{
    // Without the key the block stays empty, and valuesIn then gives an empty map. The text is
    // read up to its terminating zero, which an atom:String counts among its bytes.
    juce::MemoryBlock block;
    const auto found = state.properties.find (stateStringKey);
    if (found != state.properties.end())
        block.fromBase64Encoding (juce::String::fromUTF8 (found->second.bytes.data(), static_cast<int> (std::strlen (found->second.bytes.data()))));
    return block;
}

// The reverse of blobOf: wraps any blob, a broken one too, as the property a host would hand back.
// The tests use it to carry VST3 state into the LV2 and to feed in defective states.
lv2host::SavedState stateOf (const juce::MemoryBlock& blob)
{
    lv2host::SavedState state;
    const auto text = blob.toBase64Encoding();
    auto& value = state.properties[stateStringKey];
    value.type = LV2_ATOM__String;
    // getNumBytesAsUTF8 leaves out the terminating zero; the 1 adds it, so a text of 10 bytes is
    // stored as 11. strlen in blobOf relies on that zero.
    value.bytes.assign (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1);
    // Marks the value as plain bytes that may be copied as they are and that mean the same on
    // another machine, which holds for text.
    value.flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return state;
}

// What a DAW keeps of the VST3: the component's state. The framework's VST3
// hosting hands it over inside a wrapper of its own.
juce::MemoryBlock componentState (juce::AudioPluginInstance& vst3)
{
    // Takes the wrapper apart: the hosted bytes are XML in JUCE's binary form, and the IComponent
    // child holds the plug-in's own blob as base-64 text. If either is not there, the result is an
    // empty block, so a caller should check the size before comparing values.
    juce::MemoryBlock hosted, component;
    vst3.getStateInformation (hosted);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), static_cast<int> (hosted.getSize())))
        if (auto* c = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (c->getAllSubText());
    return component;
}

// Builds the wrapper that componentState takes apart, so that a bare blob, even one saved by the
// LV2, can go in through setStateInformation. The child's name must be the same in both functions.
void restoreComponentState (juce::AudioPluginInstance& vst3, const juce::MemoryBlock& component)
{
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (wrapper, hosted);
    vst3.setStateInformation (hosted.getData(), static_cast<int> (hosted.getSize()));
}

// Reads a state blob into parameter id and value text. The map sorts by id, so two blobs compare
// equal whatever the order of their elements, but the texts must match character for character. A
// blob that is not XML gives an empty map; if an id comes twice, the last one stays.
std::map<juce::String, juce::String> valuesIn (const juce::MemoryBlock& blob)
{
    std::map<juce::String, juce::String> values;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize())))
        for (auto* e : xml->getChildIterator())
            values[e->getStringAttribute ("id")] = e->getStringAttribute ("value");
    return values;
}
} // namespace

// The same values, each within what a float of its size holds: a text read
// by the plug-in directly and one handed over through the VST3 controller can
// end a rounding step apart.
void expectSameValues (const std::map<juce::String, juce::String>& actual, const std::map<juce::String, juce::String>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (const auto& [id, text] : expected)
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (actual.count (id), 1u);
        const auto a = actual.at (id).getDoubleValue(), e = text.getDoubleValue();
        EXPECT_NEAR (a, e, 1.0e-6 * std::max (1.0, std::abs (e)));
    }
}

TEST (Lv2Host, LilvIsTheSystemLibraryNotTheFrameworksCopy)
{
    // dladdr tells which loaded file an address lies in. Had lilv_world_new been linked from a
    // copy compiled into the test program, the file named would be the program itself and not the
    // liblilv library.
    Dl_info info {};
    // Zero means that the address belongs to no loaded file; info then holds no file name to look
    // at.
    ASSERT_NE (dladdr (reinterpret_cast<void*> (&lilv_world_new), &info), 0);
    EXPECT_NE (juce::String (info.dli_fname).indexOf ("liblilv"), -1) << info.dli_fname;
}

TEST (Lv2Host, LoadsTheBundleByItsUriWithStereoInAndOutAndALatencyPort)
{
    lv2host::World world;
    const auto* plugin = world.findPlugin (pluginUri);
    ASSERT_NE (plugin, nullptr) << "LV2_PATH=" << juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {});

    // lilv hands over a new node that the caller must free. The check in between is an EXPECT, so
    // that a failure still reaches the free.
    LilvNode* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Osprane Vovu");
    lilv_node_free (name);
    LilvNode* type = lilv_new_uri (world.get(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNode* delayClass = lilv_new_uri (world.get(), LV2_CORE__DelayPlugin);
    // Asks the loaded data whether the statement "this plug-in is of the type DelayPlugin" is
    // there.
    EXPECT_TRUE (lilv_world_ask (world.get(), lilv_plugin_get_uri (plugin), type, delayClass));
    lilv_node_free (delayClass);
    lilv_node_free (type);

    // An Instance keeps a reference to its World, so the world has to be declared first and
    // outlive it. This holds in the other tests too.
    lv2host::Instance instance (world, pluginUri, sampleRate, blockSize);
    // A failed start shows in error() and not as an exception, so it is checked before the
    // instance is used further.
    ASSERT_TRUE (instance.error().empty()) << instance.error();
    EXPECT_EQ (instance.numAudioInputs(), 2);
    EXPECT_EQ (instance.numAudioOutputs(), 2);
    EXPECT_TRUE (instance.hasLatencyPort());
}

TEST (Lv2Host, TheTurtleListsTheFourteenParametersWithTheirRangesDefaultsAndNames)
{
    lv2host::World world;
    const auto* plugin = world.findPlugin (pluginUri);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = lv2host::writableParameters (world, plugin);
    // With equal counts and each entry of the table found below, the Turtle has no parameter that
    // the table lacks.
    ASSERT_EQ (parameters.size(), static_cast<size_t> (numParameters));

    for (const auto& fact : parameterFacts)
    {
        SCOPED_TRACE (fact.id);
        const auto found = std::find_if (parameters.begin(), parameters.end(),
                                         [&] (const lv2host::Parameter& p) { return p.uri == parameterUri (fact.id); });
        ASSERT_NE (found, parameters.end());
        EXPECT_EQ (found->label, fact.name);
        EXPECT_FLOAT_EQ (found->minimum, fact.start);
        EXPECT_FLOAT_EQ (found->maximum, fact.end);
        // The margin grows with the top of the range, since the default went through decimal text:
        // an end of 1 allows 0.0001, an end of 2000 allows 0.2.
        EXPECT_NEAR (found->defaultValue, fact.defaultValue, 1.0e-4f * std::max (1.0f, std::abs (fact.end)));

        // A parameter tells its kind by the type of its values, as LV2
        // parameters do (port properties are for ports).
        const char* const expectedRange = fact.kind == ParameterKind::toggle   ? LV2_ATOM__Bool
                                          : fact.kind == ParameterKind::choice ? LV2_ATOM__Int
                                                                               : LV2_ATOM__Float;
        // The values' type must follow the parameter's kind, because a host picks the atom type it
        // sends from it.
        EXPECT_EQ (found->range, expectedRange);
        EXPECT_FALSE (found->hasPortProperty);

        // A host that offers a stepped parameter's scale points as a list
        // sends their values as they are: in the parameter's units.
        if (fact.kind != ParameterKind::real)
        {
            // A stepped parameter has a point for each whole number in its range, both ends
            // included: 0 to 3 makes 3 - 0 + 1 = 4 points. The points are sorted by value, so the
            // one at index k must be start + k.
            ASSERT_EQ (found->scalePoints.size(), static_cast<size_t> (fact.end - fact.start + 1.0f));
            for (size_t k = 0; k < found->scalePoints.size(); ++k)
                EXPECT_EQ (found->scalePoints[k].first, fact.start + static_cast<float> (k));
        }
    }
}

TEST (Lv2Host, EveryCharacterPickedByItsScalePointIsTheOneItNames)
{
    lv2host::World world;
    const auto* plugin = world.findPlugin (pluginUri);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = lv2host::writableParameters (world, plugin);
    const auto character = std::find_if (parameters.begin(), parameters.end(),
                                         [] (const lv2host::Parameter& p) { return p.uri == parameterUri (ParamIDs::character); });
    ASSERT_NE (character, parameters.end());
    ASSERT_EQ (character->scalePoints.size(), 4u);

    lv2host::Instance instance (world, pluginUri, sampleRate, blockSize);
    ASSERT_TRUE (instance.error().empty()) << instance.error();
    // The audio does not matter here. Messages travel with a run, so a run is needed for the
    // plug-in to get the parameter at all.
    const std::vector<float> silence (blockSize, 0.0f);
    std::vector<float> left (blockSize), right (blockSize);
    for (const auto& [value, label] : character->scalePoints)
    {
        SCOPED_TRACE (label);
        instance.setParameter (character->uri, value);
        instance.run ({ silence.data(), silence.data() }, { left.data(), right.data() }, blockSize);
        lv2host::SavedState state;
        ASSERT_TRUE (instance.saveState (state));
        // The index comes from the state the plug-in saved and not from the value sent, so it
        // shows what the plug-in made of the message.
        const auto index = valuesIn (blobOf (state)).at ("character").getIntValue();
        // A second list of the names, by index, apart from the Turtle. The point with value 2 must
        // be labelled "Iron", names[2]; two labels swapped in the Turtle would fail here. The two
        // bounds checks that follow keep the index inside the array.
        const char* const names[] = { "Tube", "Tape", "Iron", "BBD" };
        ASSERT_GE (index, 0);
        ASSERT_LT (index, 4);
        EXPECT_EQ (label, names[index]);
    }
}

TEST (Lv2Host, TheEditorIsAFixedSizeUi)
{
    lv2host::World world;
    const auto* plugin = world.findPlugin (pluginUri);
    ASSERT_NE (plugin, nullptr);
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    // Asserted before the first entry is taken, since an empty collection has no UI to give.
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    // The statements about the UI may sit in a data file of their own. They have to be loaded into
    // the world before lilv_world_ask can find them.
    lilv_world_load_resource (world.get(), lilv_ui_get_uri (ui));

    LilvNode* optional = lilv_new_uri (world.get(), LV2_CORE__optionalFeature);
    LilvNode* noUserResize = lilv_new_uri (world.get(), "http://lv2plug.in/ns/extensions/ui#noUserResize");
    // Looks for noUserResize among the UI's optional features: a host that knows the feature keeps
    // the window's size, one that does not can still open it.
    EXPECT_TRUE (lilv_world_ask (world.get(), lilv_ui_get_uri (ui), optional, noUserResize));
    lilv_node_free (noUserResize);
    lilv_node_free (optional);
    // The collection owns ui, so it is freed after the last use of ui.
    lilv_uis_free (uis);
}

TEST (Lv2Host, StateSavedThroughTheStateInterfaceRestoresIntoAFreshInstance)
{
    lv2host::World world;
    lv2host::Instance first (world, pluginUri, sampleRate, blockSize);
    ASSERT_TRUE (first.error().empty()) << first.error();

    const std::vector<float> silence (blockSize, 0.0f);
    std::vector<float> left (blockSize), right (blockSize);
    first.setParameter (parameterUri (ParamIDs::time), 640.0f);
    first.setParameter (parameterUri (ParamIDs::character), 3.0f);
    first.setParameter (parameterUri (ParamIDs::pingPong), 1.0f);
    first.setParameter (parameterUri (ParamIDs::output), -6.5f);
    // setParameter has merely queued the four values. Without this run the state saved below would
    // still hold the ones from the start.
    first.run ({ silence.data(), silence.data() }, { left.data(), right.data() }, blockSize);

    lv2host::SavedState saved;
    ASSERT_TRUE (first.saveState (saved));
    ASSERT_EQ (saved.properties.count (stateStringKey), 1u);
    EXPECT_EQ (saved.properties.at (stateStringKey).type, LV2_ATOM__String);

    const auto values = valuesIn (blobOf (saved));
    // 640, 3, 1 and -6.5 have exact float forms, so these four are compared with plain equality.
    EXPECT_EQ (values.at ("time").getFloatValue(), 640.0f);
    EXPECT_EQ (values.at ("character").getFloatValue(), 3.0f);
    EXPECT_EQ (values.at ("pingpong").getFloatValue(), 1.0f);
    EXPECT_EQ (values.at ("output").getFloatValue(), -6.5f);

    lv2host::Instance fresh (world, pluginUri, sampleRate, blockSize);
    // Restored before its first run, as a host does when it opens a session. The next save must
    // then give the same texts as the first instance did.
    ASSERT_TRUE (fresh.restoreState (saved));
    lv2host::SavedState again;
    ASSERT_TRUE (fresh.saveState (again));
    EXPECT_EQ (valuesIn (blobOf (again)), values);

    // The host hears of the restored values as patch:Set messages.
    fresh.run ({ silence.data(), silence.data() }, { left.data(), right.data() }, blockSize);
    // A reference into the instance, which holds the values of the last run; another run replaces
    // them.
    const auto& told = fresh.notifiedValues();
    ASSERT_EQ (told.count (parameterUri (ParamIDs::time)), 1u);
    EXPECT_FLOAT_EQ (told.at (parameterUri (ParamIDs::time)), 640.0f);
}

TEST (Lv2Host, AStateThatIsNoBlobIsIgnored)
{
    lv2host::World world;
    lv2host::Instance instance (world, pluginUri, sampleRate, blockSize);
    ASSERT_TRUE (instance.error().empty()) << instance.error();
    lv2host::SavedState before;
    ASSERT_TRUE (instance.saveState (before));

    juce::MemoryBlock junk;
    // The 11 bytes of the text without its terminating zero. stateOf encodes them properly under
    // the right key, so they get past the base-64 step and are turned down as a state.
    junk.append ("not a state", 11);
    // The result is not looked at: whether or not the restore reports a failure, the values must
    // stay as they were.
    instance.restoreState (stateOf (junk));
    lv2host::SavedState after;
    ASSERT_TRUE (instance.saveState (after));
    EXPECT_EQ (valuesIn (blobOf (after)), valuesIn (blobOf (before)));
}

// Every hostile state found so far, restored through lilv as an LV2 host
// restores a session: it returns at once and, being defective, changes nothing.
TEST (Lv2Host, HostileStatesReturnQuicklyAndChangeNothing)
{
    lv2host::World world;
    lv2host::Instance instance (world, pluginUri, sampleRate, blockSize);
    ASSERT_TRUE (instance.error().empty()) << instance.error();
    // Puts a value set by a host into the state, so the comparison covers more than the values
    // from the start.
    instance.setParameter (parameterUri (ParamIDs::mix), 0.7f);
    std::vector<float> silence (blockSize, 0.0f), left (blockSize), right (blockSize);
    instance.run ({ silence.data(), silence.data() }, { left.data(), right.data() }, blockSize);
    // Saved once, before the loop. The instance is shared by all inputs, so a value changed by one
    // of them would also show in the next comparison with this state.
    lv2host::SavedState before;
    ASSERT_TRUE (instance.saveState (before));

    for (const auto& input : hostile::inputs())
    {
        SCOPED_TRACE (input.what);
        // Built outside the timed call, so that encoding the input does not count towards the time
        // limit.
        const auto state = stateOf (input.state);
        EXPECT_LT (hostile::secondsFor ([&] { instance.restoreState (state); }), hostile::timeBoundSeconds);
        lv2host::SavedState after;
        // The save after each input also shows that the instance still works, even for inputs
        // whose values are not compared.
        ASSERT_TRUE (instance.saveState (after));
        if (input.refused)
        {
            EXPECT_EQ (valuesIn (blobOf (after)), valuesIn (blobOf (before)));
        }
    }
}

TEST (Formats, Vst3AndLv2GiveTheSameSamplesWithAParameterChangeAndAStateRestore)
{
    juce::String error;
    Vst3Side vst3 (error);
    ASSERT_NE (vst3.instance, nullptr) << error;
    ASSERT_TRUE (error.isEmpty()) << error;

    lv2host::World world;
    // Held by pointer, so that a fresh instance can take its place at restoreBlock.
    auto lv2 = std::make_unique<lv2host::Instance> (world, pluginUri, sampleRate, blockSize);
    ASSERT_TRUE (lv2->error().empty()) << lv2->error();

    constexpr int numBlocks = 240; // 1.28 s
    // Block 80 starts at sample 20480, about 0.43 s, and block 160 at 40960, about 0.85 s. This
    // splits the run into three equal parts: first settings, changed settings, restored instances.
    constexpr int changeBlock = 80, restoreBlock = 160;
    const auto input = testSignal (numBlocks * static_cast<int> (blockSize));
    // The buffers start with undefined content. Their length is a whole number of blocks, so the
    // loop writes every sample before they are compared.
    juce::AudioBuffer<float> vst3Out (2, input.getNumSamples()), lv2Out (2, input.getNumSamples());

    apply (*vst3.instance, *lv2, { { "time", "250", 250.0f }, { "feedback", "60%", 0.6f }, { "mix", "50%", 0.5f },
                                   { "character", "Iron", 2.0f }, { "wobble", "30%", 0.3f }, { "pingpong", "On", 1.0f },
                                   { "drive", "40%", 0.4f } });

    for (int b = 0; b < numBlocks; ++b)
    {
        // Changes settings between two blocks while the first ones are in use, on both sides
        // before the same sample.
        if (b == changeBlock)
            apply (*vst3.instance, *lv2, { { "time", "400", 400.0f }, { "character", "Tape", 1.0f }, { "tone", "3000", 3000.0f } });

        if (b == restoreBlock)
        {
            // Each format's saved state goes into a fresh instance of the
            // other format: one blob for both.
            const auto vst3Blob = componentState (*vst3.instance);
            // Two empty blobs would give two empty maps, and the comparisons below would pass
            // without comparing anything.
            ASSERT_GT (vst3Blob.getSize(), 0u);
            lv2host::SavedState lv2State;
            ASSERT_TRUE (lv2->saveState (lv2State));
            EXPECT_EQ (valuesIn (blobOf (lv2State)), valuesIn (vst3Blob));

            auto freshVst3 = vst3.newInstance (error);
            ASSERT_NE (freshVst3, nullptr) << error;
            // The states cross over: the VST3 gets the blob saved by the LV2, and the LV2 below
            // gets the one saved by the VST3.
            restoreComponentState (*freshVst3, blobOf (lv2State));
            auto freshLv2 = std::make_unique<lv2host::Instance> (world, pluginUri, sampleRate, blockSize);
            ASSERT_TRUE (freshLv2->restoreState (stateOf (vst3Blob)));

            // Both took the settings over, not just their defaults.
            EXPECT_EQ (valuesIn (componentState (*freshVst3)), valuesIn (vst3Blob));
            lv2host::SavedState restoredLv2State;
            ASSERT_TRUE (freshLv2->saveState (restoredLv2State));
            EXPECT_EQ (valuesIn (blobOf (restoredLv2State)), valuesIn (vst3Blob));
            // 400 was set at changeBlock; the first setting was 250. So the blob carries the later
            // change and not the settings from the beginning.
            EXPECT_EQ (valuesIn (vst3Blob).at ("time").getFloatValue(), 400.0f);

            // Both sides change over between the same two blocks, so the new instances start
            // together at sample 40960 and can go on being compared.
            vst3.instance = std::move (freshVst3);
            lv2 = std::move (freshLv2);
        }

        const auto start = b * static_cast<int> (blockSize);
        runBlock (*vst3.instance, *lv2, input, start, vst3Out, lv2Out);

        // Checked on the first block of each pair of instances, and after the run, since the LV2
        // writes its latency port while running.
        if (b == 0 || b == restoreBlock)
        {
            EXPECT_EQ (lv2->reportedLatency(), static_cast<float> (vst3.instance->getLatencySamples()));
        }
    }

    // Without this, the latency comparisons above would also pass if both sides reported 0.
    EXPECT_GT (vst3.instance->getLatencySamples(), 0);
    // Two silent outputs would not differ either, so there must be sound for the comparison below
    // to mean something.
    EXPECT_GT (vst3Out.getMagnitude (0, input.getNumSamples()), 0.05f);
    EXPECT_LE (largestDifference (vst3Out, lv2Out), formatTolerance);
}

TEST (Lv2Host, TheFactoryBankIsListedAsPresetsAndEachRestoresItsValues)
{
    lv2host::World world;
    const auto* plugin = world.findPlugin (pluginUri);
    ASSERT_NE (plugin, nullptr);
    juce::String error;

    LilvNode* presetClass = lilv_new_uri (world.get(), LV2_PRESETS__Preset);
    LilvNode* labelProperty = lilv_new_uri (world.get(), "http://www.w3.org/2000/01/rdf-schema#label");
    // Gives the presets that belong to this plug-in, as nodes. Their labels and states become
    // readable once lilv_world_load_resource has loaded each one.
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
    EXPECT_EQ (lilv_nodes_size (presets), static_cast<unsigned> (numFactoryPresets));

    std::set<std::string> listed;
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world.get(), preset);
        LilvNode* label = lilv_world_get (world.get(), preset, labelProperty, nullptr);
        ASSERT_NE (label, nullptr);
        // Copied before the node is freed, because the characters belong to the node.
        const std::string name = lilv_node_as_string (label);
        lilv_node_free (label);
        SCOPED_TRACE (name);
        listed.insert (name);
        const auto* row = std::find_if (std::begin (bankvalues::rows), std::end (bankvalues::rows),
                                        [&name] (const auto& r) { return name == r.name; });
        ASSERT_NE (row, std::end (bankvalues::rows));

        // A new instance for each preset, so a value that a preset fails to set cannot be covered
        // by one left over from the preset before.
        lv2host::Instance instance (world, pluginUri, sampleRate, blockSize);
        ASSERT_TRUE (instance.error().empty()) << instance.error();
        // The state is read with the world's own URI map. Its numbers mean something only within
        // that map, so the plug-in has to work with the same one.
        LilvState* state = lilv_state_new_from_world (world.get(), world.urids().mapFeatureData(), preset);
        ASSERT_NE (state, nullptr);
        // The null arguments leave out the callback that would set port values. What is restored
        // goes through the plug-in's state interface.
        lilv_state_restore (state, instance.get(), nullptr, nullptr, 0, instance.featureList());
        lilv_state_free (state);

        lv2host::SavedState saved;
        ASSERT_TRUE (instance.saveState (saved));
        const auto values = valuesIn (blobOf (saved));
        for (size_t p = 0; p < std::size (bankvalues::ids); ++p)
        {
            ASSERT_EQ (values.count (bankvalues::ids[p]), 1u) << bankvalues::ids[p];
            const auto actual = values.at (bankvalues::ids[p]).getFloatValue();
            EXPECT_TRUE (bankvalues::sameValue (actual, row->values[p])) << bankvalues::ids[p] << ": " << actual << ", not " << row->values[p];
        }
    }
    // A set counts equal names once, so together with the node count above this shows that no two
    // presets share a label.
    EXPECT_EQ (listed.size(), static_cast<size_t> (numFactoryPresets));

    lilv_nodes_free (presets);
    lilv_node_free (labelProperty);
    lilv_node_free (presetClass);
}

namespace
{
// The values the plug-in runs, as its own saved state holds them.
std::map<std::string, float> runningValues (lv2host::Instance& instance)
{
    // The ids become full URIs, so the map can be laid beside notifiedValues and presetValues. If
    // the save fails the map is empty.
    std::map<std::string, float> values;
    lv2host::SavedState state;
    if (instance.saveState (state))
        for (const auto& [id, text] : valuesIn (blobOf (state)))
            values[parameterUri (id.toRawUTF8())] = text.getFloatValue();
    return values;
}

// Lets one block pass and drops its sound. What counts is the exchange around it: waiting messages
// go in, and the plug-in's answers for this run can be read afterwards. frames must not exceed the
// longest run the instance was made for.
void runSilence (lv2host::Instance& instance, uint32_t frames = blockSize)
{
    const std::vector<float> silence (frames, 0.0f);
    std::vector<float> left (frames), right (frames);
    instance.run ({ silence.data(), silence.data() }, { left.data(), right.data() }, frames);
}

void expectAnnouncedValues (const std::map<std::string, float>& told, const std::map<std::string, float>& expected)
{
    // The size is checked as well as each entry, so an announcement beyond the fourteen parameters
    // fails too.
    ASSERT_EQ (told.size(), static_cast<size_t> (numParameters));
    for (const auto& [uri, value] : expected)
    {
        SCOPED_TRACE (uri);
        ASSERT_EQ (told.count (uri), 1u);
        // The margin follows the size of the value: 640 may be off by 0.00064, and values up to 1
        // by 0.000001.
        EXPECT_NEAR (told.at (uri), value, 1.0e-6f * std::max (1.0f, std::abs (value)));
    }
}

// Loads the factory preset of that name as an LV2 host does: lilv reads the
// preset's state from the bundle and restores it into the instance.
bool loadPreset (lv2host::World& world, lv2host::Instance& instance, const std::string& name)
{
    const auto* plugin = world.findPlugin (pluginUri);
    if (plugin == nullptr)
        return false;
    LilvNode* presetClass = lilv_new_uri (world.get(), LV2_PRESETS__Preset);
    LilvNode* labelProperty = lilv_new_uri (world.get(), "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
    // Stays false if no preset has the name or if its state cannot be read.
    bool loaded = false;
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world.get(), preset);
        LilvNode* label = lilv_world_get (world.get(), preset, labelProperty, nullptr);
        const bool matches = label != nullptr && name == lilv_node_as_string (label);
        // Comes after the comparison, which still reads the node's text. label may be null here,
        // and lilv_node_free accepts that.
        lilv_node_free (label);
        if (! matches)
            continue;
        if (LilvState* state = lilv_state_new_from_world (world.get(), world.urids().mapFeatureData(), preset))
        {
            lilv_state_restore (state, instance.get(), nullptr, nullptr, 0, instance.featureList());
            lilv_state_free (state);
            // Tells that the state was read and handed over. lilv_state_restore returns nothing,
            // so whether the plug-in runs the values has to be checked separately.
            loaded = true;
        }
        break;
    }
    lilv_nodes_free (presets);
    lilv_node_free (labelProperty);
    lilv_node_free (presetClass);
    return loaded;
}

// The name has to be one of the bank's rows, spelled as it is there.
const bankvalues::PresetRow& bankRow (const char* name)
{
    const auto* row = std::find_if (std::begin (bankvalues::rows), std::end (bankvalues::rows),
                                    [name] (const auto& r) { return std::string (name) == r.name; });
    return *row;
}

// The bank's values under parameter URIs. ids and a row's values go by the same index p, so the
// order of the one must follow the other.
std::map<std::string, float> presetValues (const char* name)
{
    std::map<std::string, float> values;
    const auto& row = bankRow (name);
    for (size_t p = 0; p < std::size (bankvalues::ids); ++p)
        values[parameterUri (bankvalues::ids[p])] = row.values[p];
    return values;
}
} // namespace

// A host reads the current values with a patch:Get that names no property
// (jalv, Ardour and qtractor ask so when they open their controls): the
// plug-in answers with a patch:Set for each of the fourteen parameters, at
// the values it runs.
struct ReadBackCase
{
    // Also becomes the last part of the test's name, so it must be unique among the cases and made
    // of letters, digits and underscores.
    const char* what;
    // A plain function pointer, so the lambdas given for it must capture nothing. An assertion
    // that fails inside one ends that lambda and not the test.
    void (*prepare) (lv2host::World&, lv2host::Instance&);
    const char* preset; // the factory preset whose values the answer must carry, or nullptr
};

class PatchGetOfAll : public ::testing::TestWithParam<ReadBackCase>
{
};

TEST_P (PatchGetOfAll, IsAnsweredWithEveryValueThePluginRuns)
{
    lv2host::World world;
    lv2host::Instance instance (world, pluginUri, sampleRate, blockSize);
    ASSERT_TRUE (instance.error().empty()) << instance.error();
    runSilence (instance); // the start's own announcements
    GetParam().prepare (world, instance);
    // Delivers what prepare queued and takes up the announcements it sets off, so the run after
    // the request holds nothing but the answer.
    runSilence (instance);

    // A preset is measured against the factory bank's table; the other cases are measured against
    // what the plug-in itself saves.
    const auto expected = GetParam().preset != nullptr ? presetValues (GetParam().preset) : runningValues (instance);
    if (GetParam().preset != nullptr)
        expectAnnouncedValues (runningValues (instance), expected); // the plug-in runs the preset

    instance.requestAllValues();
    runSilence (instance);
    // This counts messages, while the map below counts distinct parameters. With both at
    // numParameters, each parameter was sent exactly once.
    EXPECT_EQ (instance.numNotifications(), static_cast<size_t> (numParameters));
    expectAnnouncedValues (instance.notifiedValues(), expected);

    // Asked again without a change, it answers again.
    instance.requestAllValues();
    runSilence (instance);
    expectAnnouncedValues (instance.notifiedValues(), expected);

    // Unasked and unchanged, it sends nothing.
    runSilence (instance);
    EXPECT_EQ (instance.numNotifications(), 0u);
}

INSTANTIATE_TEST_SUITE_P (
    Lv2Host, PatchGetOfAll,
    ::testing::Values (
        ReadBackCase { "Defaults", [] (lv2host::World&, lv2host::Instance&) {}, nullptr },
        ReadBackCase { "AfterPatchSet",
                       [] (lv2host::World&, lv2host::Instance& instance)
                       {
                           instance.setParameter (parameterUri (ParamIDs::time), 640.0f);
                           instance.setParameter (parameterUri (ParamIDs::character), 3.0f);
                           instance.setParameter (parameterUri (ParamIDs::sync), 1.0f);
                           instance.setParameter (parameterUri (ParamIDs::output), -6.5f);
                       },
                       nullptr },
        ReadBackCase { "AfterPresetDarkDubChamber",
                       [] (lv2host::World& world, lv2host::Instance& instance) { ASSERT_TRUE (loadPreset (world, instance, "Dark Dub Chamber")); },
                       "Dark Dub Chamber" },
        ReadBackCase { "AfterPresetDottedEighthLead",
                       [] (lv2host::World& world, lv2host::Instance& instance) { ASSERT_TRUE (loadPreset (world, instance, "Dotted Eighth Lead")); },
                       "Dotted Eighth Lead" }),
    [] (const ::testing::TestParamInfo<ReadBackCase>& row) { return std::string (row.param.what); });

// A patch:Get that names one parameter is answered for that one alone; one
// that names something else, or another subject, goes unanswered.
TEST (Lv2Host, PatchGetOfOneParameterIsAnsweredForThatOneAlone)
{
    lv2host::World world;
    lv2host::Instance instance (world, pluginUri, sampleRate, blockSize);
    ASSERT_TRUE (instance.error().empty()) << instance.error();
    ASSERT_TRUE (loadPreset (world, instance, "Triplet Bounce"));
    // Takes up the announcements that follow a preset load. Otherwise they would arrive with the
    // first answer and spoil its count of 1.
    runSilence (instance);
    const auto expected = presetValues ("Triplet Bounce");

    for (const auto& fact : parameterFacts)
    {
        SCOPED_TRACE (fact.id);
        instance.requestValue (parameterUri (fact.id));
        runSilence (instance);
        EXPECT_EQ (instance.numNotifications(), 1u);
        const auto& told = instance.notifiedValues();
        ASSERT_EQ (told.count (parameterUri (fact.id)), 1u);
        EXPECT_NEAR (told.at (parameterUri (fact.id)), expected.at (parameterUri (fact.id)), 1.0e-6f * std::max (1.0f, std::abs (expected.at (parameterUri (fact.id)))));
    }

    // Has the form of a parameter's URI but an id the plug-in does not know, so no message may
    // come back.
    instance.requestValue (pluginUri + ":nosuchparameter");
    runSilence (instance);
    EXPECT_EQ (instance.numNotifications(), 0u);
}

// After a state restore or a preset load a host hears every value, changed or
// not, so its controls show what the plug-in runs.
TEST (Lv2Host, AfterAStateRestoreOrAPresetEveryParameterIsAnnounced)
{
    lv2host::World world;
    lv2host::Instance instance (world, pluginUri, sampleRate, blockSize);
    ASSERT_TRUE (instance.error().empty()) << instance.error();

    // The instance's start announces every value.
    runSilence (instance);
    expectAnnouncedValues (instance.notifiedValues(), runningValues (instance));
    runSilence (instance);
    EXPECT_EQ (instance.numNotifications(), 0u);

    // Its own state back: nothing changes, and everything is announced.
    instance.setParameter (parameterUri (ParamIDs::mix), 0.7f);
    // Delivers the new mix and takes up whatever the plug-in sends about it, so the run after the
    // restore shows the announcements of the restore alone.
    runSilence (instance);
    lv2host::SavedState saved;
    ASSERT_TRUE (instance.saveState (saved));
    ASSERT_TRUE (instance.restoreState (saved));
    runSilence (instance);
    // The state restored is the one the plug-in already runs, so all fourteen messages come from
    // the restore and not from a changed value.
    EXPECT_EQ (instance.numNotifications(), static_cast<size_t> (numParameters));
    expectAnnouncedValues (instance.notifiedValues(), runningValues (instance));
    EXPECT_NEAR (instance.notifiedValues().at (parameterUri (ParamIDs::mix)), 0.7f, 1.0e-6f);

    // A preset that leaves most values at their defaults: all fourteen are announced.
    ASSERT_TRUE (loadPreset (world, instance, "Subtle Doubler"));
    runSilence (instance);
    EXPECT_EQ (instance.numNotifications(), static_cast<size_t> (numParameters));
    expectAnnouncedValues (instance.notifiedValues(), presetValues ("Subtle Doubler"));
}

// Hosts announce their block lengths in several forms (Audacity gives its
// maxBlockLength atom:Int the size of a 64-bit count, some hosts give none);
// the plug-in starts with each and processes finite audio at the lengths the
// host then runs, falling back safely where the announcement is absurd.
struct BlockLengthCase
{
    const char* what;
    lv2host::BlockLengthOffer offer;
    // Must not be empty. The lengths may exceed what the offer announces: one case names 256 and
    // then runs 1000 frames.
    std::vector<uint32_t> runs; // the block lengths the host then runs, in frames
};

class BlockLengthOptions : public ::testing::TestWithParam<BlockLengthCase>
{
};

using Form = lv2host::BlockLengthOffer::Form;

// value is passed on as it is, absurd or not. With Form::none it is not announced, and
// nominalValue counts only when nominal is true.
lv2host::BlockLengthOffer offerOf (Form form, int64_t value, bool nominal = false, int32_t nominalValue = 0)
{
    lv2host::BlockLengthOffer offer;
    offer.maxForm = form;
    offer.maxValue = value;
    offer.nominal = nominal;
    offer.nominalValue = nominalValue;
    return offer;
}

TEST_P (BlockLengthOptions, TheInstanceStartsAndProcessesFiniteAudio)
{
    const auto& param = GetParam();
    // Sizes the host's side and the buffers below, whatever the offer tells the plug-in. The two
    // numbers are separate on purpose.
    const auto longest = *std::max_element (param.runs.begin(), param.runs.end());
    lv2host::World world;
    lv2host::Instance instance (world, pluginUri, sampleRate, longest, param.offer);
    ASSERT_TRUE (instance.error().empty()) << instance.error();
    instance.setParameter (parameterUri (ParamIDs::time), 20.0f);
    instance.setParameter (parameterUri (ParamIDs::mix), 0.5f);

    const auto input = testSignal (static_cast<int> (longest));
    std::vector<float> left (longest), right (longest);
    // Repeating the list makes the lengths also grow again: 512, 100, 1 is followed by 512, so a
    // full block comes right after a single frame.
    for (int pass = 0; pass < 3; ++pass)
        for (const auto frames : param.runs)
        {
            SCOPED_TRACE (frames);
            // A frame that the plug-in leaves unwritten stays NaN and fails the check for finite
            // samples below.
            std::fill (left.begin(), left.end(), NAN);
            std::fill (right.begin(), right.end(), NAN);
            instance.run ({ input.getReadPointer (0), input.getReadPointer (1) }, { left.data(), right.data() }, frames);
            float energy = 0.0f;
            for (uint32_t i = 0; i < frames; ++i)
            {
                ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "frame " << i;
                energy += left[i] * left[i] + right[i] * right[i];
            }
            // Zeros are finite too, so there must also be sound, even in the block of one frame.
            EXPECT_GT (energy, 0.0f);
            EXPECT_GT (instance.reportedLatency(), 0.0f);
        }
}

// The absurd offers differ in kind. 1 << 40 does not fit into 32 bits, and its low 32 bits are
// zero, so a plug-in that read half of it would see 0; the shift needs int64_t, as an int is too
// narrow for it. 0x7fffffff is the largest 32-bit int, a well-formed number but a useless block
// length. The lengths run after these offers go well beyond a usual block.
INSTANTIATE_TEST_SUITE_P (
    Lv2Host, BlockLengthOptions,
    ::testing::Values (
        BlockLengthCase { "MaxAsInt", offerOf (Form::int32, 512), { 512, 100, 1 } },
        BlockLengthCase { "MaxAsLong", offerOf (Form::long64, 512), { 512, 77 } },
        BlockLengthCase { "MaxAsIntOfEightBytes", offerOf (Form::intOf8Bytes, 1024), { 1024, 333 } },
        BlockLengthCase { "NoMaxNominalGiven", offerOf (Form::none, 0, true, 256), { 256, 1000 } },
        BlockLengthCase { "NoMaxNoNominal", offerOf (Form::none, 0), { 512, 4096, 10000 } },
        BlockLengthCase { "MaxZero", offerOf (Form::int32, 0), { 256, 5000 } },
        BlockLengthCase { "MaxNegative", offerOf (Form::int32, -64), { 256, 5000 } },
        BlockLengthCase { "MaxHugeLong", offerOf (Form::long64, int64_t { 1 } << 40), { 256, 5000 } },
        BlockLengthCase { "MaxHugeIntFallsBackToNominal", offerOf (Form::int32, 0x7fffffff, true, 128), { 128, 700 } },
        BlockLengthCase { "NominalAbsurdToo", offerOf (Form::none, 0, true, -1), { 300, 9000 } }),
    [] (const ::testing::TestParamInfo<BlockLengthCase>& row) { return std::string (row.param.what); });

// Blocks longer than the length the plug-in prepared for are processed in
// pieces, sample for sample as a host that announced them gets them.
TEST (Lv2Host, ALongBlockWithoutAnAnnouncedLengthSoundsTheSameAsAnnounced)
{
    constexpr uint32_t longBlock = 10000;
    lv2host::World world;
    lv2host::Instance announced (world, pluginUri, sampleRate, longBlock, offerOf (Form::int32, longBlock));
    // The host still makes room for 10000 frames; merely the announcement to the plug-in is left
    // out.
    lv2host::Instance unannounced (world, pluginUri, sampleRate, longBlock, offerOf (Form::none, 0));
    ASSERT_TRUE (announced.error().empty()) << announced.error();
    ASSERT_TRUE (unannounced.error().empty()) << unannounced.error();

    // Four blocks of 10000 frames, about 0.83 s, so echoes also pass from one long block into the
    // next.
    const auto input = testSignal (static_cast<int> (4 * longBlock));
    juce::AudioBuffer<float> a (2, input.getNumSamples()), b (2, input.getNumSamples());
    for (auto* instance : { &announced, &unannounced })
    {
        instance->setParameter (parameterUri (ParamIDs::time), 90.0f);
        instance->setParameter (parameterUri (ParamIDs::feedback), 0.6f);
        instance->setParameter (parameterUri (ParamIDs::mix), 0.5f);
    }
    // The signal is a whole number of blocks long; the last one starts at sample 30000 and ends
    // exactly with the buffer.
    for (int start = 0; start < input.getNumSamples(); start += static_cast<int> (longBlock))
    {
        announced.run ({ input.getReadPointer (0, start), input.getReadPointer (1, start) },
                       { a.getWritePointer (0, start), a.getWritePointer (1, start) }, longBlock);
        unannounced.run ({ input.getReadPointer (0, start), input.getReadPointer (1, start) },
                         { b.getWritePointer (0, start), b.getWritePointer (1, start) }, longBlock);
    }
    // Makes sure there is sound, since two silent results would agree as well.
    EXPECT_GT (a.getMagnitude (0, input.getNumSamples()), 0.05f);
    EXPECT_LE (largestDifference (a, b), formatTolerance);
}

TEST (Lv2Host, ASampleRateThatIsNoRateIsRefused)
{
    lv2host::World world;
    // NAN is a float, and the list needs one type throughout, hence the cast. 1.0e9 is positive
    // and finite, so a check for those two alone would let it through.
    for (const double rate : { 0.0, -48000.0, static_cast<double> (NAN), 1.0e9 })
    {
        SCOPED_TRACE (rate);
        lv2host::Instance instance (world, pluginUri, rate, blockSize);
        // A refused start leaves an object that holds the reason in error(); it is still destroyed
        // as usual at the end of each pass.
        EXPECT_FALSE (instance.error().empty());
    }
}
