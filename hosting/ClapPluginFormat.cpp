/*
 * Wraps a CLAP module so that JUCE can scan it, create its plug-ins and run them like those of
 * other formats. Scanning and creation both fetch the module through a shared cache; the created
 * instance keeps it loaded and forwards audio, state, parameters and, on Linux, the editor to the
 * CLAP side. Values set by the host wait behind atomic flags, which are collected before a block,
 * a save or an activation. Values the plug-in changed itself, by loading a state or preset, are
 * read back without setting those flags. Presets are listed and loaded through free functions that
 * accept an instance of any format and refuse those not made here.
 */
#include "ClapPluginFormat.h"

#include "hosting/clap/ClapHost.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <array>
#include <optional>
#include <map>
#include <mutex>

namespace vovu::hosting::clap
{
namespace
{
// The normalised value [0, 1] of a value in a parameter's CLAP range, and back.
double toNormalised (const ParameterInfo& info, double value)
{
    // An empty or inverted range maps to 0 rather than dividing by zero. In a range of -24 to 24,
    // the value 12 gives 36 / 48 = 0.75.
    const double span = info.maximum - info.minimum;
    return span > 0.0 ? juce::jlimit (0.0, 1.0, (value - info.minimum) / span) : 0.0;
}

// Stepped parameters land on whole values: with a range of 0 to 4, 0.6 gives 2.4 and is rounded to
// 2. Positions outside 0 to 1 are clamped first, so the result stays within the range.
double fromNormalised (const ParameterInfo& info, double normalised)
{
    const double value = info.minimum + juce::jlimit (0.0, 1.0, normalised) * (info.maximum - info.minimum);
    return info.stepped() ? std::round (value) : value;
}

// A module is loaded (and its entry initialised) once however many
// instances use it, and unloaded with the last one.
std::shared_ptr<ClapModule> sharedModule (const std::string& path, std::string& error)
{
    // The lock is held while the module opens, so two threads asking for the same path cannot both
    // load it.
    static std::mutex lock;
    // Weak pointers let the cache find a module in use without keeping it loaded. The key is the
    // path text as given, so two spellings of one path count as two modules.
    static std::map<std::string, std::weak_ptr<ClapModule>> loaded;
    const std::scoped_lock hold (lock);
    if (auto existing = loaded[path].lock())
        return existing;
    std::shared_ptr<ClapModule> module = ClapModule::open (path, error);
    // A failed open stores an empty pointer, so the next request for this path tries again.
    loaded[path] = module;
    return module;
}

// The module and the instance it made, released in that order's reverse.
struct LoadedPlugin
{
    // The instance is declared after the module because members are destroyed in reverse order,
    // and the plug-in's code must still be loaded while its instance is torn down.
    std::shared_ptr<ClapModule> module;
    std::unique_ptr<ClapInstance> instance;
};

class ClapParameter;

// A CLAP plug-in as an AudioPluginInstance. The plug-in takes stereo in and
// out; a mono input is fed to both of its input channels, as a CLAP host does
// for a mono track. Parameter values go to the plug-in as events with the
// next block (or by a flush while it does not process).
class ClapPluginInstance : public juce::AudioPluginInstance
{
public:
    // Needs a loaded plug-in with a non-null instance. The base class is initialised before the
    // members, so the bus layout can still read the argument before it is moved into the member.
    ClapPluginInstance (LoadedPlugin loadedPlugin, const juce::PluginDescription& description)
        : juce::AudioPluginInstance (BusesProperties()
                                         .withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (
                                                                  static_cast<int> (loadedPlugin.instance->mainInputChannels())), true)
                                         .withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (
                                                                    static_cast<int> (loadedPlugin.instance->mainOutputChannels())), true)),
          loaded (std::move (loadedPlugin)),
          descriptionMade (description)
    {
        addParameters();
        pluginInputs = loaded.instance->mainInputChannels();
        pluginOutputs = loaded.instance->mainOutputChannels();
    }

