// The CLAP build as a CLAP host sees it, through the project's host written
// from the clap headers: the factory, the ports, the parameter table, the
// life cycle at every usual rate and block size, parameter flushes, latency,
// tail and state.
#include "ClapTestSupport.h"

#include "plugin/ParameterTable.h"
#include "tests/support/FactoryBankValues.h"
#include "tests/support/HostileInputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using namespace vovuclaptest;

// The parameters' CLAP ids. Hosts store them in sessions and automation, so
// they never change.
constexpr clap_id stableIds[] = { 0x003652cdu, 0x00361a9bu, 0x15bd30adu, 0xf495eb85u, 0x0001a65cu, 0xd09d13b9u, 0x5d3bbb29u,
                                  0x00366972u, 0xbe9f2e6eu, 0xd15aec91u, 0xe687106au, 0xc4111901u, 0x05b6998au, 0x43052906u };
// Tables are matched by position: stableIds[i] belongs to parameterFacts[i], so a parameter added
// without an id here would leave the last lookup past the end. This checks the count only; the
// order is checked by MatchTheParameterTable.
static_assert (std::size (stableIds) == numParameters);

TEST (ClapFactory, ListsOneDelayEffectUnderTheMakersId)
{
    const auto descriptors = module().descriptors();
    // Stops the test here when the count is wrong, because front() on an empty vector is
    // undefined.
    ASSERT_EQ (descriptors.size(), 1u);
    const auto& d = *descriptors.front();
    EXPECT_STREQ (d.id, clapId);
    EXPECT_STREQ (d.name, "Osprane Vovu");
    EXPECT_STREQ (d.vendor, "Corvain Audio");
    EXPECT_STREQ (d.version, VOVU_VERSION);

    std::vector<std::string> features;
    // The feature list ends with a null pointer. A plug-in without a list leaves the vector empty,
    // which fails the comparison below instead of crashing; that comparison also fixes the order
    // of the features.
    for (auto* const* f = d.features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "delay", "stereo" }));

    std::string error;
    // An id the factory does not list must give no instance and also a reason in the error text.
    EXPECT_EQ (vovu::hosting::clap::ClapInstance::create (module(), "com.corvainaudio.something-else", error), nullptr);
    EXPECT_FALSE (error.empty());
}

