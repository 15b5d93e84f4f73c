/*
 * Connects a host to the delay engine. The constructor caches pointers to the live parameter
 * values, and readParameters gathers them into one struct for the engine. Normal and bypassed
 * audio take the same path through the fader, which cuts the host block, keeps the dry input, lets
 * the engine work in place and crossfades the result. Until prepareToPlay has run, that path gives
 * silence. State travels as the parameter tree in binary XML, while factory presets are set
 * parameter by parameter through the text rule.
 */
#include "PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "plugin/ProductIdentity.h"
#include "FactoryPresets.h"
#include "ParameterText.h"
#include "SavedState.h"

#include <clap-juce-extensions/clap-juce-extensions.h>
#include <clap/factory/preset-discovery.h>

#include <cstring>


// The buses go to the base class before any member exists, which is why busesFor is static.
// Building apvts then registers the parameters that the body looks up.
OspraneVovuProcessor::OspraneVovuProcessor()
    : juce::AudioProcessor (busesFor (juce::PluginHostType::jucePlugInClientCurrentWrapperType,
                                      clap_juce_extensions::clap_properties::building_clap)),
      apvts (*this, nullptr, juce::Identifier (vovu::savedstate::treeType), createLayout())
{
    // Position i follows the parameter table, the same order raw() indexes by. raw() dereferences
    // these pointers unchecked, so every identifier in the table must also be in the layout.
    for (int i = 0; i < numParameters; ++i)
        rawValues[static_cast<size_t> (i)] = apvts.getRawParameterValue (parameterFacts[i].id);

    // Hosts ask for the latency before they activate the plug-in; it does not
    // depend on the rate or block size, so report it from the start.
    setLatencySamples (DryPath::designLatency());
}

OspraneVovuProcessor::~OspraneVovuProcessor() = default;

juce::AudioProcessor::BusesProperties OspraneVovuProcessor::busesFor (WrapperType wrapper, bool builtForClap)
{
    const bool offersItsPortsAsTheyAre = builtForClap || wrapper == wrapperType_LV2 || wrapper == wrapperType_Standalone;
    const auto input = offersItsPortsAsTheyAre ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();

    return BusesProperties().withInput ("Input", input, true)
                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

const juce::String OspraneVovuProcessor::getName() const { return vovu::identity::productName; }

void OspraneVovuProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The block size is raised to at least 1 before the unsigned cast, where -1 would become
    // 4294967295.
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (std::max (1, maximumExpectedSamplesPerBlock)),
                                        static_cast<juce::uint32> (getTotalNumOutputChannels()) };
    engine.prepare (spec, readParameters());
    // The engine is prepared first because its latency goes both to the host and to the fader,
    // whose dry copy must be delayed by the same number of samples to line up with the engine's
    // output.
    setLatencySamples (engine.latencySamples());
    bypassFader.prepare (spec, engine.latencySamples());
}

// Nothing is freed, so the engine and the fader stay prepared until the next prepareToPlay.
void OspraneVovuProcessor::releaseResources() {}

void OspraneVovuProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runThroughFader (buffer, 1.0f);
}

// The engine keeps running during bypass, so its parameters and read-outs stay current and
// returning is only a crossfade.
void OspraneVovuProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runThroughFader (buffer, 0.0f);
}

