/*
 * Hosts CLAP plug-ins directly on the CLAP headers. ClapModule loads a library and runs its entry,
 * ClapInstance makes one plug-in from the module's factory and wraps its extensions, and
 * discoverPresets lists the presets a module declares. Audio needs a fixed order: create,
 * activate, startProcessing, then process, with parameter changes queued beforehand and consumed
 * by the next process or flush. A module has to outlive its instances, whose code lies in its
 * library. Requests for a main-thread callback only set a flag, which the instance's methods serve
 * once their call into the plug-in has returned.
 */
#include "ClapHost.h"

#include "hosting/PlatformLibrary.h"
#include "plugin/ProductIdentity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vovu::hosting::clap
{
namespace
{
// What the host reports of itself to plug-ins.
constexpr const char* hostName = "vovu CLAP host";
constexpr const char* hostVendor = vovu::identity::vendor;
constexpr const char* hostVersion = "1";

// The largest state the host accepts from a plug-in, bytes.
constexpr size_t maximumStateBytes = 64u * 1024u * 1024u;

// The block of bytes a state stream writes into or reads from.
struct StreamBuffer
{
    // Saving uses bytes alone; loading uses source and position. The pointer for the other
    // direction stays null, so one StreamBuffer must not serve both callbacks.
    std::vector<uint8_t>* bytes = nullptr;
    const std::vector<uint8_t>* source = nullptr;
    size_t position = 0;
};

// Takes a write whole or refuses it with -1. The inner std::min keeps the subtraction from
// wrapping below zero. With ten bytes left under the limit, a write of 10 is taken and one of 11
// is refused before anything is copied.
int64_t streamWrite (const clap_ostream* stream, const void* buffer, uint64_t size)
{
    auto& target = *static_cast<StreamBuffer*> (stream->ctx);
    if (buffer == nullptr || size > maximumStateBytes - std::min (maximumStateBytes, target.bytes->size()))
        return -1;
    const auto* begin = static_cast<const uint8_t*> (buffer);
    target.bytes->insert (target.bytes->end(), begin, begin + size);
    return static_cast<int64_t> (size);
}

// Gives at most what is left, and 0 at the end, which is how a CLAP stream signals its end. A
// state of 10 bytes read in pieces of 8 yields 8, then 2, then 0.
int64_t streamRead (const clap_istream* stream, void* buffer, uint64_t size)
{
    auto& source = *static_cast<StreamBuffer*> (stream->ctx);
    if (buffer == nullptr)
        return -1;
    const size_t left = source.source->size() - source.position;
    const size_t count = static_cast<size_t> (std::min<uint64_t> (size, left));
    if (count > 0)
        std::memcpy (buffer, source.source->data() + source.position, count);
    source.position += count;
    return static_cast<int64_t> (count);
}

// CLAP's text fields are fixed arrays. The capacity bounds the scan, so a field filled to its last
// byte without a terminator is still read within its array.
std::string textOf (const char* text, size_t capacity)
{
    return std::string (text, strnlen (text, capacity));
}

// The longest text the host takes from a preset provider, bytes.
constexpr size_t maximumPresetText = 1024;
// The most presets and locations the host takes from one module.
constexpr size_t maximumPresets = 4096;
// This limit holds for each provider, because each gets a Discovery of its own. maximumPresets
// holds across all of them, because they append to one list.
constexpr size_t maximumLocations = 64;

// For strings handed over by pointer, where null becomes an empty string. The cut counts bytes, so
// it can fall inside a multi-byte UTF-8 character.
std::string boundedText (const char* text)
{
    return text != nullptr ? textOf (text, maximumPresetText) : std::string();
}

// What an indexer and its metadata receiver collect from a provider.
struct Discovery
{
    struct Location
    {
        uint32_t kind = 0;
        std::string location;
        // Kept apart from the text because boundedText turns null into an empty string, and the
        // provider must get back the null it declared.
        bool isNull = true;
    };
    std::vector<Location> locations;
    // The caller's list, shared by all providers of the module.
    std::vector<PresetEntry>* presets = nullptr;
    // The element of locations being crawled. While it is null, begin_preset refuses, so a
    // provider cannot add presets before the crawl.
    const Location* current = nullptr;
    // The provider's last on_error message; a later one replaces it.
    std::string error;
    // True once a preset has begun in the current location; see currentPreset.
    bool inPreset = false;
};

Discovery& discoveryOf (const clap_preset_discovery_indexer* indexer) { return *static_cast<Discovery*> (indexer->indexer_data); }
Discovery& discoveryOf (const clap_preset_discovery_metadata_receiver* receiver) { return *static_cast<Discovery*> (receiver->receiver_data); }

// The preset that metadata calls apply to, or null. Without the inPreset check, metadata sent
// before the first begin_preset of a location would change the last preset of the location or
// provider before it. The pointer holds only until the next preset is appended.
PresetEntry* currentPreset (const clap_preset_discovery_metadata_receiver* receiver)
{
    auto& d = discoveryOf (receiver);
    return d.inPreset && ! d.presets->empty() ? &d.presets->back() : nullptr;
}
} // namespace

// Fills a CLAP transport event from the host's state. A field counts only when its flag is set;
// what the state does not know stays zero and unflagged. The seconds timeline is the one part
// always given.
clap_event_transport makeTransport (const TransportState& state)
{
    clap_event_transport transport {};
    transport.header.size = sizeof (transport);
    transport.header.time = 0;
    transport.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    transport.header.type = CLAP_EVENT_TRANSPORT;
    transport.header.flags = 0;

    uint32_t flags = CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
    if (state.playing)
        flags |= CLAP_TRANSPORT_IS_PLAYING;
    // A rate of zero or less gives position 0 instead of a division by zero. At 48000 Hz, sample
    // 24000 is 0.5 s.
    const double seconds = state.sampleRate > 0.0 ? static_cast<double> (state.samplePosition) / state.sampleRate : 0.0;
    // CLAP times are fixed-point integers with 31 fractional bits, so 0.5 s is stored as
    // 1073741824. Rounding, not truncating, keeps a position from landing one step low.
    transport.song_pos_seconds = static_cast<clap_sectime> (std::llround (seconds * static_cast<double> (CLAP_SECTIME_FACTOR)));
    if (state.hasTempo)
    {
        flags |= CLAP_TRANSPORT_HAS_TEMPO;
        transport.tempo = state.bpm;
        transport.tempo_inc = 0.0;
    }
    if (state.hasBeats)
    {
        flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        // Beats use the same fixed-point form: 1.5 beats become 3221225472. The start of the bar
        // is scaled likewise, while the bar number is a plain count.
        transport.song_pos_beats = static_cast<clap_beattime> (std::llround (state.beats * static_cast<double> (CLAP_BEATTIME_FACTOR)));
        transport.bar_start = static_cast<clap_beattime> (std::llround (state.barStartBeats * static_cast<double> (CLAP_BEATTIME_FACTOR)));
        transport.bar_number = state.barNumber;
    }
    if (state.hasTimeSignature)
    {
        flags |= CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
        transport.tsig_num = state.numerator;
        transport.tsig_denom = state.denominator;
    }
    transport.flags = flags;
    return transport;
}

// ================================================================ module ==
std::unique_ptr<ClapModule> ClapModule::open (const std::string& path, std::string& error)
{
    // Held by a unique_ptr from the start, so each early return below runs the destructor, which
    // undoes only the steps that were reached.
    std::unique_ptr<ClapModule> module (new ClapModule());
    module->library = platform::openLibrary (path, error);
    if (module->library == nullptr)
        return nullptr;

    module->entryPoint = static_cast<const clap_plugin_entry*> (platform::librarySymbol (module->library, "clap_entry"));
    if (module->entryPoint == nullptr)
    {
        error = path + " exports no clap_entry";
        return nullptr;
    }
    // The version is checked before any function of the entry is called, because the layout of the
    // rest is only known for a compatible version.
    if (! clap_version_is_compatible (module->entryPoint->clap_version))
    {
        error = path + " is built for an incompatible CLAP version";
        return nullptr;
    }
    // CLAP requires init before get_factory. The path passed on lets the plug-in find files that
    // lie beside it.
    if (module->entryPoint->init == nullptr || ! module->entryPoint->init (path.c_str()))
    {
        error = "the entry of " + path + " refused to initialise";
        return nullptr;
    }
    // Set only after init succeeded, so the destructor calls deinit exactly when there is an init
    // to match.
    module->initialised = true;

    module->pluginFactory = static_cast<const clap_plugin_factory*> (
        module->entryPoint->get_factory != nullptr ? module->entryPoint->get_factory (CLAP_PLUGIN_FACTORY_ID) : nullptr);
    if (module->pluginFactory == nullptr)
    {
        error = path + " has no plug-in factory";
        return nullptr;
    }
    return module;
}

// deinit is code inside the library, so it runs before the library closes. Descriptors and factory
// pointers taken from the module are dead after this.
ClapModule::~ClapModule()
{
    if (initialised && entryPoint->deinit != nullptr)
        entryPoint->deinit();
    platform::closeLibrary (library);
}

// Entries the factory returns as null are left out, so an index here can differ from the factory's
// own. The descriptors still belong to the module; only the pointers are copied.
std::vector<const clap_plugin_descriptor*> ClapModule::descriptors() const
{
    std::vector<const clap_plugin_descriptor*> found;
    const uint32_t count = pluginFactory->get_plugin_count (pluginFactory);
    for (uint32_t i = 0; i < count; ++i)
        if (const auto* descriptor = pluginFactory->get_plugin_descriptor (pluginFactory, i))
            found.push_back (descriptor);
    return found;
}

// The second id is the one from CLAP's draft of this extension. Both name the same interface, so a
// module answering to either is accepted.
bool ClapModule::hasPresetDiscovery() const
{
    return entryPoint->get_factory != nullptr
        && (entryPoint->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID) != nullptr
            || entryPoint->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) != nullptr);
}

