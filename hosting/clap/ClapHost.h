#pragma once

#include <clap/clap.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A small CLAP host written against the clap headers alone (no framework):
// it loads a .clap module, walks its entry and plug-in factory, and drives one
// plug-in instance through its life: init, activate, process with parameter
// events, parameter flushes, state, latency and tail. The tests and the vovu
// tool use it. Everything but process() belongs on the thread that created
// the instance (the host's main thread).
namespace vovu::hosting::clap
{
// One preset a module's preset-discovery factory lists.
struct PresetEntry
{
    std::string name, loadKey, description;
    std::vector<std::string> features;   // the provider's tags; a category among them
    std::vector<std::string> pluginIds;  // the CLAP plug-ins it applies to
    uint32_t locationKind = 0;           // CLAP_PRESET_DISCOVERY_LOCATION_FILE or _PLUGIN
    std::string location;                // a path; empty for presets inside the plug-in
    uint32_t flags = 0;                  // factory, user, ... content
};

// A loaded .clap module whose entry has been initialised.
class ClapModule
{
public:
    // The module at path, or nullptr with error filled.
    static std::unique_ptr<ClapModule> open (const std::string& path, std::string& error);
    ~ClapModule();

    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;

    const clap_plugin_entry& entry() const { return *entryPoint; }
    const clap_plugin_factory* factory() const { return pluginFactory; }
    // The descriptors the factory lists, in its order.
    std::vector<const clap_plugin_descriptor*> descriptors() const;

    // Whether the module offers a preset-discovery factory.
    bool hasPresetDiscovery() const;
    // The presets of every provider of its preset-discovery factory, at every
    // location the providers declare inside the plug-in (files are not
    // crawled); false with error when a provider fails.
    bool discoverPresets (std::vector<PresetEntry>& found, std::string& error) const;

private:
    ClapModule() = default;

    void* library = nullptr;
    const clap_plugin_entry* entryPoint = nullptr;
    bool initialised = false;
    const clap_plugin_factory* pluginFactory = nullptr;
};

struct ParameterInfo
{
    clap_id id = CLAP_INVALID_ID;
    std::string name, module;
    double minimum = 0.0, maximum = 0.0, defaultValue = 0.0;
    clap_param_info_flags flags = 0;
    void* cookie = nullptr;   // the plug-in's own handle, passed back with its events

    bool stepped() const { return (flags & CLAP_PARAM_IS_STEPPED) != 0; }
};

struct PortInfo
{
    clap_id id = CLAP_INVALID_ID;
    std::string name;
    uint32_t channelCount = 0;
    uint32_t flags = 0;
    std::string portType;
};

// Where the host's transport stands at the start of a block.
struct TransportState
{
    bool playing = false;
    double sampleRate = 48000.0;
    int64_t samplePosition = 0;         // of the block's first frame
    bool hasTempo = false;
    double bpm = 120.0;
    bool hasTimeSignature = false;
    uint16_t numerator = 4, denominator = 4;
    bool hasBeats = false;
    double beats = 0.0;                 // quarter notes since the start of the song
    double barStartBeats = 0.0;         // quarter notes at the start of the current bar
    int32_t barNumber = 0;
};

// The transport as a CLAP host hands it to process(): tempo, time signature,
// playing state and the position in beats and in seconds.
clap_event_transport makeTransport (const TransportState& state);

// One plug-in instance from a module's factory.
class ClapInstance
{
public:
    // Creates and initialises the plug-in with the given id, or returns
    // nullptr with error filled. The module must outlive the instance.
    static std::unique_ptr<ClapInstance> create (const ClapModule& module, const std::string& pluginId, std::string& error);
    // Stops processing, deactivates and destroys the plug-in, as needed.
    ~ClapInstance();

    ClapInstance (const ClapInstance&) = delete;
    ClapInstance& operator= (const ClapInstance&) = delete;

    const clap_plugin_descriptor& descriptor() const { return *plugin->desc; }