void OspraneVovuProcessor::runThroughFader (juce::AudioBuffer<float>& buffer, float target)
{
    // Set before the early return, so a target that arrives before preparation, or with an empty
    // block, is still remembered.
    bypassFader.setTarget (target);
    if (! bypassFader.isPrepared() || buffer.getNumSamples() == 0)
    {
        processVovuBlock (buffer);
        return;
    }

    // Only channels that carry host input are captured. With mono in and stereo out on a
    // two-channel buffer, inputs is 1 and outputs is 2, so whatever lies in channel 1 never
    // reaches the dry copy.
    const auto inputs = static_cast<size_t> (std::min ({ buffer.getNumChannels(), getMainBusNumInputChannels(), 2 }));
    const auto outputs = static_cast<size_t> (std::min ({ buffer.getNumChannels(), getMainBusNumOutputChannels(), 2 }));
    bypassFader.forEachSubBlock (buffer, [&] (juce::AudioBuffer<float>& subBlock)
    {
        const juce::dsp::AudioBlock<float> block (subBlock);
        // The capture must come first, because the engine overwrites the same memory.
        bypassFader.captureDry (block.getSubsetChannelBlock (0, inputs));
        processVovuBlock (subBlock);
        bypassFader.process (block.getSubsetChannelBlock (0, outputs));
    });
}

void OspraneVovuProcessor::processVovuBlock (juce::AudioBuffer<float>& buffer)
{
    if (! engine.isPrepared())
    {
        buffer.clear();
        return;
    }

    // A mono input feeding a stereo output starts both sides from the input.
    const int n = buffer.getNumSamples();
    // Without the copy the right side would process whatever the buffer held there. A buffer
    // marked as cleared is already silent on both channels.
    if (getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 2 && n >= 1 && buffer.getNumChannels() >= 2
        && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    // The engine runs on the first one or two output channels; an empty block
    // changes nothing, not even the read-outs.
    const int channels = std::min ({ getMainBusNumOutputChannels(), 2, buffer.getNumChannels() });
    if (n == 0 || channels <= 0)
        return;

    // Read again for each sub-block: a host block of 2048 samples with a prepared maximum of 512
    // picks up parameter changes four times.
    engine.setParameters (readParameters());
    engine.process (juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, static_cast<size_t> (channels)));
    const auto readouts = engine.readouts();
    // Atomic, so another thread can read them while audio runs. After a divided host block the
    // last sub-block's values remain.
    currentDelayMs.store (readouts.delayMs);
    vovuLevel.store (readouts.level);
}

// The raw values are in the parameters' own units, not 0..1. Each is loaded separately, so a
// change made meanwhile may appear in only some of the fields.
EngineParameters OspraneVovuProcessor::readParameters() const
{
    EngineParameters p;
    p.timeMs = raw<parameterIndex (ParamIDs::time)>();
    p.sync = raw<parameterIndex (ParamIDs::sync)>() > 0.5f;
    p.division = static_cast<int> (raw<parameterIndex (ParamIDs::division)>());
    p.feedback = raw<parameterIndex (ParamIDs::feedback)>();
    p.mix = raw<parameterIndex (ParamIDs::mix)>();
    p.warmth = raw<parameterIndex (ParamIDs::warmth)>();
    p.character = static_cast<int> (raw<parameterIndex (ParamIDs::character)>());
    p.toneHz = raw<parameterIndex (ParamIDs::tone)>();
    p.lowCutHz = raw<parameterIndex (ParamIDs::lowCut)>();
    p.wobble = raw<parameterIndex (ParamIDs::wobble)>();
    p.pingPong = raw<parameterIndex (ParamIDs::pingPong)>() > 0.5f;
    p.outputDb = raw<parameterIndex (ParamIDs::output)>();
    p.drive = raw<parameterIndex (ParamIDs::drive)>();

    // The tempo matters only with sync on. If the play head, its position or its tempo is absent,
    // bpm keeps the struct's initial value.
    if (p.sync)
        if (auto* hostPlayHead = getPlayHead())
            if (const auto position = hostPlayHead->getPosition())
                if (const auto bpm = position->getBpm())
                    p.bpm = *bpm;

    return p;
}

double OspraneVovuProcessor::getTailLengthSeconds() const { return pluginTailSeconds; }
bool OspraneVovuProcessor::acceptsMidi() const { return false; }
bool OspraneVovuProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* OspraneVovuProcessor::createEditor() { return new OspraneVovuEditor (*this); }
bool OspraneVovuProcessor::hasEditor() const { return true; }