bool ClapModule::discoverPresets (std::vector<PresetEntry>& found, std::string& error) const
{
    // The list is emptied first, then grows provider by provider. A failing provider ends the call
    // with false, and the presets collected up to then remain in the list.
    found.clear();
    if (entryPoint->get_factory == nullptr)
    {
        error = "the module offers no factories";
        return false;
    }
    auto* factory = static_cast<const clap_preset_discovery_factory*> (entryPoint->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID));
    if (factory == nullptr)
        factory = static_cast<const clap_preset_discovery_factory*> (entryPoint->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT));
    if (factory == nullptr)
    {
        error = "the module has no preset-discovery factory";
        return false;
    }

    const uint32_t providers = factory->count (factory);
    for (uint32_t p = 0; p < providers; ++p)
    {
        const auto* descriptor = factory->get_descriptor (factory, p);
        if (descriptor == nullptr || descriptor->id == nullptr)
            continue;

        // The provider keeps a pointer to the indexer, and through it reaches this object. Both
        // live until the end of the loop's turn, after the provider has been destroyed.
        Discovery discovery;
        discovery.presets = &found;
        clap_preset_discovery_indexer indexer {};
        indexer.clap_version = CLAP_VERSION;
        indexer.name = hostName;
        indexer.vendor = hostVendor;
        indexer.url = "";
        indexer.version = hostVersion;
        indexer.indexer_data = &discovery;
        // File types are accepted but not recorded, as no files are crawled here.
        indexer.declare_filetype = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) { return true; };
        // Copies each location, because the provider's strings need not last beyond the call.
        // Returns false for a null location or once the limit is reached.
        indexer.declare_location = [] (const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* location)
        {
            auto& d = discoveryOf (i);
            if (location == nullptr || d.locations.size() >= maximumLocations)
                return false;
            Discovery::Location l;
            l.kind = location->kind;
            l.isNull = location->location == nullptr;
            l.location = boundedText (location->location);
            d.locations.push_back (l);
            return true;
        };
        indexer.declare_soundpack = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) { return true; };
        indexer.get_extension = [] (const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; };

        const auto* provider = factory->create (factory, &indexer, descriptor->id);
        if (provider == nullptr)
        {
            error = "the preset provider " + boundedText (descriptor->id) + " could not be created";
            return false;
        }
        // The provider declares its locations through the indexer during init, so the list is
        // filled when this returns. After a refused init the crawl is skipped, but the provider is
        // still destroyed below.
        const bool providerReady = provider->init != nullptr && provider->init (provider);

        // Callbacks the host has no use for get empty functions instead of null, so a provider can
        // call any of them without a check.
        clap_preset_discovery_metadata_receiver receiver {};
        receiver.receiver_data = &discovery;
        receiver.on_error = [] (const clap_preset_discovery_metadata_receiver* r, int32_t, const char* message)
        { discoveryOf (r).error = boundedText (message); };
        // Starts a new entry that the following metadata calls fill in. It takes over the kind and
        // location being crawled, which together with the key is what ClapInstance::loadPreset
        // needs later. Returning false tells the provider to stop.
        receiver.begin_preset = [] (const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key)
        {
            auto& d = discoveryOf (r);
            if (d.presets->size() >= maximumPresets || d.current == nullptr)
                return false;
            PresetEntry entry;
            entry.name = boundedText (name);
            entry.loadKey = boundedText (key);
            entry.locationKind = d.current->kind;
            entry.location = d.current->location;
            d.presets->push_back (entry);
            d.inPreset = true;
            return true;
        };
        // One provider may list plug-ins of several formats. Only ids of the "clap" kind are kept,
        // since the others name nothing this host can load.
        receiver.add_plugin_id = [] (const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id)
        {
            if (auto* preset = currentPreset (r); preset != nullptr && id != nullptr && id->abi != nullptr && std::strcmp (id->abi, "clap") == 0)
                preset->pluginIds.push_back (boundedText (id->id));
        };
        receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver* r, uint32_t flags)
        {
            if (auto* preset = currentPreset (r))
                preset->flags = flags;
        };
        receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.set_description = [] (const clap_preset_discovery_metadata_receiver* r, const char* description)
        {
            if (auto* preset = currentPreset (r))
                preset->description = boundedText (description);
        };
        receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {};
        receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver* r, const char* feature)
        {
            if (auto* preset = currentPreset (r); preset != nullptr && preset->features.size() < 64)
                preset->features.push_back (boundedText (feature));
        };
        receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};

        // After a failure the loop keeps turning but calls nothing more, so every path reaches the
        // destroy below.
        bool ok = providerReady;
        for (const auto& location : discovery.locations)
        {
            // Files would be crawled by the host; the presets inside the
            // plug-in are listed by the provider itself.
            if (! ok || location.kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
                continue;
            // Both are set anew for each location: current tells begin_preset where the preset
            // lies, and clearing inPreset cuts the link to the previous location's last entry.
            discovery.current = &location;
            discovery.inPreset = false;
            ok = provider->get_metadata (provider, location.kind, location.isNull ? nullptr : location.location.c_str(), &receiver);
        }
        // Destroyed before the result is judged, so success and failure release it alike.
        if (provider->destroy != nullptr)
            provider->destroy (provider);
        if (! ok)
        {
            error = "the preset provider " + boundedText (descriptor->id) + " failed"
                  + (discovery.error.empty() ? std::string() : ": " + discovery.error);
            return false;
        }
    }
    return true;
}

