#include "HostedPlugin.h"

#include "ClapPluginFormat.h"
#include "HostedPresets.h"
#include "PresetFile.h"
#include "plugin/ParameterTable.h"
#include "plugin/ParameterText.h"
#include "plugin/ProductIdentity.h"
#include "plugin/engine/EngineParameters.h"

#include <cmath>
#include <cstring>

namespace vovu::hosting
{
namespace
{
// The framework's VST3 wrapper writes its own record after the plug-in's state
// in the component state: eight zero bytes, the record, the record's size as a
// 64-bit little-endian number, and the marker "JUCEPrivateData".
// The plug-in's own state is what comes before all that; a component state
// without the marker, or with a size that does not fit, is kept whole.
juce::MemoryBlock withoutWrapperRecord (const juce::MemoryBlock& component)
{
    static constexpr char marker[] = "JUCEPrivateData";
    constexpr size_t markerBytes = sizeof (marker) - 1;
    constexpr size_t sizeBytes = sizeof (juce::uint64);
    const auto total = component.getSize();
    const auto* bytes = static_cast<const char*> (component.getData());
    if (total < markerBytes + 2 * sizeBytes || std::memcmp (bytes + total - markerBytes, marker, markerBytes) != 0)
        return component;

    juce::uint64 recorded = 0;
    std::memcpy (&recorded, bytes + total - markerBytes - sizeBytes, sizeBytes);
    recorded = juce::ByteOrder::swapIfBigEndian (recorded);
    const auto suffix = static_cast<juce::uint64> (markerBytes + 2 * sizeBytes);
    if (recorded > total - suffix)
        return component;
    return juce::MemoryBlock (bytes, static_cast<size_t> (total - suffix - recorded));
}

// The framework's LV2 state keeps the plug-in's blob, in its base-64 form,
// under this key (the plug-in's URI, a colon and the key's name).
juce::String lv2StateKey() { return juce::String (identity::lv2Uri) + ":StateString"; }

// The one Turtle string literal that follows the key in a saved LV2 state.
std::optional<juce::String> lv2StateText (const juce::String& turtle)
{
    const auto key = "<" + lv2StateKey() + ">";
    const int at = turtle.indexOf (key);
    if (at < 0)
        return std::nullopt;
    const int open = turtle.indexOfChar (at + key.length(), '"');
    if (open < 0)
        return std::nullopt;
    const int close = turtle.indexOfChar (open + 1, '"');
    if (close < 0)
        return std::nullopt;
    return turtle.substring (open + 1, close);
}

// An LV2 state that restores the plug-in's blob, as the framework's LV2
// state reads it back.
juce::String lv2StateFor (const void* data, size_t size)
{
    const auto base64 = juce::MemoryBlock (data, size).toBase64Encoding();
    return "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
           "<urn:vovu:restored-state>\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <" + juce::String (identity::lv2Uri) + "> ;\n"
           "\tstate:state [\n"
           "\t\t<" + lv2StateKey() + "> \"" + base64 + "\"\n"
           "\t] .\n";
}

juce::String idOfHosted (const juce::AudioProcessorParameter& parameter)
{
    // The framework's LV2 hosting keeps the parameter's URI behind "des:".
    static const juce::String lv2Prefix ("des:");
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
    {
        const auto id = hosted->getParameterID();
        return id.startsWith (lv2Prefix) ? id.substring (lv2Prefix.length()) : id;
    }
    return {};
}

// The plug-in's own text for a value in its units, from the parameter table
// (for a format that carries no texts of the plug-in's).
juce::String factText (const ParameterFact& fact, float plain, int maximumLength)
{
    switch (fact.kind)
    {
        case ParameterKind::toggle: return plain > 0.5f ? "On" : "Off";
        case ParameterKind::choice:
        {
            const int index = juce::jlimit (0, juce::roundToInt (fact.end), juce::roundToInt (plain));
            if (juce::String (fact.id) == ParamIDs::division)
                return divisionFacts[index].name;
            if (juce::String (fact.id) == ParamIDs::character)
                return characterNames[index];
            return juce::String (index);
        }
        case ParameterKind::real:
            break;
    }
    return fact.toText != nullptr ? fact.toText (plain, maximumLength) : juce::String (plain, 2);
}
} // namespace

juce::String formatParameterId (PluginFormat format, const juce::String& id)
{
    switch (format)
    {
        case PluginFormat::vst3: return juce::String (vovu::parametertext::vst3ParameterNumber (id));
        case PluginFormat::lv2: return juce::String (identity::lv2Uri) + ":" + id;
        // The CLAP build numbers each parameter by the framework's hash of its id, over 32 bits.
        case PluginFormat::clap: return juce::String (static_cast<juce::uint32> (id.hashCode()));
    }
    return {};
}

// ============================================================ parameters ==
// One parameter of the table, as the host shows it in every format: found in
// the format's instance by the format's identifier, normalised and shown as
// the plug-in does.
class HostedPlugin::Parameter : public juce::HostedAudioProcessorParameter
{
public:
    Parameter (const ParameterFact& f, juce::AudioProcessorParameter& formatParameter, PluginFormat format)
        : fact (f), inner (formatParameter), range (rangeFor (f)),
          // The LV2 carries no texts or skew of the plug-in's: its values are
          // the plain values, linear over the parameter's range.
          plainInFormat (format == PluginFormat::lv2)
    {
    }