    ~ClapPluginInstance() override
    {
        // The member is declared first and would otherwise go last, after the parameter
        // bookkeeping. Resetting it here ends the instance while the other members still exist,
        // and before its module is let go.
        loaded.instance.reset();
        loaded.module.reset();
    }

    ClapInstance& clap() { return *loaded.instance; }
    const ClapModule& module() const { return *loaded.module; }
    // Reads every parameter's value from the plug-in (after it changed them itself).
    void refreshValues() { readValuesBack(); }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = descriptionMade; }
    const juce::String getName() const override { return descriptionMade.name; }

    // Can be called repeatedly, since it deactivates first. If activation or the start of
    // processing fails, the latency keeps its former value and processBlock gives silence.
    void prepareToPlay (double sampleRate, int maximumBlock) override
    {
        releaseResources();
        preparedRate = sampleRate;
        const auto frames = static_cast<uint32_t> (juce::jmax (1, maximumBlock));
        // The scratch buffer's length doubles as the largest block processBlock accepts, so it
        // must match the frame count given to activate.
        inputScratch.setSize (static_cast<int> (pluginInputs), static_cast<int> (frames));
        // The plug-in is inactive here, so values set before playback are flushed at once instead
        // of waiting for the first block.
        pushPendingValues (false);
        if (loaded.instance->activate (sampleRate, 1, frames) && loaded.instance->startProcessing())
            setLatencySamples (static_cast<int> (loaded.instance->latency()));
        // The tail is divided by the rate to turn samples into seconds: 96000 samples at 48000 Hz
        // give 2 seconds.
        tailSeconds = sampleRate > 0.0 ? loaded.instance->tail() / sampleRate : 0.0;
    }

    void releaseResources() override { loaded.instance->deactivate(); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const int frames = buffer.getNumSamples();
        // Returning before the pending values are collected keeps their flags set, so a block that
        // is refused loses no parameter change.
        if (! loaded.instance->isProcessing() || frames > inputScratch.getNumSamples())
        {
            buffer.clear();
            return;
        }
        pushPendingValues (true);

        // The input is copied aside: the plug-in writes its output into the
        // buffer the host passes.
        const int hostInputs = getTotalNumInputChannels();
        // Host channels are repeated when the plug-in has more inputs: one host input feeding two
        // plug-in inputs is read as channels 0 and 0.
        for (int c = 0; c < static_cast<int> (pluginInputs); ++c)
            inputScratch.copyFrom (c, 0, buffer, hostInputs > 0 ? juce::jmin (c, hostInputs - 1) : 0, 0, frames);
        // Without a host input the loop has copied channel 0 of the buffer, which is not input, so
        // the plug-in is given silence instead.
        if (hostInputs == 0)
            inputScratch.clear();

        // Starts as null pointers; slots beyond the plug-in's outputs stay null.
        std::array<float*, maxChannels> outputs {};
        for (int c = 0; c < static_cast<int> (pluginOutputs) && c < static_cast<int> (maxChannels); ++c)
            outputs[static_cast<size_t> (c)] = buffer.getWritePointer (juce::jmin (c, buffer.getNumChannels() - 1));

        // The host's transport goes with every block, as a CLAP host passes it.
        std::optional<clap_event_transport> transport;
        if (auto* head = getPlayHead())
            if (const auto position = head->getPosition())
                transport = makeTransport (transportFrom (*position));
        // The transport pointer is null when there is no play head or it reports no position. On
        // an error the buffer is cleared, because the plug-in may have written part of it.
        if (loaded.instance->process (inputScratch.getArrayOfReadPointers(), outputs.data(), static_cast<uint32_t> (frames),
                                      transport ? &*transport : nullptr) == CLAP_PROCESS_ERROR)
            buffer.clear();
    }
    using juce::AudioPluginInstance::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // Mono or the plug-in's own input width in, its own output width out.
        const auto in = layout.getMainInputChannelSet();
        // A plug-in with two inputs and two outputs accepts mono to stereo and stereo to stereo,
        // but not stereo to mono.
        const auto out = layout.getMainOutputChannelSet();
        const auto pluginIn = juce::AudioChannelSet::canonicalChannelSet (static_cast<int> (pluginInputs));
        return (in == pluginIn || in == juce::AudioChannelSet::mono())
            && out == juce::AudioChannelSet::canonicalChannelSet (static_cast<int> (pluginOutputs));
    }

    double getTailLengthSeconds() const override { return tailSeconds; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    // JUCE expects at least one program even from a processor that has none, so a single nameless
    // one is reported.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        // Values the host set since the last block are flushed first, otherwise the saved state
        // would miss them. If saving fails, the destination is left as it was.
        pushPendingValues (false);
        std::vector<uint8_t> state;
        if (loaded.instance->saveState (state))
            destination.replaceAll (state.data(), state.size());
    }

    void setStateInformation (const void* data, int size) override
    {
        // Empty data is ignored and the current state stays.
        if (data == nullptr || size <= 0)
            return;
        const auto* bytes = static_cast<const uint8_t*> (data);
        // The loaded state changes parameters inside the plug-in, so the host's copies are
        // refreshed. After a failed load they keep their values.
        if (loaded.instance->loadState (std::vector<uint8_t> (bytes, bytes + size)))
            readValuesBack();
    }

    // Called by a parameter whose value the host set.
    void valueChanged (int index) { pending[static_cast<size_t> (index)].store (true); }