    // ------------------------------------------------------------ life --
    bool activate (double sampleRate, uint32_t minimumFrames, uint32_t maximumFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    bool isActive() const { return active; }
    bool isProcessing() const { return processing; }
    uint32_t maximumFrames() const { return activeMaximumFrames; }

    // ---------------------------------------------------------- layout --
    std::vector<PortInfo> audioPorts (bool input) const;
    // The channel counts of the main input and output ports (0 without one).
    uint32_t mainInputChannels() const;
    uint32_t mainOutputChannels() const;

    // ------------------------------------------------------ parameters --
    std::vector<ParameterInfo> parameters() const;
    bool parameterValue (clap_id id, double& value) const;
    std::string valueToText (clap_id id, double value) const;
    bool textToValue (clap_id id, const std::string& text, double& value) const;

    // Queues a parameter value for the next process() call (at the given
    // frame of that block) or flushParameters(), with the cookie the plug-in
    // gave in the parameter's info. Returns false when the queue, reserved in
    // advance, is full.
    bool queueParameter (clap_id id, double value, uint32_t frame = 0, void* cookie = nullptr);
    // Hands the queued values to the plug-in outside of process(), through
    // the parameters extension's flush.
    bool flushParameters();

    // ---------------------------------------------------------- presets --
    bool hasPresetLoad() const { return presetLoadExtension != nullptr; }
    // Asks the plug-in to load a preset from where the discovery listed it;
    // false with error (the plug-in's own message when it reported one).
    bool loadPreset (uint32_t locationKind, const std::string& location, const std::string& loadKey, std::string& error);
    int presetsLoadedCalls() const { return presetLoadedCount.load(); }

    // --------------------------------------------------------- editor --
    // Whether the plug-in offers an editor embedded in a window of the API
    // (CLAP_WINDOW_API_X11, _WIN32, _COCOA).
    bool hasGui (const char* api) const;
    // Creates the plug-in's editor for the API and reports its size; false with error.
    bool createGui (const char* api, uint32_t& width, uint32_t& height, std::string& error);
    // Places the created editor inside the host's window (which must exist on
    // the window server by then) and shows it; false with error.
    bool placeGui (const clap_window& parent, std::string& error);
    // Both at once.
    bool openGui (const clap_window& parent, uint32_t& width, uint32_t& height, std::string& error);
    void closeGui();
    bool isGuiOpen() const { return guiOpen; }
    // The timers the plug-in registered (it drives its editor's event loop
    // from them): their ids and periods, and one timer's tick, which the host
    // runs on its main thread.
    std::vector<std::pair<clap_id, uint32_t>> timers() const { return registeredTimers; }
    void fireTimer (clap_id timer);

    // ---------------------------------------------------------- audio --
    // Processes frames (at most maximumFrames()) from inputs to outputs, one
    // pointer per channel of the main ports; the queued parameter values go
    // with it, and the host's transport (tempo, time signature, playing,
    // position) when one is given. Does not allocate.
    clap_process_status process (const float* const* inputs, float* const* outputs, uint32_t frames,
                                 const clap_event_transport* transport = nullptr);

    // ------------------------------------------------- state and times --
    bool saveState (std::vector<uint8_t>& state) const;
    bool loadState (const std::vector<uint8_t>& state);
    bool hasLatency() const { return latencyExtension != nullptr; }
    uint32_t latency() const;
    bool hasTail() const { return tailExtension != nullptr; }
    uint32_t tail() const;

    // Host-side counts, for tests: how often the plug-in asked for these.
    int latencyChangedCalls() const { return latencyChangedCount.load(); }

private:
    ClapInstance();

    static const void* getHostExtension (const clap_host* host, const char* id);
    static void requestRestart (const clap_host*) {}
    static void requestProcess (const clap_host*) {}
    static void requestCallback (const clap_host* host);

    static ClapInstance& from (const clap_host* host) { return *static_cast<ClapInstance*> (host->host_data); }
    void runMainThreadCallbacks();

    static uint32_t eventsSize (const clap_input_events* list);
    static const clap_event_header* eventsGet (const clap_input_events* list, uint32_t index);
    static bool eventsPush (const clap_output_events* list, const clap_event_header* event);

    clap_host host {};
    const clap_plugin* plugin = nullptr;
    bool initialised = false, active = false, processing = false;
    uint32_t activeMaximumFrames = 0;
    int64_t steadyTime = 0;

    const clap_plugin_params* paramsExtension = nullptr;
    const clap_plugin_state* stateExtension = nullptr;
    const clap_plugin_latency* latencyExtension = nullptr;
    const clap_plugin_tail* tailExtension = nullptr;
    const clap_plugin_audio_ports* portsExtension = nullptr;
    const clap_plugin_preset_load* presetLoadExtension = nullptr;
    const clap_plugin_gui* guiExtension = nullptr;
    const clap_plugin_timer_support* timerExtension = nullptr;
    bool guiOpen = false;
    std::vector<std::pair<clap_id, uint32_t>> registeredTimers;
    clap_id nextTimer = 1;

    std::thread::id mainThread;
    mutable std::atomic<bool> inAudioThread { false };
    std::atomic<bool> callbackRequested { false };
    std::atomic<int> latencyChangedCount { 0 };
    std::atomic<int> presetLoadedCount { 0 };
    std::string presetLoadError;

    // Queued parameter events, reserved in advance so process() never allocates.
    static constexpr size_t maximumQueuedEvents = 1024;
    std::vector<clap_event_param_value> queued;
    clap_input_events inputEvents {};
    clap_output_events outputEvents {};

    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    uint32_t inputChannels = 0, outputChannels = 0;

    clap_host_thread_check threadCheck {};
    clap_host_latency hostLatency {};
    clap_host_params hostParams {};
    clap_host_state hostState {};
    clap_host_log hostLog {};
    clap_host_preset_load hostPresetLoad {};
    clap_host_timer_support hostTimers {};
    clap_host_gui hostGui {};
};
} // namespace vovu::hosting::clap