TEST (ClapPorts, OneStereoPortEachWay)
{
    auto clap = createClap();
    ASSERT_NE (clap, nullptr);
    for (const bool input : { true, false })
    {
        SCOPED_TRACE (input ? "input" : "output");
        const auto ports = clap->audioPorts (input);
        ASSERT_EQ (ports.size(), 1u);
        EXPECT_EQ (ports[0].channelCount, 2u);
        EXPECT_EQ (ports[0].portType, CLAP_PORT_STEREO);
        // The flags are a bit mask, so only the bit of interest is tested and further flags may be
        // set.
        EXPECT_NE (ports[0].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }
}

// Every parameter against the parameter table: id, name, range, default and
// stepped flag; the continuous ones against the VST3's normalised defaults
// and texts, so both formats show the same control.
TEST (ClapParameters, MatchTheParameterTable)
{
    auto clap = createClap();
    auto vst3 = createVst3 (48000.0, 512);
    ASSERT_NE (clap, nullptr);
    ASSERT_NE (vst3, nullptr);

    const auto parameters = clap->parameters();
    ASSERT_EQ (parameters.size(), static_cast<size_t> (numParameters));
    // The index i runs through the parameter table, the CLAP's list, the VST3's list and stableIds
    // together, so this loop fixes the order of the parameters as well as their contents.
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& fact = parameterFacts[i];
        const auto& p = parameters[static_cast<size_t> (i)];
        auto* hosted = vst3->getParameters()[i];
        SCOPED_TRACE (fact.id);

        EXPECT_EQ (p.id, stableIds[i]);
        EXPECT_EQ (p.name, fact.name);
        EXPECT_NE (p.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ (p.stepped(), fact.kind != ParameterKind::real);

        // Continuous parameters travel as 0 to 1 in the CLAP, so their default compares with the
        // VST3's normalised one, with a tolerance because that one is a float. Stepped parameters
        // keep the table's own range, and their whole numbers must match exactly.
        if (fact.kind == ParameterKind::real)
        {
            EXPECT_EQ (p.minimum, 0.0);
            EXPECT_EQ (p.maximum, 1.0);
            EXPECT_NEAR (p.defaultValue, hosted->getDefaultValue(), 1.0e-6);
        }
        else
        {
            EXPECT_EQ (p.minimum, fact.start);
            EXPECT_EQ (p.maximum, fact.end);
            EXPECT_EQ (p.defaultValue, fact.defaultValue);
        }

        // Nothing has been set on this instance yet, so its current value must equal the default
        // it declares. The starting -1 lies outside the continuous range and is replaced by the
        // read.
        double value = -1.0;
        ASSERT_TRUE (clap->parameterValue (p.id, value));
        EXPECT_EQ (value, p.defaultValue);
        EXPECT_EQ (clap->valueToText (p.id, p.defaultValue), hosted->getText (hosted->getDefaultValue(), 64).toStdString());
    }
}

TEST (ClapParameters, ChoicesAreNamedByIndex)
{
    auto clap = createClap();
    ASSERT_NE (clap, nullptr);
    const auto division = stableIds[parameterIndex (ParamIDs::division)];
    const auto character = stableIds[parameterIndex (ParamIDs::character)];
    // A choice's plain value is its index, so the loop counter is passed directly as the value to
    // be turned into text.
    for (int i = 0; i < numDivisions; ++i)
        EXPECT_EQ (clap->valueToText (division, i), divisionFacts[i].name);
    for (int i = 0; i < static_cast<int> (std::size (characterNames)); ++i)
        EXPECT_EQ (clap->valueToText (character, i), characterNames[i]);
}

// Values handed over outside of processing (inactive, and active but not
// processing) reach the plug-in.
TEST (ClapParameters, FlushOutsideProcessingSetsValues)
{
    auto clap = createClap();
    ASSERT_NE (clap, nullptr);
    const auto character = stableIds[parameterIndex (ParamIDs::character)];
    const auto mix = stableIds[parameterIndex (ParamIDs::mix)];

    // Both changes are queued before a single flush, and activate() has not been called yet: this
    // is the inactive half of the test.
    ASSERT_TRUE (clap->queueParameter (character, 2.0));
    ASSERT_TRUE (clap->queueParameter (mix, 0.75));
    ASSERT_TRUE (clap->flushParameters());
    double value = 0.0;
    ASSERT_TRUE (clap->parameterValue (character, value));
    EXPECT_EQ (value, 2.0);
    EXPECT_EQ (clap->valueToText (character, value), "Iron");
    ASSERT_TRUE (clap->parameterValue (mix, value));
    EXPECT_NEAR (value, 0.75, 1.0e-6);

    // Active, but startProcessing() is left out on purpose. The new value 3 differs from the 2 set
    // above, so a flush that did nothing would be noticed.
    ASSERT_TRUE (clap->activate (48000.0, 1, 512));
    ASSERT_TRUE (clap->queueParameter (character, 3.0));
    ASSERT_TRUE (clap->flushParameters());
    ASSERT_TRUE (clap->parameterValue (character, value));
    EXPECT_EQ (value, 3.0);
}

TEST (ClapParameters, EventsInProcessSetValues)
{
    auto clap = createClap();
    ASSERT_NE (clap, nullptr);
    ASSERT_TRUE (clap->activate (48000.0, 1, 64));
    ASSERT_TRUE (clap->startProcessing());
    const auto pingPong = stableIds[parameterIndex (ParamIDs::pingPong)];
    // No flush follows, so process() is the only call left that can deliver this value.
    ASSERT_TRUE (clap->queueParameter (pingPong, 1.0, 10));

    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    // Input and output point to the same two buffers, so this block is also processed in place.
    const float* in[] = { left.data(), right.data() };
    float* out[] = { left.data(), right.data() };
    // Any status but an error will do: a plug-in fed silence may equally ask to continue or to
    // sleep.
    EXPECT_NE (clap->process (in, out, 64), CLAP_PROCESS_ERROR);
    double value = 0.0;
    ASSERT_TRUE (clap->parameterValue (pingPong, value));
    EXPECT_EQ (value, 1.0);
}

TEST (ClapTimes, LatencyAndTailMatchTheVst3)
{
    constexpr double rate = 48000.0;
    auto clap = createClap();
    auto vst3 = createVst3 (rate, 512);
    ASSERT_NE (clap, nullptr);
    ASSERT_NE (vst3, nullptr);
    ASSERT_TRUE (clap->hasLatency());
    ASSERT_TRUE (clap->hasTail());
    // Both formats are prepared with the same rate and block size before anything is read, since
    // both figures are compared in frames at that rate.
    ASSERT_TRUE (clap->activate (rate, 1, 512));
    vst3->prepareToPlay (rate, 512);
    // Without this, the comparison below would also pass if both formats reported no latency.
    EXPECT_GT (clap->latency(), 0u);
    EXPECT_EQ (static_cast<int> (clap->latency()), vst3->getLatencySamples());
    // The VST3 gives its tail in seconds and the CLAP in frames. The cast drops any fraction: 2.5
    // s at 48000 Hz would be 120000 frames.
    EXPECT_EQ (clap->tail(), static_cast<uint32_t> (vst3->getTailLengthSeconds() * rate));
}

// Activation at the usual rates, and blocks from 1 to 4096 frames of noise in
// blocks of changing size: finite output, and the echo is heard.
struct ActivationCase
{
    double rate;
    uint32_t block;
};

// The fixture holds no state of its own; it only gives the test its ActivationCase through
// GetParam().
class ClapActivation : public ::testing::TestWithParam<ActivationCase> {};

TEST_P (ClapActivation, ProcessesFiniteAudio)
{
    const auto [rate, block] = GetParam();
    auto clap = createClap();
    ASSERT_NE (clap, nullptr);
    // The block size is the upper limit and 1 the lower, so the smaller blocks sent below and the
    // short last one stay within what was announced.
    ASSERT_TRUE (clap->activate (rate, 1, block));
    ASSERT_TRUE (clap->startProcessing());

    // At least three full blocks, so that each of the three sizes is used: 12288 frames for a
    // block of 4096, and 8192 for a block of 1.
    const size_t length = std::max<size_t> (8192, 3 * block);
    const auto left = noise (length, 1), right = noise (length, 2);
    std::vector<float> outLeft (length), outRight (length);
    // Blocks cycle through the full size and smaller ones, as hosts send them.
    const uint32_t sizes[] = { block, std::max (1u, block / 2), std::max (1u, block / 3 + 1) };
    size_t position = 0;
    for (size_t n = 0; position < length; ++n)
    {
        // A block of 4096 cycles through 4096, 2048 and 1366 frames, then 4096 again. That makes
        // 11606, and min() cuts the next block to the 682 frames left, so the buffers are never
        // overrun.
        const auto frames = static_cast<uint32_t> (std::min<size_t> (sizes[n % 3], length - position));
        const float* in[] = { left.data() + position, right.data() + position };
        float* out[] = { outLeft.data() + position, outRight.data() + position };
        ASSERT_NE (clap->process (in, out, frames), CLAP_PROCESS_ERROR);
        position += frames;
    }
    // Undoes the start-up in reverse order: a CLAP plug-in must have stopped processing before it
    // is deactivated.
    clap->stopProcessing();
    clap->deactivate();

    double energy = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        // An ASSERT, so that the first bad frame ends the test instead of reporting thousands; a
        // NaN would also spoil the sum below.
        ASSERT_TRUE (std::isfinite (outLeft[i]) && std::isfinite (outRight[i])) << "at frame " << i;
        energy += static_cast<double> (outLeft[i]) * outLeft[i] + static_cast<double> (outRight[i]) * outRight[i];
    }
    // Silence is finite too, so the loop above would accept it. Over 8192 frames of two channels,
    // a sum of 1 is a mean square of only about 0.00006 per sample.
    EXPECT_GT (energy, 1.0);
}