private:
    static constexpr uint32_t maxChannels = 8;

    void addParameters();
    void pushPendingValues (bool processing);

    // The framework's play-head position as a CLAP transport.
    TransportState transportFrom (const juce::AudioPlayHead::PositionInfo& position) const
    {
        // The has-flags mark which groups the host really supplied, so that a fallback is not
        // taken for a real tempo, signature or position.
        TransportState state;
        state.playing = position.getIsPlaying();
        state.sampleRate = preparedRate;
        state.samplePosition = position.getTimeInSamples().orFallback (0);
        if (const auto bpm = position.getBpm())
        {
            state.hasTempo = true;
            state.bpm = *bpm;
        }
        if (const auto signature = position.getTimeSignature())
        {
            state.hasTimeSignature = true;
            // Clamped before narrowing to 16 bits, so a zero or negative number from the host
            // becomes 1 instead of zero or a wrapped value.
            state.numerator = static_cast<uint16_t> (juce::jlimit (1, 64, signature->numerator));
            state.denominator = static_cast<uint16_t> (juce::jlimit (1, 64, signature->denominator));
        }
        // The bar fields are filled only together with the beat position; a host that gives beats
        // but no bar data gets 0 for both.
        if (const auto beats = position.getPpqPosition())
        {
            state.hasBeats = true;
            state.beats = *beats;
            state.barStartBeats = position.getPpqPositionOfLastBarStart().orFallback (0.0);
            state.barNumber = static_cast<int32_t> (position.getBarCount().orFallback (0));
        }
        return state;
    }
    void readValuesBack();

    LoadedPlugin loaded;
    juce::PluginDescription descriptionMade;
    uint32_t pluginInputs = 0, pluginOutputs = 0;
    juce::AudioBuffer<float> inputScratch;
    double tailSeconds = 0.0;
    // Stands in for the rate until the first prepareToPlay.
    double preparedRate = 48000.0;
    // This list, the pending flags and the parameter pointers share one index: entry i of each
    // belongs to the same parameter. They are filled once, in addParameters, and must stay in
    // step.
    std::vector<ParameterInfo> infos;
    // Atomics cannot be moved, which a growing vector would need, so the flags live in an array of
    // fixed size. A flag says only that a value changed; the value stays in the parameter, so
    // several changes before a block become one event with the latest value.
    std::unique_ptr<std::atomic<bool>[]> pendingStorage;
    std::atomic<bool>* pending = nullptr;
    // Not owned: the base class owns the parameters once addHostedParameter has taken them.
    std::vector<ClapParameter*> clapParameters;
};

