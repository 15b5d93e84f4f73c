// The CLAP and the VST3 are the same plug-in: the same input, settings and
// parameter changes give the same samples through both, both report the same
// latency, and a state saved by one format restores in the other.
#include "ClapTestSupport.h"

#include "plugin/ParameterTable.h"

#include <cmath>

namespace
{
using namespace vovuclaptest;

// The largest difference allowed between the formats' samples.
constexpr float nullTolerance = 1.0e-6f;

// A setting in the VST3's normalised terms. The CLAP takes choices and
// switches by index and the continuous parameters normalised, so the value
// it is sent follows from the parameter's kind.
struct Setting
{
    const char* id;
    // Runs from 0 to 1 over the parameter's range. A switch is 0 or 1.
    float normalised;
};

// Rounding undoes the float error of a normalised choice. In a range from 0 to 3, index 1 is
// stored as about 0.3333333 and comes back as exactly 1, which the CLAP side needs as an index.
double clapValue (const Setting& s)
{
    const auto& fact = parameterFacts[parameterIndex (s.id)];
    if (fact.kind == ParameterKind::real)
        return s.normalised;
    return static_cast<double> (std::lround (fact.start + s.normalised * (fact.end - fact.start)));
}

// Inverse of the stepped case in clapValue for a range that starts at 0. In a range from 0 to 4,
// index 1 gives 0.25 and index 4 gives 1.
float choiceNormalised (const char* id, int index)
{
    const auto& fact = parameterFacts[parameterIndex (id)];
    return static_cast<float> (index) / (fact.end - fact.start);
}

// Relies on the CLAP listing its parameters in the order of the parameter table, since the table
// index is used directly on its list.
clap_id clapIdOf (const vovu::hosting::clap::ClapInstance& clap, const char* id)
{
    return clap.parameters()[static_cast<size_t> (parameterIndex (id))].id;
}

juce::AudioProcessor::BusesLayout stereoLayout()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}