// Three rates times seven block sizes give 21 cases, among them a single frame and sizes that are
// not powers of two (31 and 1000).
std::vector<ActivationCase> activationCases()
{
    std::vector<ActivationCase> cases;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const uint32_t block : { 1u, 2u, 31u, 64u, 256u, 1000u, 4096u })
            cases.push_back ({ rate, block });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, ClapActivation, ::testing::ValuesIn (activationCases()),
                          [] (const ::testing::TestParamInfo<ActivationCase>& test) {
                              // Test names may hold only letters, digits and underscores and must
                              // be unique. The cast drops the decimal point std::to_string() would
                              // print for a double, giving names such as "44100Hz_31frames".
                              return std::to_string (static_cast<int> (test.param.rate)) + "Hz_"
                                   + std::to_string (test.param.block) + "frames";
                          });

TEST (ClapState, RoundTripsBetweenInstances)
{
    auto first = createClap();
    auto second = createClap();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    const std::pair<const char*, double> changes[] = { { ParamIDs::time, 0.8 }, { ParamIDs::sync, 1.0 }, { ParamIDs::division, 11.0 },
                                                       { ParamIDs::character, 3.0 }, { ParamIDs::output, 0.1 } };
    // Only the first instance is changed. The second keeps its defaults until loadState(), so the
    // changed values can reach it only through the saved bytes.
    for (const auto& [id, value] : changes)
        ASSERT_TRUE (first->queueParameter (stableIds[parameterIndex (id)], value));
    ASSERT_TRUE (first->flushParameters());

    std::vector<uint8_t> state;
    ASSERT_TRUE (first->saveState (state));
    ASSERT_FALSE (state.empty());
    ASSERT_TRUE (second->loadState (state));

    // Goes through all the parameters, not just the five changed ones, so a state that disturbs
    // another one is caught as well.
    for (const auto id : stableIds)
    {
        double a = 0.0, b = 0.0;
        ASSERT_TRUE (first->parameterValue (id, a));
        ASSERT_TRUE (second->parameterValue (id, b));
        EXPECT_NEAR (a, b, 1.0e-6) << id;
        EXPECT_EQ (first->valueToText (id, a), second->valueToText (id, b)) << id;
    }
}