#if JUCE_LINUX
// The plug-in's own editor, embedded in an X11 window of the host's (the
// framework's XEmbed host window), as a CLAP host on Linux embeds it. The
// editor is created at once (it gives its size); it is placed in the host's
// window once that window is on the screen, which the plug-in's own
// connection to the window server must see. The plug-in runs its editor's
// event loop from the timers it registered, which this window ticks on the
// host's main thread while it is open.
class ClapEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit ClapEditor (ClapPluginInstance& owner)
        : juce::AudioProcessorEditor (owner), plugin (owner), embedded (false, true)
    {
        addAndMakeVisible (embedded);
        uint32_t width = 0, height = 0;
        std::string error;
        // On failure the size may stay 0 by 0, which is why it is raised to at least 1 below;
        // createEditor then discards this object.
        created = plugin.clap().createGui (CLAP_WINDOW_API_X11, width, height, error);
        setSize (juce::jmax (1, static_cast<int> (width)), juce::jmax (1, static_cast<int> (height)));
        startTimer (timerPeriodMs);
    }

    ~ClapEditor() override
    {
        // Stopped first, so that no tick reaches the plug-in's editor while it is being closed.
        stopTimer();
        // The plug-in's window leaves the host's before the plug-in destroys it.
        embedded.removeClient();
        plugin.clap().closeGui();
    }

    bool isCreated() const { return created; }
    void resized() override { embedded.setBounds (getLocalBounds()); }

private:
    static constexpr int timerPeriodMs = 10;

    void timerCallback() override
    {
        // Placement waits for a visible window with a peer and a host window id. It is tried once:
        // if it fails, created turns false and the condition is not met again, though the
        // plug-in's timers go on.
        if (created && ! placed && isShowing() && getPeer() != nullptr && embedded.getHostWindowID() != 0)
        {
            clap_window window {};
            window.api = CLAP_WINDOW_API_X11;
            window.x11 = embedded.getHostWindowID();
            std::string error;
            placed = plugin.clap().placeGui (window, error);
            created = placed;
        }
        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
        // 5 counts as 21 ms.
        const auto now = juce::Time::getMillisecondCounter();
        for (const auto& [id, period] : plugin.clap().timers())
        {
            // A timer seen for the first time starts with a last tick of 0, so it normally fires
            // at once. Periods are met to the next tick of this window: 16 ms fires about every 20
            // ms.
            auto& last = lastTicks[id];
            if (now - last >= period)
            {
                last = now;
                plugin.clap().fireTimer (id);
            }
        }
    }

    ClapPluginInstance& plugin;
    juce::XEmbedComponent embedded;
    bool created = false, placed = false;
    std::map<clap_id, juce::uint32> lastTicks;
};

juce::AudioProcessorEditor* ClapPluginInstance::createEditor()
{
    // The caller owns the returned editor. If the plug-in could not create its own, the wrapper is
    // destroyed here and the caller gets nullptr.
    auto editor = std::make_unique<ClapEditor> (*this);
    return editor->isCreated() ? editor.release() : nullptr;
}

bool ClapPluginInstance::hasEditor() const { return loaded.instance->hasGui (CLAP_WINDOW_API_X11); }
#else
// Embedding is implemented for X11 alone, so elsewhere the plug-in is presented as having no
// editor.
juce::AudioProcessorEditor* ClapPluginInstance::createEditor() { return nullptr; }
bool ClapPluginInstance::hasEditor() const { return false; }
#endif

// Holds one parameter's normalised value, the form JUCE works in, and converts to the CLAP range
// where the plug-in is involved. Changes from the host go through setValue, which marks them for
// sending; changes from the plug-in go through setValueFromPlugin, which does not.
class ClapParameter : public juce::HostedAudioProcessorParameter
{
public:
    ClapParameter (ClapPluginInstance& owner, int index, const ParameterInfo& info)
        : plugin (owner), parameterIndex (index), parameterInfo (info),
          current (static_cast<float> (toNormalised (info, info.defaultValue)))
    {
    }