    juce::String getParameterID() const override { return fact.id; }
    float getValue() const override { return fromFormat (inner.getValue()); }
    void setValue (float newValue) override { inner.setValueNotifyingHost (toFormat (juce::jlimit (0.0f, 1.0f, newValue))); }
    float getDefaultValue() const override { return range.convertTo0to1 (fact.defaultValue); }
    juce::String getName (int maximumLength) const override { return inner.getName (maximumLength); }
    juce::String getLabel() const override { return plainInFormat ? juce::String (fact.label) : inner.getLabel(); }

    juce::String getText (float normalised, int maximumLength) const override
    {
        if (plainInFormat)
            return factText (fact, range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)), maximumLength);
        return inner.getText (normalised, maximumLength);
    }

    float getValueForText (const juce::String& text) const override
    {
        if (! plainInFormat)
            return inner.getValueForText (text);
        if (fact.kind != ParameterKind::real)
        {
            for (int i = 0; i <= juce::roundToInt (fact.end); ++i)
                if (factText (fact, static_cast<float> (i), vovu::parametertext::maxCharacters).equalsIgnoreCase (text.trim()))
                    return range.convertTo0to1 (static_cast<float> (i));
            return getValue();
        }
        const float plain = fact.fromText != nullptr ? fact.fromText (text) : text.getFloatValue();
        return std::isfinite (plain) ? range.convertTo0to1 (juce::jlimit (fact.start, fact.end, plain)) : getValue();
    }

    int getNumSteps() const override
    {
        switch (fact.kind)
        {
            case ParameterKind::toggle: return 2;
            case ParameterKind::choice: return juce::roundToInt (fact.end - fact.start) + 1;
            case ParameterKind::real: break;
        }
        return juce::AudioProcessor::getDefaultNumParameterSteps();
    }
    bool isDiscrete() const override { return fact.kind != ParameterKind::real; }
    bool isBoolean() const override { return fact.kind == ParameterKind::toggle; }
    bool isAutomatable() const override { return inner.isAutomatable(); }

private:
    float toFormat (float normalised) const
    {
        if (! plainInFormat)
            return normalised;
        return (range.convertFrom0to1 (normalised) - fact.start) / (fact.end - fact.start);
    }

    float fromFormat (float formatValue) const
    {
        if (! plainInFormat)
            return formatValue;
        return range.convertTo0to1 (fact.start + juce::jlimit (0.0f, 1.0f, formatValue) * (fact.end - fact.start));
    }

    const ParameterFact& fact;
    juce::AudioProcessorParameter& inner;
    const juce::NormalisableRange<float> range;
    const bool plainInFormat;
};

// The bypass, last among the parameters as a VST3 host shows it: the
// format's own where it has one, else the host's (formatBypass nullptr).
class HostedPlugin::HostBypass : public juce::HostedAudioProcessorParameter
{
public:
    explicit HostBypass (juce::AudioProcessorParameter* formatParameter) : formatBypass (formatParameter) {}