// ============================================================== instance ==
ClapInstance::ClapInstance()
    : mainThread (std::this_thread::get_id())
{
    // The plug-in keeps a pointer to this structure, and host_data leads its callbacks back to
    // this object. The instance must therefore stay at one address for as long as the plug-in
    // lives.
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = hostName;
    host.vendor = hostVendor;
    host.url = "";
    host.version = hostVersion;
    host.get_extension = getHostExtension;
    host.request_restart = requestRestart;
    host.request_process = requestProcess;
    host.request_callback = requestCallback;

    // The main thread is the one that constructed the instance. The audio thread is not tied to a
    // thread id: the answer comes from a flag raised around calls that belong to it, so one thread
    // can play both parts, as offline rendering does.
    threadCheck.is_main_thread = [] (const clap_host* h) { return std::this_thread::get_id() == from (h).mainThread; };
    threadCheck.is_audio_thread = [] (const clap_host* h) { return from (h).inAudioThread.load(); };
    // Only counted. Whoever owns the instance compares the count and asks latency() again.
    hostLatency.changed = [] (const clap_host* h) { ++from (h).latencyChangedCount; };
    // These notifications need no action here: parameter values and state are read from the
    // plug-in whenever they are asked for.
    hostParams.rescan = [] (const clap_host*, clap_param_rescan_flags) {};
    hostParams.clear = [] (const clap_host*, clap_id, clap_param_clear_flags) {};
    hostParams.request_flush = [] (const clap_host*) {};
    hostState.mark_dirty = [] (const clap_host*) {};
    hostPresetLoad.on_error = [] (const clap_host* h, uint32_t, const char*, const char*, int32_t, const char* message)
    { from (h).presetLoadError = boundedText (message); };
    hostPresetLoad.loaded = [] (const clap_host* h, uint32_t, const char*, const char*) { ++from (h).presetLoadedCount; };
    // Records an id and a period; no clock runs here, and ticks reach the plug-in through
    // fireTimer. At most 64 timers can be registered at once, and a period of 0 ms is raised to 1.
    hostTimers.register_timer = [] (const clap_host* h, uint32_t periodMs, clap_id* timer)
    {
        auto& self = from (h);
        if (timer == nullptr || self.registeredTimers.size() >= 64)
            return false;
        *timer = self.nextTimer++;
        self.registeredTimers.emplace_back (*timer, std::max<uint32_t> (1, periodMs));
        return true;
    };
    // The size before and after tells whether the id was known; unregistering an unknown timer
    // returns false.
    hostTimers.unregister_timer = [] (const clap_host* h, clap_id timer)
    {
        auto& timers = from (h).registeredTimers;
        const auto before = timers.size();
        timers.erase (std::remove_if (timers.begin(), timers.end(), [timer] (const auto& t) { return t.first == timer; }), timers.end());
        return timers.size() != before;
    };
    // The editor keeps the size it asks for; the host's window follows it.
    hostGui.resize_hints_changed = [] (const clap_host*) {};
    hostGui.request_resize = [] (const clap_host*, uint32_t, uint32_t) { return true; };
    hostGui.request_show = [] (const clap_host*) { return false; };
    hostGui.request_hide = [] (const clap_host*) { return false; };
    hostGui.closed = [] (const clap_host*, bool) {};
    // Passes on errors and above. In CLAP's numbering that includes the two "misbehaving" levels,
    // which report a breach of the API by host or plug-in; info and warnings are dropped.
    hostLog.log = [] (const clap_host*, clap_log_severity severity, const char* message) {
        if (severity >= CLAP_LOG_ERROR && message != nullptr)
            std::fprintf (stderr, "plug-in: %s\n", message);
    };

    // Reserved once to the limit that queueParameter enforces, so queueing never allocates, even
    // just before an audio block.
    queued.reserve (maximumQueuedEvents);
    inputEvents.ctx = this;
    inputEvents.size = eventsSize;
    inputEvents.get = eventsGet;
    outputEvents.ctx = this;
    outputEvents.try_push = eventsPush;
}