    // The parameter's CLAP id, as the plug-in gave it in its info (hosts keep
    // it in their sessions and automation).
    juce::String getParameterID() const override { return juce::String (parameterInfo.id); }

    float getValue() const override { return current.load(); }
    void setValue (float newValue) override
    {
        // The value is stored before the flag is set, while pushPendingValues clears the flag
        // before it reads the value. A change made in between is therefore sent with this push or
        // the next, never missed.
        current.store (juce::jlimit (0.0f, 1.0f, newValue));
        plugin.valueChanged (parameterIndex);
    }
    // Setting no flag keeps the plug-in's own value from being sent back to it. The value is not
    // clamped here, so callers pass the result of toNormalised.
    void setValueFromPlugin (float newValue) { current.store (newValue); }
    float getDefaultValue() const override { return static_cast<float> (toNormalised (parameterInfo, parameterInfo.defaultValue)); }
    juce::String getName (int maximumLength) const override { return juce::String (parameterInfo.name).substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    juce::String getText (float normalised, int maximumLength) const override
    {
        return juce::String (plugin.clap().valueToText (parameterInfo.id, fromNormalised (parameterInfo, normalised))).substring (0, maximumLength);
    }
    float getValueForText (const juce::String& text) const override
    {
        double value = 0.0;
        // Text the plug-in cannot read yields the current value, so applying the result changes
        // nothing.
        if (! plugin.clap().textToValue (parameterInfo.id, text.toStdString(), value))
            return getValue();
        return static_cast<float> (toNormalised (parameterInfo, value));
    }
    int getNumSteps() const override
    {
        // Both ends count: a stepped range of 0 to 4 has 5 steps.
        return parameterInfo.stepped() ? static_cast<int> (parameterInfo.maximum - parameterInfo.minimum) + 1
                                       : juce::AudioProcessor::getDefaultNumParameterSteps();
    }
    bool isDiscrete() const override { return parameterInfo.stepped(); }
    bool isBoolean() const override { return parameterInfo.stepped() && parameterInfo.maximum - parameterInfo.minimum == 1.0; }
    bool isAutomatable() const override { return (parameterInfo.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0; }

    const ParameterInfo& info() const { return parameterInfo; }

private:
    ClapPluginInstance& plugin;
    const int parameterIndex;
    const ParameterInfo parameterInfo;
    std::atomic<float> current;
};

void ClapPluginInstance::addParameters()
{
    infos = loaded.instance->parameters();
    // The flags must exist before the parameters, because setting a parameter writes to its flag.
    pendingStorage = std::make_unique<std::atomic<bool>[]> (infos.size());
    pending = pendingStorage.get();
    for (size_t i = 0; i < infos.size(); ++i)
    {
        pending[i].store (false);
        auto parameter = std::make_unique<ClapParameter> (*this, static_cast<int> (i), infos[i]);
        // The plain pointer is kept before ownership moves to the base class below.
        clapParameters.push_back (parameter.get());
        double value = 0.0;
        // The parameter starts at its default and takes the plug-in's present value where that can
        // be read.
        if (loaded.instance->parameterValue (infos[i].id, value))
            parameter->setValueFromPlugin (static_cast<float> (toNormalised (infos[i], value)));
        addHostedParameter (std::move (parameter));
    }
}

// Queues an event for each flagged parameter. With processing true the events are left for the
// process call that follows; otherwise they are flushed here, since no block may come to carry
// them.
void ClapPluginInstance::pushPendingValues (bool processing)
{
    bool any = false;
    for (size_t i = 0; i < clapParameters.size(); ++i)
        if (pending[i].exchange (false))
        {
            const auto& info = clapParameters[i]->info();
            // The call stands before "|| any" on purpose: the other way round, the first success
            // would short-circuit the rest, whose flags are already cleared. The 0 places the
            // event at the start of the block.
            any = loaded.instance->queueParameter (info.id, fromNormalised (info, clapParameters[i]->getValue()), 0, info.cookie) || any;
        }
    if (any && ! processing)
        loaded.instance->flushParameters();
}

void ClapPluginInstance::readValuesBack()
{
    // If a flag is still set from an earlier host change, the next push sends the value read here,
    // not the older one.
    for (size_t i = 0; i < clapParameters.size(); ++i)
    {
        double value = 0.0;
        if (loaded.instance->parameterValue (infos[i].id, value))
            clapParameters[i]->setValueFromPlugin (static_cast<float> (toNormalised (infos[i], value)));
    }
}
} // namespace

std::vector<DiscoveredPreset> discoveredPresets (juce::AudioPluginInstance& instance)
{
    std::vector<DiscoveredPreset> found;
    // The cast gives nullptr for an instance of another format, which then simply has no presets.
    auto* clapInstance = dynamic_cast<ClapPluginInstance*> (&instance);
    if (clapInstance == nullptr)
        return found;
    std::vector<PresetEntry> entries;
    std::string error;
    if (! clapInstance->module().discoverPresets (entries, error))
        return found;
    const std::string ownId = clapInstance->clap().descriptor().id;
    for (const auto& e : entries)
    {
        // One module can hold several plug-ins, so presets naming only others are left out. An
        // entry that names no plug-in is kept.
        if (! e.pluginIds.empty() && std::find (e.pluginIds.begin(), e.pluginIds.end(), ownId) == e.pluginIds.end())
            continue;
        DiscoveredPreset preset;
        preset.name = juce::String::fromUTF8 (e.name.c_str());
        preset.category = e.features.empty() ? juce::String() : juce::String::fromUTF8 (e.features.front().c_str());
        // An empty location marks a preset held inside the plug-in; loadDiscoveredPreset turns it
        // back into that location kind.
        preset.location = e.locationKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN ? juce::String() : juce::String::fromUTF8 (e.location.c_str());
        preset.key = juce::String::fromUTF8 (e.loadKey.c_str());
        found.push_back (preset);
    }
    return found;
}

bool loadDiscoveredPreset (juce::AudioPluginInstance& instance, const DiscoveredPreset& preset, juce::String& error)
{
    auto* clapInstance = dynamic_cast<ClapPluginInstance*> (&instance);
    if (clapInstance == nullptr)
    {
        error = "the plug-in is not hosted as CLAP";
        return false;
    }
    std::string why;
    const auto kind = preset.location.isEmpty() ? static_cast<uint32_t> (CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
                                                : static_cast<uint32_t> (CLAP_PRESET_DISCOVERY_LOCATION_FILE);
    if (! clapInstance->clap().loadPreset (kind, preset.location.toStdString(), preset.key.toStdString(), why))
    {
        error = juce::String::fromUTF8 (why.c_str());
        return false;
    }
    // The preset changed parameters inside the plug-in, so the host's copies are read again. The
    // error text is written only on failure.
    clapInstance->refreshValues();
    return true;
}

void ClapPluginFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& fileOrIdentifier)
{
    if (! fileMightContainThisPluginType (fileOrIdentifier))
        return;
    std::string error;
    // Held for the length of the scan, because the descriptors belong to the module. Their strings
    // are copied, so the module may unload on return if no instance uses it.
    auto module = sharedModule (fileOrIdentifier.toStdString(), error);
    if (module == nullptr)
        return;

    const juce::File file (fileOrIdentifier);
    for (const auto* d : module->descriptors())
    {
        auto description = std::make_unique<juce::PluginDescription>();
        description->name = juce::String::fromUTF8 (d->name);
        description->pluginFormatName = formatName;
        description->manufacturerName = juce::String::fromUTF8 (d->vendor != nullptr ? d->vendor : "");
        description->version = juce::String::fromUTF8 (d->version != nullptr ? d->version : "");
        description->fileOrIdentifier = fileOrIdentifier;
        description->lastFileModTime = file.getLastModificationTime();
        // createPluginInstance finds the plug-in again by computing the same hash from each id, so
        // both places must convert and hash alike; otherwise stored descriptions no longer match.
        description->uniqueId = description->deprecatedUid = juce::String::fromUTF8 (d->id).hashCode();
        juce::StringArray features;
        // The feature list ends with a null pointer and may itself be null.
        for (auto* const* f = d->features; f != nullptr && *f != nullptr; ++f)
            features.add (juce::String::fromUTF8 (*f));
        description->category = features.joinIntoString ("|");
        description->isInstrument = features.contains (CLAP_PLUGIN_FEATURE_INSTRUMENT);
        description->descriptiveName = juce::String::fromUTF8 (d->description != nullptr ? d->description : "");
        results.add (description.release());
    }
}

bool ClapPluginFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier)
{
    const juce::File file (fileOrIdentifier);
    return file.hasFileExtension (".clap") && file.existsAsFile();
}