// Runs both formats side by side over 200 blocks of 480 frames, which is two seconds at 48 kHz.
// Each side must get the same setting before the same block, or the samples differ for a reason
// that has nothing to do with the formats.
TEST (FormatsNull, SameSamplesThroughClapAndVst3)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    constexpr int blocks = 200;

    auto clap = createClap();
    auto vst3 = createVst3 (rate, block);
    ASSERT_NE (clap, nullptr);
    ASSERT_NE (vst3, nullptr);

    // Starting settings. The framework's VST3 hosting hands values to the
    // plug-in with the next block, so the CLAP gets them as events of its
    // first block too.
    const Setting start[] = { { ParamIDs::time, 0.3f }, { ParamIDs::feedback, 0.6f }, { ParamIDs::mix, 0.5f },
                              { ParamIDs::warmth, 0.4f }, { ParamIDs::wobble, 0.35f }, { ParamIDs::pingPong, 1.0f },
                              { ParamIDs::character, choiceNormalised (ParamIDs::character, 1) } };
    // Changes while playing: block index and setting.
    const std::pair<int, Setting> changes[] = {
        { 40, { ParamIDs::time, 0.55f } },
        { 60, { ParamIDs::character, choiceNormalised (ParamIDs::character, 3) } },
        { 80, { ParamIDs::tone, 0.2f } },
        { 100, { ParamIDs::pingPong, 0.0f } },
        { 120, { ParamIDs::drive, 0.7f } },
        { 140, { ParamIDs::output, 0.3f } },
        { 160, { ParamIDs::mix, 0.9f } },
    };

    // A VST3 takes a new bus arrangement only while it is inactive, so the layout is set between
    // the release and the prepare call.
    vst3->releaseResources();
    ASSERT_TRUE (vst3->setBusesLayout (stereoLayout()));
    vst3->prepareToPlay (rate, block);
    // The CLAP life cycle has a fixed order: activate with the rate and the smallest and largest
    // block, then start processing, then process.
    ASSERT_TRUE (clap->activate (rate, 1, block));
    ASSERT_TRUE (clap->startProcessing());

    for (const auto& s : start)
    {
        vst3->getParameters()[parameterIndex (s.id)]->setValueNotifyingHost (s.normalised);
        ASSERT_TRUE (clap->queueParameter (clapIdOf (*clap, s.id), clapValue (s)));
    }
    // Compared only after both sides are prepared, because the latency may depend on the sample
    // rate and a CLAP host may ask for it only once the plug-in is active.
    EXPECT_EQ (static_cast<int> (clap->latency()), vst3->getLatencySamples());

    // The channels get different seeds, so a format that swapped or merged them would not match
    // the other.
    const auto left = noise (static_cast<size_t> (block * blocks), 7);
    const auto right = noise (static_cast<size_t> (block * blocks), 8);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> clapLeft (block), clapRight (block);
    float largest = 0.0f, heard = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        // Changes are handed over before the block they belong to is processed on either side.
        for (const auto& [at, s] : changes)
            if (at == b)
            {
                vst3->getParameters()[parameterIndex (s.id)]->setValueNotifyingHost (s.normalised);
                // The event sits at frame 0, so the change holds from the start of the block, as
                // the value given to the VST3 does.
                ASSERT_TRUE (clap->queueParameter (clapIdOf (*clap, s.id), clapValue (s), 0));
            }

        const auto offset = static_cast<size_t> (b * block);
        // The VST3 processes in place and leaves its output in the buffer, so the input is copied
        // in again for each block. The CLAP reads the same input directly and writes to buffers of
        // its own.
        buffer.copyFrom (0, 0, left.data() + offset, block);
        buffer.copyFrom (1, 0, right.data() + offset, block);
        vst3->processBlock (buffer, midi);

        const float* in[] = { left.data() + offset, right.data() + offset };
        float* out[] = { clapLeft.data(), clapRight.data() };
        ASSERT_NE (clap->process (in, out, block), CLAP_PROCESS_ERROR);

        for (int i = 0; i < block; ++i)
        {
            // Keeps the worst difference over both channels and the whole run, so a single wrong
            // sample is enough to fail the test.
            largest = std::max ({ largest, std::abs (buffer.getSample (0, i) - clapLeft[static_cast<size_t> (i)]),
                                  std::abs (buffer.getSample (1, i) - clapRight[static_cast<size_t> (i)]) });
            heard = std::max (heard, std::abs (clapLeft[static_cast<size_t> (i)]));
        }
    }
    vst3->releaseResources();

    EXPECT_LE (largest, nullTolerance);
    EXPECT_GT (heard, 0.05f); // the comparison was of sound, not of silence
}

// The VST3 component state as the framework's VST3 hosting keeps it.
juce::MemoryBlock vst3ComponentState (juce::AudioPluginInstance& vst3)
{
    // The hosting wraps the state as XML in the framework's binary form, with the component's
    // bytes as text under IComponent. If the XML or that element is missing, the result is an
    // empty block, which the caller has to check for.
    juce::MemoryBlock whole;
    vst3.getStateInformation (whole);
    juce::MemoryBlock component;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (whole.getData(), static_cast<int> (whole.getSize())))
        if (const auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

// Hands a component state to the VST3 the way the framework's hosting does.
void setVst3ComponentState (juce::AudioPluginInstance& vst3, const void* data, size_t size)
{
    juce::XmlElement state ("VST3PluginState");
    // The framework's base64 text is its own variant that begins with the size. It has to be
    // written with toBase64Encoding so that fromBase64Encoding can read it.
    state.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());
    juce::MemoryBlock binary;
    juce::AudioProcessor::copyXmlToBinary (state, binary);
    vst3.setStateInformation (binary.getData(), static_cast<int> (binary.getSize()));
}