// Finds a host extension by its id. The tables are members, so the pointers stay good for the life
// of the instance. Null tells the plug-in that the host lacks the extension. The preset-load
// extension also answers to its draft id.
const void* ClapInstance::getHostExtension (const clap_host* h, const char* id)
{
    auto& self = from (h);
    if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0) return &self.threadCheck;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)      return &self.hostLatency;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)       return &self.hostParams;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)        return &self.hostState;
    if (std::strcmp (id, CLAP_EXT_LOG) == 0)          return &self.hostLog;
    if (std::strcmp (id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp (id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &self.hostPresetLoad;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0) return &self.hostTimers;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)           return &self.hostGui;
    return nullptr;
}

// A plug-in may call this from any thread, so it does no more than set the atomic flag.
void ClapInstance::requestCallback (const clap_host* h)
{
    from (h).callbackRequested.store (true);
}

// The flag is cleared before the call, not after it: a request the plug-in makes from within
// on_main_thread is then kept for the next round instead of being wiped. Call on the main thread.
void ClapInstance::runMainThreadCallbacks()
{
    if (plugin != nullptr && callbackRequested.exchange (false) && plugin->on_main_thread != nullptr)
        plugin->on_main_thread (plugin);
}

// The host structure is complete before the factory sees it, because a plug-in may call back while
// it is being created. On a refused init the unique_ptr runs the destructor, which destroys the
// plug-in.
std::unique_ptr<ClapInstance> ClapInstance::create (const ClapModule& module, const std::string& pluginId, std::string& error)
{
    std::unique_ptr<ClapInstance> instance (new ClapInstance());
    const auto* factory = module.factory();
    instance->plugin = factory->create_plugin (factory, &instance->host, pluginId.c_str());
    if (instance->plugin == nullptr)
    {
        error = "the factory made no plug-in for the id " + pluginId;
        return nullptr;
    }
    if (! instance->plugin->init (instance->plugin))
    {
        error = "the plug-in " + pluginId + " refused to initialise";
        return nullptr;
    }
    instance->initialised = true;

    const auto* p = instance->plugin;
    // Extensions may be asked for only once init has succeeded. A null pointer means the plug-in
    // lacks the extension, and the methods using it check for that.
    instance->paramsExtension = static_cast<const clap_plugin_params*> (p->get_extension (p, CLAP_EXT_PARAMS));
    instance->stateExtension = static_cast<const clap_plugin_state*> (p->get_extension (p, CLAP_EXT_STATE));
    instance->latencyExtension = static_cast<const clap_plugin_latency*> (p->get_extension (p, CLAP_EXT_LATENCY));
    instance->tailExtension = static_cast<const clap_plugin_tail*> (p->get_extension (p, CLAP_EXT_TAIL));
    instance->portsExtension = static_cast<const clap_plugin_audio_ports*> (p->get_extension (p, CLAP_EXT_AUDIO_PORTS));
    instance->presetLoadExtension = static_cast<const clap_plugin_preset_load*> (p->get_extension (p, CLAP_EXT_PRESET_LOAD));
    instance->guiExtension = static_cast<const clap_plugin_gui*> (p->get_extension (p, CLAP_EXT_GUI));
    instance->timerExtension = static_cast<const clap_plugin_timer_support*> (p->get_extension (p, CLAP_EXT_TIMER_SUPPORT));
    if (instance->presetLoadExtension == nullptr)
        instance->presetLoadExtension = static_cast<const clap_plugin_preset_load*> (p->get_extension (p, CLAP_EXT_PRESET_LOAD_COMPAT));
    // Serves a callback the plug-in may have requested during creation or init.
    instance->runMainThreadCallbacks();
    return instance;
}