// Every hostile state found so far, loaded as a CLAP host loads a session:
// it returns at once and, being defective, changes no parameter.
TEST (ClapState, HostileStatesReturnQuicklyAndChangeNothing)
{
    auto clap = createClap();
    ASSERT_NE (clap, nullptr);
    ASSERT_TRUE (clap->queueParameter (stableIds[parameterIndex (ParamIDs::mix)], 0.7));
    ASSERT_TRUE (clap->flushParameters());

    const auto valuesNow = [&clap]
    {
        std::vector<double> values;
        for (const auto id : stableIds)
        {
            double value = 0.0;
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
            // cannot be used in a lambda that returns one.
            EXPECT_TRUE (clap->parameterValue (id, value));
            values.push_back (value);
        }
        return values;
    };
    const auto before = valuesNow();

    for (const auto& input : hostile::inputs())
    {
        SCOPED_TRACE (input.what.toStdString());
        const auto* bytes = static_cast<const uint8_t*> (input.state.getData());
        const std::vector<uint8_t> state (bytes, bytes + input.state.getSize());
        // The result of loadState() is not looked at; an input is judged by the time it takes and,
        // when marked as refused, by the parameter values afterwards.
        EXPECT_LT (hostile::secondsFor ([&] { clap->loadState (state); }), hostile::timeBoundSeconds);
        if (input.refused)
        {
            EXPECT_EQ (valuesNow(), before);
        }
    }
}
} // namespace