    juce::String getParameterID() const override { return "bypass"; }
    float getValue() const override { return formatBypass != nullptr ? formatBypass->getValue() : (on.load() ? 1.0f : 0.0f); }
    void setValue (float newValue) override
    {
        if (formatBypass != nullptr)
            formatBypass->setValueNotifyingHost (newValue);
        else
            on.store (newValue >= 0.5f);
    }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int maximumLength) const override
    {
        return formatBypass != nullptr ? formatBypass->getName (maximumLength) : juce::String ("Bypass").substring (0, maximumLength);
    }
    juce::String getLabel() const override { return {}; }
    juce::String getText (float value, int maximumLength) const override
    {
        return formatBypass != nullptr ? formatBypass->getText (value, maximumLength) : (value >= 0.5f ? "On" : "Off");
    }
    float getValueForText (const juce::String& text) const override
    {
        return formatBypass != nullptr ? formatBypass->getValueForText (text) : (text.trim().equalsIgnoreCase ("on") ? 1.0f : 0.0f);
    }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }

    // Whether the host passes the input itself now.
    bool byHost() const { return formatBypass == nullptr && on.load(); }

private:
    juce::AudioProcessorParameter* const formatBypass;
    std::atomic<bool> on { false };
};

// ================================================================ plug-in ==
HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> formatInstance, PluginFormat format)
    : juce::AudioPluginInstance (BusesProperties()
                                     .withInput ("Input", formatInstance->getChannelLayoutOfBus (true, 0), true)
                                     .withOutput ("Output", formatInstance->getChannelLayoutOfBus (false, 0), true)),
      inner (std::move (formatInstance)),
      hostedFormat (format)
{
    const auto& formatParameters = inner->getParameters();
    for (const auto& fact : parameterFacts)
    {
        const auto identifier = formatParameterId (format, fact.id);
        for (auto* p : formatParameters)
            if (idOfHosted (*p) == identifier || idOfHosted (*p) == fact.id)
            {
                addHostedParameter (std::make_unique<Parameter> (fact, *p, format));
                break;
            }
    }
    auto bypass = std::make_unique<HostBypass> (inner->getBypassParameter());
    hostsBypass = inner->getBypassParameter() == nullptr;
    bypassParameter = bypass.get();
    addHostedParameter (std::move (bypass));
}

HostedPlugin::~HostedPlugin()
{
    inner->setPlayHead (nullptr);
}

void HostedPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    inner->fillInPluginDescription (description);
}

void HostedPlugin::getExtensions (juce::ExtensionsVisitor& visitor) const { inner->getExtensions (visitor); }
const juce::String HostedPlugin::getName() const { return inner->getName(); }

bool HostedPlugin::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (inner->checkBusesLayoutSupported (layout))
        return true;
    // A mono input through a format whose input is stereo only: both of its inputs are fed.
    if (layout.getMainInputChannelSet() != juce::AudioChannelSet::mono())
        return false;
    auto wider = layout;
    wider.getChannelSet (true, 0) = juce::AudioChannelSet::stereo();
    return inner->checkBusesLayoutSupported (wider);
}

void HostedPlugin::chooseFormatLayout()
{
    auto layout = getBusesLayout();
    monoToBothInputs = false;
    if (! inner->checkBusesLayoutSupported (layout) && layout.getMainInputChannelSet() == juce::AudioChannelSet::mono())
    {
        layout.getChannelSet (true, 0) = juce::AudioChannelSet::stereo();
        monoToBothInputs = true;
    }
    inner->setBusesLayout (layout);
}

void HostedPlugin::prepareToPlay (double sampleRate, int maximumBlock)
{
    chooseFormatLayout();
    inner->setPlayHead (hostPlayHead);
    inner->setNonRealtime (isNonRealtime());
    auto* const formatBypass = inner->getBypassParameter();
    const auto wantedBypass = formatBypass != nullptr ? formatBypass->getValue() : 0.0f;
    inner->prepareToPlay (sampleRate, maximumBlock);
    prepared = true;
    preparedRate = sampleRate;
    preparedBlock = juce::jmax (1, maximumBlock);

    // The LV2 reports its latency on its latency port, which a host reads
    // after a block has run.
    if (hostedFormat == PluginFormat::lv2)
    {
        runLv2Block();
        // The LV2's bypass is its "enabled" port, which is not part of the
        // plug-in's state: the framework's host makes the instance anew for a
        // preparation and restores only that state, so the bypass wanted
        // before is set again, for the first block to play with it.
        if (auto* bypass = inner->getBypassParameter())
            bypass->setValue (wantedBypass);
    }
    setLatencySamples (inner->getLatencySamples());

    dryRing.setSize (juce::jmax (1, getTotalNumOutputChannels()), juce::jmax (1, getLatencySamples()));
    dryRing.clear();
    dryPosition = 0;
}