// Takes the states down in the reverse of the order they were entered, as CLAP demands: the editor
// first, then processing, then activation, and destroy last. Each step does nothing when its state
// was never entered. Pending callbacks are served while the plug-in still exists.
ClapInstance::~ClapInstance()
{
    if (plugin == nullptr)
        return;
    closeGui();
    stopProcessing();
    deactivate();
    runMainThreadCallbacks();
    plugin->destroy (plugin);
}

bool ClapInstance::activate (double sampleRate, uint32_t minimumFrames, uint32_t maximumFrames)
{
    // CLAP allows activate only on an inactive plug-in, so a change of rate or block size goes
    // through a deactivation.
    if (active)
        deactivate();

    // The channel counts are taken before activation, since ports may change only while inactive.
    // Sizing the pointer arrays here spares process any allocation.
    inputChannels = mainInputChannels();
    outputChannels = mainOutputChannels();
    inputPointers.assign (inputChannels, nullptr);
    outputPointers.assign (outputChannels, nullptr);

    active = plugin->activate (plugin, sampleRate, minimumFrames, maximumFrames);
    // The upper limit for process; 0 while inactive.
    activeMaximumFrames = active ? maximumFrames : 0;
    steadyTime = 0;
    runMainThreadCallbacks();
    return active;
}

