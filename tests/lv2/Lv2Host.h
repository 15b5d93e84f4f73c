#pragma once

// A small LV2 host on lilv and the LV2 headers alone, as a Linux host that is
// not the framework loads the plug-in: URIs mapped to numbers (urid:map and
// unmap), the block size bound given as options (bounded block length),
// parameters set by patch:Set messages on the control atom port, the state
// saved and restored through the plug-in's state interface.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lv2host
{
// URIs to numbers and back, as the host's urid:map and urid:unmap features.
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map* mapFeatureData() { return &mapData; }
    LV2_URID_Unmap* unmapFeatureData() { return &unmapData; }

private:
    mutable std::mutex lock;
    std::map<std::string, LV2_URID> numbers;
    std::vector<std::unique_ptr<std::string>> uris; // index = number - 1
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
};

// The plug-ins in the folders of LV2_PATH (lilv's default folders without it).
class World
{
public:
    World();
    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    LilvWorld* get() const { return world; }
    const LilvPlugin* findPlugin (const std::string& uri) const;
    UridMap& urids() { return uridMap; }

private:
    LilvWorld* world;
    UridMap uridMap;
};

// A parameter the plug-in's Turtle lists as patch:writable, in its own units.
struct Parameter
{
    std::string uri, label;
    std::string range;        // the rdfs:range URI: the atom type its values take
    bool hasPortProperty = false; // an lv2:portProperty, which belongs to ports only
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
    std::vector<std::pair<float, std::string>> scalePoints; // value and label, by value
};

// The parameters of the plug-in as its Turtle describes them.
std::vector<Parameter> writableParameters (World& world, const LilvPlugin* plugin);

// What the plug-in handed to the host's store function: key URI to (type URI, bytes).
struct SavedState
{
    struct Value
    {
        std::string type;
        std::vector<char> bytes;
        uint32_t flags = 0;
    };
    std::map<std::string, Value> properties;
};

// How the host announces its block lengths in the buf-size options, as
// hosts do it: maxBlockLength as a 32-bit atom:Int, as a 64-bit atom:Long,
// as an atom:Int the size of a 64-bit count (what some hosts pass), or not
// at all; nominalBlockLength (a 32-bit atom:Int) or not.
struct BlockLengthOffer
{
    enum class Form
    {
        int32,
        long64,
        intOf8Bytes,
        none
    };
    Form maxForm = Form::int32;
    int64_t maxValue = 0; // written as it is, sensible or not
    bool nominal = false;
    int32_t nominalValue = 0;
};

// One running instance of a plug-in.
class Instance
{
public:
    // Announces maxBlockLength as a 32-bit atom:Int; runs are at most that long.
    Instance (World& world, const std::string& uri, double sampleRate, uint32_t maxBlockLength);
    // Announces the block lengths as offer says; runs are at most longestRun frames.
    Instance (World& world, const std::string& uri, double sampleRate, uint32_t longestRun, const BlockLengthOffer& offer);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // Empty when the instance runs; otherwise what went wrong.
    const std::string& error() const { return problem; }

    int numAudioInputs() const { return static_cast<int> (audioInputs.size()); }
    int numAudioOutputs() const { return static_cast<int> (audioOutputs.size()); }
    bool hasLatencyPort() const { return latencyPort >= 0; }

    // Sends patch:Set (the parameter's URI, a float in its units) at the
    // start of the next run.
    void setParameter (const std::string& parameterUri, float value);

    // Sends patch:Get at the start of the next run: for one parameter, or
    // (an empty URI) for all of them, as hosts ask for the current values.
    void requestValue (const std::string& parameterUri);
    void requestAllValues() { requestValue ({}); }

    // Processes frames (at most the longest run) from the input channels into the output channels.
    void run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, uint32_t frames);

    // The latency the plug-in reported on its latency port in the last run.
    float reportedLatency() const { return latencyValue; }

    // The patch:Set messages the plug-in sent in the last run: parameter URI
    // to value (an atom:Float, atom:Double, atom:Int, atom:Long or atom:Bool,
    // read as a float).
    const std::map<std::string, float>& notifiedValues() const { return notified; }
    // How many patch:Set messages the last run sent.
    size_t numNotifications() const { return notificationCount; }

    bool saveState (SavedState& state);
    bool restoreState (const SavedState& state);

    LilvInstance* get() const { return instance; }
    const LV2_Feature* const* featureList() const { return features.data(); }

private:
    void connectBuffers();
    void writeAtomInput();
    void readAtomOutput();

    World& world;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    uint32_t maxBlock;
    float sampleRateOption;
    int64_t maxBlockOption;
    int32_t maxBlock32 = 0, minBlockOption, nominalBlockOption;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedFeature;
    std::vector<const LV2_Feature*> features;
    std::string problem;

    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<std::vector<float>> silentInputs, spareOutputs;
    int atomInput = -1, atomOutput = -1, latencyPort = -1;
    std::vector<float> controlValues; // per port index
    std::vector<uint64_t> atomInputBuffer, atomOutputBuffer; // 8-byte aligned
    std::vector<std::pair<std::string, float>> pending;
    std::vector<std::string> pendingRequests; // parameter URIs; empty for all
    std::map<std::string, float> notified;
    size_t notificationCount = 0;
    float latencyValue = 0.0f;
    bool active = false;
};
} // namespace lv2host