namespace
{
// A value the CLAP reports, in the parameter's own units (choices and
// switches are reported on their index ranges, the rest normalised).
float plainOf (const vovu::hosting::clap::ClapInstance& clap, int index)
{
    double value = 0.0;
    if (! clap.parameterValue (stableIds[index], value))
        return -12345.0f;
    const auto& fact = parameterFacts[index];
    // Continuous values go from 0 to 1 back through the table's range to their own units; the
    // others already are in them.
    return fact.kind == ParameterKind::real ? rangeFor (fact).convertFrom0to1 (static_cast<float> (value)) : static_cast<float> (value);
}

TEST (ClapParameters, TheHostingLayerNamesEachByItsClapId)
{
    // The hosting layer is given the table's text id and must answer with the CLAP id in decimal:
    // 0x0001a65c is "108124".
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (vovu::hosting::formatParameterId (vovu::hosting::PluginFormat::clap, parameterFacts[i].id), juce::String (stableIds[i]))
            << parameterFacts[i].id;
}

// The factory bank through the CLAP's preset-discovery factory: one provider
// lists the eighteen presets inside the plug-in with their names and
// categories, and the preset-load extension loads each by its key.
TEST (ClapPresets, TheDiscoveryFactoryListsTheBankWithNamesAndCategories)
{
    ASSERT_TRUE (module().hasPresetDiscovery());
    std::vector<vovu::hosting::clap::PresetEntry> presets;
    std::string error;
    ASSERT_TRUE (module().discoverPresets (presets, error)) << error;
    // Must hold before the loop, which uses the same index for the bank's rows.
    ASSERT_EQ (presets.size(), std::size (bankvalues::rows));
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        SCOPED_TRACE (p.name);
        EXPECT_EQ (p.name, bankvalues::rows[i].name);
        EXPECT_EQ (p.locationKind, static_cast<uint32_t> (CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN));
        EXPECT_TRUE (p.location.empty());
        EXPECT_FALSE (p.loadKey.empty());
        EXPECT_NE (p.flags & CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, 0u);
        EXPECT_EQ (p.pluginIds, std::vector<std::string> { clapId });
        // Fatal because the category is read with features.front() further down.
        ASSERT_FALSE (p.features.empty());
        EXPECT_FALSE (p.description.empty());
    }
    // The categories, in the bank's order of first appearance.
    std::vector<std::string> categories;
    // A linear search into a vector keeps the order in which categories turn up; a sorted set
    // would lose it.
    for (const auto& p : presets)
        if (std::find (categories.begin(), categories.end(), p.features.front()) == categories.end())
            categories.push_back (p.features.front());
    EXPECT_EQ (categories, (std::vector<std::string> { "Slapback", "Rhythmic", "Modulated", "Dub", "Ambient", "Lo-fi", "Utility" }));
}