// Does nothing when inactive. Processing has to stop before the plug-in may be deactivated.
void ClapInstance::deactivate()
{
    if (! active)
        return;
    stopProcessing();
    plugin->deactivate (plugin);
    active = false;
    activeMaximumFrames = 0;
    runMainThreadCallbacks();
}

// Needs an active instance; a second call while processing just returns true. The plug-in may
// refuse, in which case process keeps returning an error.
bool ClapInstance::startProcessing()
{
    if (! active)
        return false;
    if (processing)
        return true;
    // start_processing belongs to the audio thread, and a plug-in that checks its thread must be
    // told so for the length of the call.
    inAudioThread.store (true);
    processing = plugin->start_processing (plugin);
    inAudioThread.store (false);
    return processing;
}

void ClapInstance::stopProcessing()
{
    if (! processing)
        return;
    inAudioThread.store (true);
    plugin->stop_processing (plugin);
    inAudioThread.store (false);
    processing = false;
}

// An empty list means no audio ports, or no ports extension. Ports the plug-in fails to describe
// are left out, and a port type of null becomes an empty string.
std::vector<PortInfo> ClapInstance::audioPorts (bool input) const
{
    std::vector<PortInfo> ports;
    if (portsExtension == nullptr)
        return ports;
    const uint32_t count = portsExtension->count (plugin, input);
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_audio_port_info info {};
        if (! portsExtension->get (plugin, i, input, &info))
            continue;
        PortInfo port;
        port.id = info.id;
        port.name = textOf (info.name, sizeof (info.name));
        port.channelCount = info.channel_count;
        port.flags = info.flags;
        port.portType = info.port_type != nullptr ? info.port_type : "";
        ports.push_back (port);
    }
    return ports;
}

// The first port stands for the main one, as CLAP places a main port at index 0. Without ports the
// count is 0, and process then passes no buffer for that side.
uint32_t ClapInstance::mainInputChannels() const
{
    const auto ports = audioPorts (true);
    return ports.empty() ? 0u : ports.front().channelCount;
}

uint32_t ClapInstance::mainOutputChannels() const
{
    const auto ports = audioPorts (false);
    return ports.empty() ? 0u : ports.front().channelCount;
}

// Lists the parameters in the plug-in's order, with values in its own plain ranges, not
// normalised. The cookie is the plug-in's pointer for quick lookup and is meant to be handed back
// through queueParameter.
std::vector<ParameterInfo> ClapInstance::parameters() const
{
    std::vector<ParameterInfo> found;
    if (paramsExtension == nullptr)
        return found;
    const uint32_t count = paramsExtension->count (plugin);
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_param_info info {};
        if (! paramsExtension->get_info (plugin, i, &info))
            continue;
        ParameterInfo parameter;
        parameter.id = info.id;
        parameter.name = textOf (info.name, sizeof (info.name));
        parameter.module = textOf (info.module, sizeof (info.module));
        parameter.minimum = info.min_value;
        parameter.maximum = info.max_value;
        parameter.defaultValue = info.default_value;
        parameter.flags = info.flags;
        parameter.cookie = info.cookie;
        found.push_back (parameter);
    }
    return found;
}

// False when the plug-in has no parameters extension or does not know the id; in the first case
// value is left untouched.
bool ClapInstance::parameterValue (clap_id id, double& value) const
{
    return paramsExtension != nullptr && paramsExtension->get_value (plugin, id, &value);
}

// An empty string stands for failure: no extension, or a value the plug-in cannot put into words.
std::string ClapInstance::valueToText (clap_id id, double value) const
{
    char text[CLAP_NAME_SIZE] {};
    if (paramsExtension == nullptr || ! paramsExtension->value_to_text (plugin, id, value, text, sizeof (text)))
        return {};
    return textOf (text, sizeof (text));
}