// The LV2 tells its host its latency, on its latency port, and its
// parameters' values, in patch:Set messages on its output, as it runs: one
// block of silence runs (the plug-in prepared for it if it was not), and the
// plug-in starts afresh after it, as it was.
void HostedPlugin::runLv2Block()
{
    if (! prepared)
        inner->prepareToPlay (preparedRate, preparedBlock);
    juce::AudioBuffer<float> silence (juce::jmax (2, juce::jmax (inner->getTotalNumInputChannels(), inner->getTotalNumOutputChannels())),
                                      preparedBlock);
    silence.clear();
    juce::MidiBuffer none;
    inner->setPlayHead (nullptr);
    inner->processBlock (silence, none);
    inner->releaseResources();
    inner->setPlayHead (hostPlayHead);
    if (prepared)
        inner->prepareToPlay (preparedRate, preparedBlock);
}

void HostedPlugin::releaseResources()
{
    inner->releaseResources();
    prepared = false;
}

void HostedPlugin::reset()
{
    inner->reset();
    dryRing.clear();
    dryPosition = 0;
}

void HostedPlugin::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioPluginInstance::setNonRealtime (isNonRealtime);
    inner->setNonRealtime (isNonRealtime);
}

void HostedPlugin::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    hostPlayHead = newPlayHead;
    juce::AudioPluginInstance::setPlayHead (newPlayHead);
    inner->setPlayHead (newPlayHead);
}

void HostedPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (monoToBothInputs && buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    if (bypassParameter->byHost())
    {
        runHostBypass (buffer);
        return;
    }
    inner->processBlock (buffer, midi);
}

void HostedPlugin::runHostBypass (juce::AudioBuffer<float>& buffer)
{
    // The input, delayed by the plug-in's latency, so that what follows the
    // bypass lines up as the plug-in's output would.
    const int latency = getLatencySamples();
    const int outputs = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());
    const int inputs = juce::jmax (1, juce::jmin (buffer.getNumChannels(), monoToBothInputs ? 2 : getTotalNumInputChannels()));
    for (int c = inputs; c < outputs; ++c)
        buffer.copyFrom (c, 0, buffer, inputs - 1, 0, buffer.getNumSamples());
    if (latency <= 0 || dryRing.getNumSamples() < latency)
        return;

    const int n = buffer.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < outputs && c < dryRing.getNumChannels(); ++c)
        {
            const float in = buffer.getSample (c, i);
            buffer.setSample (c, i, dryRing.getSample (c, dryPosition));
            dryRing.setSample (c, dryPosition, in);
        }
        dryPosition = (dryPosition + 1) % latency;
    }
}

double HostedPlugin::getTailLengthSeconds() const
{
    const double reported = inner->getTailLengthSeconds();
    return reported > 0.0 ? reported : pluginTailSeconds;
}

juce::AudioProcessorParameter* HostedPlugin::getBypassParameter() const
{
    return bypassParameter;
}

juce::AudioProcessorEditor* HostedPlugin::createEditor()
{
    // The format's own editor window; the format's instance owns it as it
    // owns any editor it makes.
    return inner->createEditorIfNeeded();
}

bool HostedPlugin::hasEditor() const { return inner->hasEditor(); }
int HostedPlugin::getNumPrograms() { return inner->getNumPrograms(); }
int HostedPlugin::getCurrentProgram() { return inner->getCurrentProgram(); }
void HostedPlugin::setCurrentProgram (int index) { inner->setCurrentProgram (index); }
const juce::String HostedPlugin::getProgramName (int index) { return inner->getProgramName (index); }

// ================================================================= state ==
bool HostedPlugin::pluginState (juce::MemoryBlock& blob, juce::String& error)
{
    blob.reset();
    switch (hostedFormat)
    {
        case PluginFormat::vst3:
        {
            vst3preset::PresetFile preset;
            if (! currentPreset (*inner, preset, error))
                return false;
            if (const auto* component = preset.find (vst3preset::componentChunk))
                blob = withoutWrapperRecord (component->data);
            break;
        }
        case PluginFormat::lv2:
        {
            // Values a host sets reach an LV2 as messages in its next run, so
            // one runs before the state is read: the state holds what was set.
            runLv2Block();
            juce::MemoryBlock turtle;
            inner->getStateInformation (turtle);
            const auto text = lv2StateText (turtle.toString());
            if (! text.has_value() || ! blob.fromBase64Encoding (*text))
            {
                error = "the LV2's saved state holds no state of the plug-in's";
                return false;
            }
            break;
        }
        case PluginFormat::clap:
            inner->getStateInformation (blob);
            break;
    }
    if (blob.isEmpty())
    {
        error = "the plug-in gave no state";
        return false;
    }
    return true;
}