TEST (ClapPresets, EachPresetLoadsByItsKeyAndTheHostReadsItsValues)
{
    std::vector<vovu::hosting::clap::PresetEntry> presets;
    std::string error;
    ASSERT_TRUE (module().discoverPresets (presets, error)) << error;
    auto clap = createClap();
    ASSERT_NE (clap, nullptr);
    ASSERT_TRUE (clap->hasPresetLoad());
    ASSERT_TRUE (clap->activate (48000.0, 1, 512));
    // One active instance loads the presets one after another, and all parameters are compared
    // each time, so a value left over from the preceding preset shows up. Preset k is paired with
    // row k of the bank.
    for (size_t k = 0; k < presets.size(); ++k)
    {
        const auto& p = presets[k];
        SCOPED_TRACE (p.name);
        ASSERT_TRUE (clap->loadPreset (p.locationKind, p.location, p.loadKey, error)) << error;
        for (int i = 0; i < numParameters; ++i)
            EXPECT_TRUE (bankvalues::sameValue (plainOf (*clap, i), bankvalues::rows[k].values[static_cast<size_t> (i)]))
                << parameterFacts[i].id << ": " << plainOf (*clap, i) << " vs " << bankvalues::rows[k].values[static_cast<size_t> (i)];
    }
    EXPECT_EQ (clap->presetsLoadedCalls(), static_cast<int> (presets.size()));

    // A key the bank does not hold, or a file, is refused and changes nothing.
    const auto before = plainOf (*clap, parameterIndex (ParamIDs::time));
    EXPECT_FALSE (clap->loadPreset (CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", "No Such Preset", error));
    // Checked before the next call, which is handed the same string for its own message.
    EXPECT_NE (error.find ("No Such Preset"), std::string::npos) << error;
    EXPECT_FALSE (clap->loadPreset (CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x.vstpreset", "Tube Slapback", error));
    EXPECT_EQ (plainOf (*clap, parameterIndex (ParamIDs::time)), before);
}

// The host's transport reaches the plug-in: with sync on, the echo of an
// impulse comes one quarter note later at the tempo the host passes.
TEST (ClapTransport, TheHostsTempoSetsTheSyncedEchoTime)
{
    constexpr double rate = 48000.0;
    constexpr uint32_t block = 480;
    for (const double bpm : { 60.0, 90.0, 150.0 })
    {
        SCOPED_TRACE (bpm);
        auto clap = createClap();
        ASSERT_NE (clap, nullptr);
        for (const auto& [id, value] : { std::pair { ParamIDs::sync, 1.0 }, std::pair { ParamIDs::division, 8.0 },
                                         std::pair { ParamIDs::wobble, 0.0 }, std::pair { ParamIDs::mix, 0.5 } })
            ASSERT_TRUE (clap->queueParameter (stableIds[parameterIndex (id)], value));
        // Flushed before activation, so the settings are in place before the impulse arrives in
        // the first block.
        ASSERT_TRUE (clap->flushParameters());
        ASSERT_TRUE (clap->activate (rate, 1, block));
        ASSERT_TRUE (clap->startProcessing());
        const int latency = static_cast<int> (clap->latency());

        // 1.5 s is 72000 frames, or 150 blocks. The slowest tempo, 60 bpm, puts the echo at 1 s,
        // which leaves half a second for the latency.
        const int length = static_cast<int> (rate * 1.5);
        std::vector<float> left (block), right (block), outLeft (block), outRight (block), output;
        const float* inputs[] = { left.data(), right.data() };
        float* outputs[] = { outLeft.data(), outRight.data() };
        vovu::hosting::clap::TransportState state;
        state.playing = true;
        state.sampleRate = rate;
        state.hasTempo = state.hasBeats = state.hasTimeSignature = true;
        state.bpm = bpm;
        for (int start = 0; start < length; start += static_cast<int> (block))
        {
            // The buffers are reused for each block, so they are cleared each time; otherwise the
            // impulse would repeat every 480 frames.
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            if (start == 0)
                left[0] = right[0] = 1.0f;
            state.samplePosition = start;
            // The beat position has to advance in step with the sample position: at 90 bpm, frame
            // 480 is 0.01 s, or 0.015 beats.
            state.beats = start / rate * bpm / 60.0;
            const auto transport = vovu::hosting::clap::makeTransport (state);
            ASSERT_NE (clap->process (inputs, outputs, block, &transport), CLAP_PROCESS_ERROR);
            output.insert (output.end(), outLeft.begin(), outLeft.end());
        }
        // The echo: the loudest output well after the dry impulse.
        size_t loudest = static_cast<size_t> (latency + 2400);
        // The search starts 2400 frames (50 ms) after the delayed dry impulse to leave that out.
        // The earliest echo expected, at 150 bpm, comes after 400 ms, so it is not skipped.
        for (size_t i = loudest; i < output.size(); ++i)
            if (std::abs (output[i]) > std::abs (output[loudest]))
                loudest = i;
        // The latency is taken off before converting frames to milliseconds. At 90 bpm a quarter
        // note is 666.7 ms, or 32000 frames, and the tolerance of 2 ms allows 96 frames either
        // way.
        EXPECT_NEAR ((static_cast<double> (loudest) - latency) * 1000.0 / rate, 60000.0 / bpm, 2.0);
    }
}
} // namespace