bool ClapInstance::textToValue (clap_id id, const std::string& text, double& value) const
{
    return paramsExtension != nullptr && paramsExtension->text_to_value (plugin, id, text.c_str(), &value);
}

// Queues a change for the next block; frame is its offset in that block. Returns false when the
// queue is full, and the change is then not taken.
bool ClapInstance::queueParameter (clap_id id, double value, uint32_t frame, void* cookie)
{
    if (queued.size() >= maximumQueuedEvents)
        return false;

    clap_event_param_value event {};
    event.header.size = sizeof (event);
    event.header.time = frame;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.header.flags = 0;
    event.param_id = id;
    event.cookie = cookie;
    // -1 is CLAP's wildcard: the value applies to the parameter as a whole, not to one note, port,
    // channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;

    // Events stay ordered by time, as a block's events must be.
    const auto later = std::upper_bound (queued.begin(), queued.end(), frame,
                                         [] (uint32_t t, const clap_event_param_value& e) { return t < e.header.time; });
    // upper_bound finds the place after all events of the same time, so changes made for one frame
    // keep the order of their calls. Into times 0, 64, 64, 128 a new event at 64 goes just before
    // 128.
    queued.insert (later, event);
    return true;
}

// Delivers queued changes without audio. It is refused while processing, where the next process
// call carries them; the queue is kept in that case.
bool ClapInstance::flushParameters()
{
    if (paramsExtension == nullptr || processing)
        return false;
    // While active, a flush belongs to the audio thread; this thread acts as it.
    inAudioThread.store (active);
    paramsExtension->flush (plugin, &inputEvents, &outputEvents);
    inAudioThread.store (false);
    queued.clear();
    runMainThreadCallbacks();
    return true;
}

uint32_t ClapInstance::eventsSize (const clap_input_events* list)
{
    return static_cast<uint32_t> (static_cast<const ClapInstance*> (list->ctx)->queued.size());
}

// The header is the first member of the event, so the plug-in can cast the pointer to the full
// type once it has read the type. The pointer holds until the queue changes, which happens only
// after the call using it has returned.
const clap_event_header* ClapInstance::eventsGet (const clap_input_events* list, uint32_t index)
{
    const auto& events = static_cast<const ClapInstance*> (list->ctx)->queued;
    return index < events.size() ? &events[index].header : nullptr;
}

bool ClapInstance::eventsPush (const clap_output_events*, const clap_event_header*)
{
    return true; // gestures and values the plug-in reports are not needed here
}

clap_process_status ClapInstance::process (const float* const* inputs, float* const* outputs, uint32_t frames,
                                          const clap_event_transport* transport)
{
    // A refused block leaves the queue and the steady time as they were, and does not touch the
    // outputs.
    if (! processing || frames > activeMaximumFrames)
        return CLAP_PROCESS_ERROR;

    // The caller must supply as many channel pointers as activate found. They are copied because
    // CLAP wants an array of its own form for each buffer.
    for (uint32_t c = 0; c < inputChannels; ++c)
        inputPointers[c] = inputs[c];
    for (uint32_t c = 0; c < outputChannels; ++c)
        outputPointers[c] = outputs[c];

    // The process structure names its input channels without const; the
    // plug-in only reads them.
    clap_audio_buffer input {};
    input.data32 = const_cast<float**> (inputPointers.data());
    input.channel_count = inputChannels;
    clap_audio_buffer output {};
    output.data32 = outputPointers.data();
    output.channel_count = outputChannels;

    clap_process context {};
    // Frames processed since activation, unaffected by the transport's jumps: after two blocks of
    // 512 the third one starts at 1024.
    context.steady_time = steadyTime;
    context.frames_count = frames;
    context.transport = transport;
    context.audio_inputs = &input;
    context.audio_outputs = &output;
    // A side without channels is passed as having no port at all, not as a port with zero
    // channels.
    context.audio_inputs_count = inputChannels > 0 ? 1u : 0u;
    context.audio_outputs_count = outputChannels > 0 ? 1u : 0u;
    context.in_events = &inputEvents;
    context.out_events = &outputEvents;

    inAudioThread.store (true);
    const auto status = plugin->process (plugin, &context);
    inAudioThread.store (false);
    // The events were offsets into this block, so they must not be seen by the next one.
    queued.clear();
    steadyTime += frames;
    return status;
}

// The plug-in writes the state in as many pieces as it likes, and streamWrite appends them. On
// false the vector may hold a partial state, which should not be used.
bool ClapInstance::saveState (std::vector<uint8_t>& state) const
{
    state.clear();
    if (stateExtension == nullptr)
        return false;
    StreamBuffer buffer;
    buffer.bytes = &state;
    clap_ostream stream {};
    stream.ctx = &buffer;
    stream.write = streamWrite;
    return stateExtension->save (plugin, &stream);
}