bool HostedPlugin::restorePluginState (const void* data, size_t size, juce::String& error)
{
    if (data == nullptr || size == 0 || size > vst3preset::maxFileBytes)
    {
        error = "the state is empty or too large";
        return false;
    }
    switch (hostedFormat)
    {
        case PluginFormat::vst3:
        {
            // The component state alone, as a preset file made for this
            // plug-in: the framework hands it to the component and its
            // controller.
            vst3preset::PresetFile own;
            if (! currentPreset (*inner, own, error))
                return false;
            vst3preset::PresetFile preset;
            preset.classId = own.classId;
            preset.chunks.add (vst3preset::Chunk { vst3preset::componentChunk, juce::MemoryBlock (data, size) });
            return hosting::loadPreset (*inner, preset, error);
        }
        case PluginFormat::lv2:
        {
            const auto turtle = lv2StateFor (data, size);
            inner->setStateInformation (turtle.toRawUTF8(), static_cast<int> (turtle.getNumBytesAsUTF8()));
            runLv2Block();   // the values restored reach the host
            return true;
        }
        case PluginFormat::clap:
            inner->setStateInformation (data, static_cast<int> (size));
            return true;
    }
    return false;
}

void HostedPlugin::getStateInformation (juce::MemoryBlock& destination)
{
    juce::String ignored;
    pluginState (destination, ignored);
}

void HostedPlugin::setStateInformation (const void* data, int size)
{
    juce::String ignored;
    if (size > 0)
        restorePluginState (data, static_cast<size_t> (size), ignored);
}

// ======================================================== factory bank ==
std::vector<FormatPreset> HostedPlugin::presets (const juce::Array<juce::File>& vst3Folders)
{
    std::vector<FormatPreset> found;
    switch (hostedFormat)
    {
        case PluginFormat::vst3:
            for (const auto& folder : vst3Folders)
                for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
                {
                    vst3preset::PresetFile preset;
                    juce::String why;
                    if (! vst3preset::read (file, preset, why))
                        continue;
                    const auto* info = preset.find (vst3preset::infoChunk);
                    const auto meta = info != nullptr ? vst3preset::readInfo (info->data) : vst3preset::PresetInfo {};
                    found.push_back ({ meta.name.isNotEmpty() ? meta.name : file.getFileNameWithoutExtension(), meta.category,
                                       file.getFullPathName(), {} });
                }
            break;
        case PluginFormat::lv2:
            // The LV2's presets are the framework's programs, in the bundle's order.
            for (int i = 0; i < inner->getNumPrograms(); ++i)
                if (const auto name = inner->getProgramName (i); name.isNotEmpty())
                    found.push_back ({ name, {}, {}, juce::String (i) });
            break;
        case PluginFormat::clap:
            for (const auto& p : clap::discoveredPresets (*inner))
                found.push_back ({ p.name, p.category, p.location, p.key });
            break;
    }
    return found;
}

bool HostedPlugin::loadPreset (const FormatPreset& preset, juce::String& error)
{
    switch (hostedFormat)
    {
        case PluginFormat::vst3:
        {
            vst3preset::PresetFile file;
            if (! vst3preset::read (juce::File (preset.location), file, error))
                return false;
            return hosting::loadPreset (*inner, file, error);
        }
        case PluginFormat::lv2:
        {
            const int index = preset.key.getIntValue();
            if (! juce::isPositiveAndBelow (index, inner->getNumPrograms()))
            {
                error = "the LV2 has no preset " + preset.name;
                return false;
            }
            inner->setCurrentProgram (index);
            runLv2Block();   // the preset's values reach the host
            return true;
        }
        case PluginFormat::clap:
            return clap::loadDiscoveredPreset (*inner, { preset.name, preset.category, preset.location, preset.key }, error);
    }
    return false;
}
} // namespace vovu::hosting