// Mixes continuous values, a switch and choices, so a state has to carry each kind across. The
// tests read character index 2 and division index 11 back explicitly.
const Setting stateSettings[] = { { ParamIDs::time, 0.7f }, { ParamIDs::sync, 1.0f }, { ParamIDs::feedback, 0.25f },
                                  { ParamIDs::division, choiceNormalised (ParamIDs::division, 11) },
                                  { ParamIDs::character, choiceNormalised (ParamIDs::character, 2) },
                                  { ParamIDs::lowCut, 0.45f }, { ParamIDs::drive, 0.6f } };

// Compares the displayed text for each parameter. The numbers are compared only for continuous
// ones, because the CLAP reports steps as indices where the VST3 has normalised values. A failed
// ASSERT leaves only this helper, not the test that called it.
void expectSameValues (vovu::hosting::clap::ClapInstance& clap, juce::AudioPluginInstance& vst3)
{
    const auto parameters = clap.parameters();
    ASSERT_EQ (parameters.size(), static_cast<size_t> (numParameters));
    for (int i = 0; i < numParameters; ++i)
    {
        // Names the parameter in each failure message of this round.
        SCOPED_TRACE (parameterFacts[i].id);
        auto* hosted = vst3.getParameters()[i];
        double value = 0.0;
        ASSERT_TRUE (clap.parameterValue (parameters[static_cast<size_t> (i)].id, value));
        EXPECT_EQ (clap.valueToText (parameters[static_cast<size_t> (i)].id, value), hosted->getCurrentValueAsText().toStdString());
        if (parameterFacts[i].kind == ParameterKind::real)
        {
            EXPECT_NEAR (value, hosted->getValue(), 1.0e-6);
        }
    }
}

TEST (FormatsState, ClapStateRestoresInTheVst3)
{
    auto clap = createClap();
    auto vst3 = createVst3 (48000.0, 512);
    ASSERT_NE (clap, nullptr);
    ASSERT_NE (vst3, nullptr);
    for (const auto& s : stateSettings)
        ASSERT_TRUE (clap->queueParameter (clapIdOf (*clap, s.id), clapValue (s)));
    // The instance is never activated here, so a flush and not a process call delivers the queued
    // values. It has to come before the state is saved.
    ASSERT_TRUE (clap->flushParameters());

    std::vector<uint8_t> state;
    ASSERT_TRUE (clap->saveState (state));
    setVst3ComponentState (*vst3, state.data(), state.size());
    expectSameValues (*clap, *vst3);
    // Matching values alone would also pass if both sides had kept their defaults, so one choice
    // is checked against a fixed text.
    EXPECT_EQ (vst3->getParameters()[parameterIndex (ParamIDs::character)]->getCurrentValueAsText(), "Iron");
}

// The reverse direction: values are set in the VST3, and the CLAP gets only the component's bytes
// without the hosting's XML around them.
TEST (FormatsState, Vst3StateRestoresInTheClap)
{
    auto clap = createClap();
    auto vst3 = createVst3 (48000.0, 512);
    ASSERT_NE (clap, nullptr);
    ASSERT_NE (vst3, nullptr);
    for (const auto& s : stateSettings)
        vst3->getParameters()[parameterIndex (s.id)]->setValueNotifyingHost (s.normalised);

    const auto component = vst3ComponentState (*vst3);
    // An empty block means the state could not be unwrapped, so the test stops here and does not
    // load nothing.
    ASSERT_GT (component.getSize(), 0u);
    const auto* bytes = static_cast<const uint8_t*> (component.getData());
    ASSERT_TRUE (clap->loadState (std::vector<uint8_t> (bytes, bytes + component.getSize())));
    expectSameValues (*clap, *vst3);
    double division = 0.0;
    ASSERT_TRUE (clap->parameterValue (clapIdOf (*clap, ParamIDs::division), division));
    // Index 11 was normalised on the way in and must come back as the whole index.
    EXPECT_EQ (division, 11.0);
}
} // namespace