// The plug-in reads from the caller's vector during the call, without a copy. The size limit
// matches the one for saving, so every state saveState accepts can be loaded again.
bool ClapInstance::loadState (const std::vector<uint8_t>& state)
{
    if (stateExtension == nullptr || state.size() > maximumStateBytes)
        return false;
    StreamBuffer buffer;
    buffer.source = &state;
    clap_istream stream {};
    stream.ctx = &buffer;
    stream.read = streamRead;
    const bool loaded = stateExtension->load (plugin, &stream);
    runMainThreadCallbacks();
    return loaded;
}

bool ClapInstance::loadPreset (uint32_t locationKind, const std::string& location, const std::string& loadKey, std::string& error)
{
    if (presetLoadExtension == nullptr)
    {
        error = "the plug-in has no preset-load extension";
        return false;
    }
    // Cleared first, so that a message found afterwards belongs to this attempt. The plug-in
    // delivers it through the host's on_error during the call.
    presetLoadError.clear();
    // For presets inside the plug-in CLAP wants a null location, and the load key alone names the
    // preset.
    const char* where = locationKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN ? nullptr : location.c_str();
    const bool loaded = presetLoadExtension->from_location (plugin, locationKind, where, loadKey.c_str());
    runMainThreadCallbacks();
    if (! loaded)
        error = presetLoadError.empty() ? "the plug-in could not load the preset " + loadKey : presetLoadError;
    return loaded;
}

// The false asks for an embedded editor; a plug-in that offers only a floating window counts as
// having none.
bool ClapInstance::hasGui (const char* api) const
{
    return guiExtension != nullptr && api != nullptr && guiExtension->is_api_supported (plugin, api, false);
}

// First half of opening the editor: creates it and learns its size, so the host can make a window
// to fit before placeGui. An editor already open is closed first.
bool ClapInstance::createGui (const char* api, uint32_t& width, uint32_t& height, std::string& error)
{
    closeGui();
    if (! hasGui (api))
    {
        error = "the plug-in has no editor for this window system";
        return false;
    }
    if (! guiExtension->create (plugin, api, false))
    {
        error = "the plug-in could not create its editor";
        return false;
    }
    // Set as soon as the editor exists, before its size is asked for; closeGui acts only on an
    // open editor, and the failure path below depends on it.
    guiOpen = true;
    width = height = 0;
    if (! guiExtension->get_size (plugin, &width, &height))
    {
        error = "the plug-in's editor gave no size";
        closeGui();
        return false;
    }
    runMainThreadCallbacks();
    return true;
}

// Second half: embeds the created editor in the host's window and shows it. On failure the editor
// is destroyed, so another try starts again at createGui.
bool ClapInstance::placeGui (const clap_window& parent, std::string& error)
{
    if (! guiOpen)
    {
        error = "the plug-in's editor is not created";
        return false;
    }
    if (! guiExtension->set_parent (plugin, &parent) || ! guiExtension->show (plugin))
    {
        error = "the plug-in's editor could not be placed in the host's window";
        closeGui();
        return false;
    }
    runMainThreadCallbacks();
    return true;
}

// Both halves in one step, for a window that exists already. The window system comes from parent
// itself, and placeGui runs only when creation succeeded.
bool ClapInstance::openGui (const clap_window& parent, uint32_t& width, uint32_t& height, std::string& error)
{
    return createGui (parent.api, width, height, error) && placeGui (parent, error);
}

// Can be called at any time, as it does nothing without an open editor. The destructor and
// createGui rely on that.
void ClapInstance::closeGui()
{
    if (! guiOpen)
        return;
    guiExtension->hide (plugin);
    guiExtension->destroy (plugin);
    guiOpen = false;
    runMainThreadCallbacks();
}

// Passes one tick to the plug-in, with the id it got from register_timer. Call on the main thread.
void ClapInstance::fireTimer (clap_id timer)
{
    if (timerExtension != nullptr)
        timerExtension->on_timer (plugin, timer);
    runMainThreadCallbacks();
}

// In samples; 0 also when the plug-in has no latency extension.
uint32_t ClapInstance::latency() const
{
    return latencyExtension != nullptr ? latencyExtension->get (plugin) : 0u;
}

// In samples, 0 without the extension. While the plug-in is active the question is put as the
// audio thread, just as in flushParameters.
uint32_t ClapInstance::tail() const
{
    if (tailExtension == nullptr)
        return 0u;
    inAudioThread.store (active);
    const uint32_t frames = tailExtension->get (plugin);
    inAudioThread.store (false);
    return frames;
}
} // namespace vovu::hosting::clap