juce::String ClapPluginFormat::getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier)
{
    return juce::File (fileOrIdentifier).getFileNameWithoutExtension();
}

bool ClapPluginFormat::doesPluginStillExist (const juce::PluginDescription& description)
{
    // Checks the file alone. Whether it still holds the described plug-in is found out when an
    // instance is created.
    return juce::File (description.fileOrIdentifier).existsAsFile();
}

juce::StringArray ClapPluginFormat::searchPathsForPlugins (const juce::FileSearchPath& directories, bool recursive, bool)
{
    juce::StringArray found;
    for (int i = 0; i < directories.getNumPaths(); ++i)
        for (const auto& entry : juce::RangedDirectoryIterator (directories[i], recursive, "*.clap", juce::File::findFiles))
            found.add (entry.getFile().getFullPathName());
    return found;
}

juce::FileSearchPath ClapPluginFormat::getDefaultLocationsToSearch()
{
   #if JUCE_WINDOWS
    return juce::FileSearchPath (juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
                                     .getChildFile ("Common Files").getChildFile ("CLAP").getFullPathName());
   #else
    return juce::FileSearchPath ("~/.clap;/usr/lib/clap");
   #endif
}

// The callback is called once, before this function returns, with either an instance or an error
// text.
void ClapPluginFormat::createPluginInstance (const juce::PluginDescription& description, double initialSampleRate,
                                             int initialBufferSize, PluginCreationCallback callback)
{
    std::string error;
    LoadedPlugin loaded;
    loaded.module = sharedModule (description.fileOrIdentifier.toStdString(), error);
    if (loaded.module != nullptr)
    {
        // The file's factory is asked again for the plug-in whose id the
        // description's unique id was made from.
        const clap_plugin_descriptor* chosen = nullptr;
        for (const auto* d : loaded.module->descriptors())
            if (juce::String::fromUTF8 (d->id).hashCode() == description.uniqueId)
                chosen = d;
        if (chosen != nullptr)
            loaded.instance = ClapInstance::create (*loaded.module, chosen->id, error);
        else
            error = "the file " + description.fileOrIdentifier.toStdString() + " no longer holds the plug-in " + description.name.toStdString();
    }
    // Covers a module that did not open, an id no longer in the file and a failed creation; the
    // error was set by whichever step failed.
    if (loaded.instance == nullptr)
    {
        callback (nullptr, juce::String (error));
        return;
    }
    auto instance = std::make_unique<ClapPluginInstance> (std::move (loaded), description);
    // Preparing once makes the latency and tail known at the initial rate. The plug-in is then
    // deactivated, so the host must call prepareToPlay before audio runs.
    instance->prepareToPlay (initialSampleRate, initialBufferSize);
    instance->releaseResources();
    callback (std::move (instance), {});
}
} // namespace vovu::hosting::clap