// One nameless program; the factory presets are loaded by name instead.
int OspraneVovuProcessor::getNumPrograms() { return 1; }
int OspraneVovuProcessor::getCurrentProgram() { return 0; }
void OspraneVovuProcessor::setCurrentProgram (int) {}
const juce::String OspraneVovuProcessor::getProgramName (int) { return {}; }
void OspraneVovuProcessor::changeProgramName (int, const juce::String&) {}

void OspraneVovuProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A copy, so the edits below leave the live tree alone.
    auto state = apvts.copyState();

    // Every entry is written with the value the parameter really holds: the
    // framework leaves out the value of a parameter that has not moved since
    // the last restore, and keeps a restored text that was out of range.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            auto entry = state.getChildWithProperty ("id", ranged->getParameterID());

            if (! entry.isValid())
            {
                // PARAM is the entry type the framework's parameter tree looks for when it
                // restores.
                entry = juce::ValueTree ("PARAM");
                entry.setProperty ("id", ranged->getParameterID(), nullptr);
                state.appendChild (entry, nullptr);
            }

            entry.setProperty ("value", apvts.getRawParameterValue (ranged->getParameterID())->load(), nullptr);
        }
    }

    // The old Dry Drive switch does nothing to the sound any more, but a
    // stored "off" would make the restore below clear Dry Drive. A document
    // saved now always holds it on, so it reopens to the sound that was heard.
    state.getChildWithProperty ("id", ParamIDs::warmDry).setProperty ("value", 1.0f, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// The size is checked before the cast, since a negative one would turn into a huge length.
void OspraneVovuProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A defective blob changes nothing.
    if (sizeInBytes > 0)
        if (auto tree = vovu::savedstate::read (data, static_cast<size_t> (sizeInBytes)))
            apvts.replaceState (*tree);
}

// Accepts mono to mono, stereo to stereo and mono to stereo. Stereo to mono is refused, and so is
// a disabled input, which equals neither permitted output.
bool OspraneVovuProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    if (in == out)
        return true;

    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

bool OspraneVovuProcessor::loadFactoryPreset (const juce::String& name, juce::String& error)
{
    const auto* preset = findFactoryPreset (name);
    if (preset == nullptr)
    {
        error = "the factory bank has no preset named \"" + name.substring (0, 64) + "\"";
        return false;
    }
    // A preset may list only some parameters, so all return to their defaults first; otherwise the
    // previous sound would linger in the rest. The name is checked before this, so an unknown one
    // changes nothing.
    for (auto* parameter : getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        parameter->endChangeGesture();
    }
    return vovu::parametertext::apply (*this, presetSettings (*preset), error);
}

namespace
{
// The processor as the CLAP wrapper builds it: with the preset-load
// extension, through which a CLAP host loads the factory bank's presets
// (inside the plug-in, each by its name as its key).
class ClapProcessor final : public OspraneVovuProcessor,
                            public clap_juce_extensions::clap_juce_audio_processor_capabilities
{
public:
    bool supportsPresetLoad() const noexcept override { return true; }

    // Both failures, a wrong location or key and a preset that cannot be applied, end in the same
    // report to the host. The key's length is measured over at most 256 bytes.
    bool presetLoadFromLocation (uint32_t locationKind, const char* location, const char* loadKey) noexcept override
    {
        juce::String error;
        if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || loadKey == nullptr)
            error = "the plug-in holds its presets itself; it loads no files";
        else if (loadFactoryPreset (juce::String::fromUTF8 (loadKey, static_cast<int> (strnlen (loadKey, 256))), error))
            return true;
        reportPresetLoadError (locationKind, location, loadKey, 0, error);
        return false;
    }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The constructor reads the same flag for its buses, so the class and the starting layout
    // agree. The caller owns the returned object.
    if (clap_juce_extensions::clap_properties::building_clap)
        return new ClapProcessor();
    return new OspraneVovuProcessor();
}
