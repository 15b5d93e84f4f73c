/*
 * Hosts an LV2 plug-in through lilv, so that other code can load it, run blocks, exchange
 * parameter messages and save or restore its state. A World finds the plug-in description and
 * lends its URID map, which the Instance uses for options, messages and state keys, so the World
 * has to outlive the Instance. The Instance constructor offers the features, instantiates,
 * connects the control and atom ports and activates; audio ports are connected anew in run().
 * Parameter changes and requests wait in queues until the next run() turns them into patch
 * messages, and what the plug-in answers is decoded straight after that block.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lv2host
{
namespace
{
// Room for the messages of one block on each atom port, in bytes.
constexpr size_t atomBufferBytes = 64 * 1024;

// A lilv node freed when it goes out of scope.
struct Node
{
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    // A copy would free the same lilv node a second time.
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};

// A missing value and a value that is not a number both give the fallback, while an integer is
// converted. writableParameters() passes NAN, so a limit that is not stated stays distinct from a
// stated 0.
float floatOf (LilvWorld* world, const LilvNode* subject, const char* predicateUri, float fallback)
{
    Node predicate (lilv_new_uri (world, predicateUri));
    Node value (lilv_world_get (world, subject, predicate.node, nullptr));
    if (value.node == nullptr || ! (lilv_node_is_float (value.node) || lilv_node_is_int (value.node)))
        return fallback;
    return lilv_node_as_float (value.node);
}

// The text is copied into the string before the node that holds it is freed. A missing value gives
// an empty string.
std::string textOf (LilvWorld* world, const LilvNode* subject, const char* predicateUri)
{
    Node predicate (lilv_new_uri (world, predicateUri));
    Node value (lilv_world_get (world, subject, predicate.node, nullptr));
    return value.node != nullptr ? std::string (lilv_node_as_string (value.node)) : std::string();
}

// The plug-in calls this during saveState(), once per property, and the handle is the pair built
// there. Key and type are kept as URIs and not as numbers, because a number has a meaning only
// within the map that gave it out; a state kept this way can be restored through another UridMap.
// Storing the same key again replaces the earlier entry.
LV2_State_Status storeProperty (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
{
    auto* context = static_cast<std::pair<SavedState*, UridMap*>*> (handle);
    const char* keyUri = context->second->unmap (key);
    const char* typeUri = context->second->unmap (type);
    // A null value is taken only with size 0, where the byte range below is empty; with a larger
    // size the copy would read from null.
    if (keyUri == nullptr || typeUri == nullptr || (value == nullptr && size > 0))
        return LV2_STATE_ERR_UNKNOWN;
    auto& entry = context->first->properties[keyUri];
    entry.type = typeUri;
    entry.bytes.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
    entry.flags = flags;
    return LV2_STATE_SUCCESS;
}

// The counterpart of storeProperty(): the stored type URI is turned back into a number of the map
// in use now. The returned pointer leads into the SavedState itself, so that state must stay alive
// and unchanged while the plug-in restores. For an unknown key the size, type and flags are left
// unwritten.
const void* retrieveProperty (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto* context = static_cast<std::pair<const SavedState*, UridMap*>*> (handle);
    const char* keyUri = context->second->unmap (key);
    const auto found = keyUri != nullptr ? context->first->properties.find (keyUri) : context->first->properties.end();
    if (found == context->first->properties.end())
        return nullptr;
    *size = found->second.bytes.size();
    *type = context->second->map (found->second.type.c_str());
    *flags = found->second.flags;
    return found->second.bytes.data();
}
} // namespace

// The C callbacks get this object's address as their handle, so the map must stay at that address
// for as long as a plug-in can call it. The lambdas capture nothing, which is what lets them
// become plain function pointers.
UridMap::UridMap()
{
    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*> (h)->unmap (urid); };
}

// Numbers are handed out in order of first use, starting at 1, because 0 means "no URID" in LV2.
// The first URI gets 1, the second 2, and asking for the first again gives 1.
LV2_URID UridMap::map (const char* uri)
{
    if (uri == nullptr)
        return 0;
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = numbers.find (uri);
    if (found != numbers.end())
        return found->second;
    // Each string has its own heap allocation, so pointers handed out by unmap() stay valid when
    // the vector grows.
    uris.push_back (std::make_unique<std::string> (uri));
    const auto number = static_cast<LV2_URID> (uris.size());
    numbers.emplace (uri, number);
    return number;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Number n lives at index n - 1; 0 and numbers not handed out yet give null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}

World::World() : world (lilv_world_new())
{
    // lilv looks through the folders of LV2_PATH here, so the variable has to be set before a
    // World is constructed.
    lilv_world_load_all (world);
}

World::~World()
{
    lilv_world_free (world);
}

// The description belongs to the lilv world and must not be freed by the caller. An unknown URI
// gives null.
const LilvPlugin* World::findPlugin (const std::string& uri) const
{
    Node node (lilv_new_uri (world, uri.c_str()));
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node.node);
}

// Each value of patch:writable on the plug-in names one parameter, and the details are then looked
// up with that parameter as the subject. The strings are copied, so the result does not depend on
// the nodes freed at the end.
std::vector<Parameter> writableParameters (World& world, const LilvPlugin* plugin)
{
    std::vector<Parameter> result;
    Node writable (lilv_new_uri (world.get(), LV2_PATCH__writable));
    LilvNodes* nodes = lilv_plugin_get_value (plugin, writable.node);
    LILV_FOREACH (nodes, i, nodes)
    {
        const LilvNode* node = lilv_nodes_get (nodes, i);
        Parameter p;
        p.uri = lilv_node_as_uri (node);
        p.label = textOf (world.get(), node, "http://www.w3.org/2000/01/rdf-schema#label");
        p.minimum = floatOf (world.get(), node, LV2_CORE__minimum, NAN);
        p.maximum = floatOf (world.get(), node, LV2_CORE__maximum, NAN);
        p.defaultValue = floatOf (world.get(), node, LV2_CORE__default, NAN);
        p.range = textOf (world.get(), node, "http://www.w3.org/2000/01/rdf-schema#range");
        {
            // Whether any port property is stated is all that is recorded, not which one.
            Node portProperty (lilv_new_uri (world.get(), LV2_CORE__portProperty));
            Node found (lilv_world_get (world.get(), node, portProperty.node, nullptr));
            p.hasPortProperty = found.node != nullptr;
        }

        Node scalePoint (lilv_new_uri (world.get(), LV2_CORE__scalePoint));
        LilvNodes* points = lilv_world_find_nodes (world.get(), node, scalePoint.node, nullptr);
        LILV_FOREACH (nodes, j, points)
        {
            const LilvNode* point = lilv_nodes_get (points, j);
            p.scalePoints.emplace_back (floatOf (world.get(), point, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value", NAN),
                                        textOf (world.get(), point, "http://www.w3.org/2000/01/rdf-schema#label"));
        }
        lilv_nodes_free (points);
        // The order in which lilv returns the points carries no meaning, so they are put in order
        // of value, then label.
        std::sort (p.scalePoints.begin(), p.scalePoints.end());
        result.push_back (p);
    }
    lilv_nodes_free (nodes);
    return result;
}

namespace
{
BlockLengthOffer plainOffer (uint32_t maxBlockLength)
{
    BlockLengthOffer offer;
    offer.maxValue = maxBlockLength;
    return offer;
}
} // namespace

// Here the length the plug-in is told and the longest block run() accepts are the same number.
Instance::Instance (World& w, const std::string& uri, double sampleRate, uint32_t maxBlockLength)
    : Instance (w, uri, sampleRate, maxBlockLength, plainOffer (maxBlockLength))
{
}

// The two lengths are independent: longestRun sizes the buffers and limits run(), while the offer
// decides what the plug-in is told. A failed lookup or instantiation does not throw but leaves its
// reason in problem, and the other methods then find no instance and do nothing.
Instance::Instance (World& w, const std::string& uri, double sampleRate, uint32_t longestRun, const BlockLengthOffer& offer)
    : world (w),
      maxBlock (longestRun),
      sampleRateOption (static_cast<float> (sampleRate)),
      maxBlockOption (offer.maxValue),
      minBlockOption (1),
      nominalBlockOption (offer.nominalValue)
{
    plugin = world.findPlugin (uri);
    if (plugin == nullptr)
    {
        problem = "no plug-in <" + uri + "> in the folders of LV2_PATH";
        return;
    }

    auto& urids = world.urids();
    const auto intType = urids.map (LV2_ATOM__Int);
    const auto maxKey = urids.map (LV2_BUF_SIZE__maxBlockLength);
    // A 32-bit value is kept in its own field: the option points at exactly the bytes it names.
    if (offer.maxForm == BlockLengthOffer::Form::int32)
        maxBlock32 = static_cast<int32_t> (offer.maxValue);
    // The forms differ in type and size: int32 is an Int of 4 bytes, long64 a Long of 8, and
    // intOf8Bytes claims Int with a size of 8. With none, the maximum is left out while the
    // minimum and the sample rate are still offered.
    switch (offer.maxForm)
    {
        case BlockLengthOffer::Form::int32:
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (int32_t), intType, &maxBlock32 });
            break;
        case BlockLengthOffer::Form::long64:
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (int64_t), urids.map (LV2_ATOM__Long), &maxBlockOption });
            break;
        case BlockLengthOffer::Form::intOf8Bytes:
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (int64_t), intType, &maxBlockOption });
            break;
        case BlockLengthOffer::Form::none:
            break;
    }
    if (offer.nominal)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominalBlockOption });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlockOption });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &sampleRateOption });
    // The all-zero entry marks the end of the array for the plug-in, so it has to stay last.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    mapFeature = { LV2_URID__map, urids.mapFeatureData() };
    unmapFeature = { LV2_URID__unmap, urids.unmapFeatureData() };
    // The address is taken only after the last push_back, since a growing vector may move its
    // contents and leave the feature pointing at freed memory.
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The list ends with a null pointer, as LV2 expects. It is a member because saveState() and
    // restoreState() pass it again.
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
    {
        problem = "the plug-in <" + uri + "> could not be instantiated";
        return;
    }

    LilvWorld* lw = world.get();
    Node audioClass (lilv_new_uri (lw, LV2_CORE__AudioPort));
    Node controlClass (lilv_new_uri (lw, LV2_CORE__ControlPort));
    Node inputClass (lilv_new_uri (lw, LV2_CORE__InputPort));
    Node outputClass (lilv_new_uri (lw, LV2_CORE__OutputPort));
    Node atomClass (lilv_new_uri (lw, LV2_ATOM__AtomPort));
    Node latencyDesignation (lilv_new_uri (lw, LV2_CORE__latency));
    Node reportsLatency (lilv_new_uri (lw, LV2_CORE__reportsLatency));

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> minimums (numPorts), maximums (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());
    // The vector gets its full size before the loop because the ports keep the addresses of its
    // elements; resizing it later would leave them dangling.
    controlValues.assign (numPorts, 0.0f);
    // Elements of 8 bytes give the alignment atoms need: 65536 bytes make 8192 elements.
    atomInputBuffer.assign (atomBufferBytes / sizeof (uint64_t), 0);
    atomOutputBuffer.assign (atomBufferBytes / sizeof (uint64_t), 0);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.node);
        if (lilv_port_is_a (plugin, port, audioClass.node))
        {
            (isInput ? audioInputs : audioOutputs).push_back (i);
        }
        else if (lilv_port_is_a (plugin, port, atomClass.node))
        {
            (isInput ? atomInput : atomOutput) = static_cast<int> (i);
            lilv_instance_connect_port (instance, i, isInput ? atomInputBuffer.data() : atomOutputBuffer.data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass.node))
        {
            // lilv reports NAN for a port without a default, and such a port starts at 0.
            controlValues[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controlValues[i]);
            if (! isInput && lilv_port_has_property (plugin, port, reportsLatency.node))
                latencyPort = static_cast<int> (i);
        }
        else
        {
            problem = "port " + std::to_string (i) + " is of a kind this host does not know";
        }
    }
    // A latency port can be marked in two ways. The reportsLatency property found in the loop
    // wins, and the latency designation is tried when no port had it.
    if (latencyPort < 0)
    {
        const LilvPort* port = lilv_plugin_get_port_by_designation (plugin, outputClass.node, latencyDesignation.node);
        if (port != nullptr)
            latencyPort = static_cast<int> (lilv_port_get_index (plugin, port));
    }

    silentInputs.assign (audioInputs.size(), std::vector<float> (maxBlock, 0.0f));
    spareOutputs.assign (audioOutputs.size(), std::vector<float> (maxBlock, 0.0f));
    lilv_instance_activate (instance);
    active = true;
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        // LV2 requires deactivation before cleanup, and only for an instance that was activated.
        if (active)
            lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

// Nothing reaches the plug-in until the next run(). Two changes to one parameter are both sent, in
// the order they were queued.
void Instance::setParameter (const std::string& parameterUri, float value)
{
    pending.emplace_back (parameterUri, value);
}

// An empty URI leads to a Get without a property, which asks for all parameters.
void Instance::requestValue (const std::string& parameterUri)
{
    pendingRequests.push_back (parameterUri);
}

// Everything queued becomes one sequence with all events at frame 0, the start of the block. Sets
// are written before Gets, so a value requested in the same block is asked for after its change.
// With empty queues the plug-in still receives a valid, empty sequence.
void Instance::writeAtomInput()
{
    auto& urids = world.urids();
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, urids.mapFeatureData());
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomInputBuffer.data()), atomBufferBytes);

    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [uri, value] : pending)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (uri.c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        // Popping closes the object, which must happen before the next event's time is written;
        // otherwise that event would count as part of this object.
        lv2_atom_forge_pop (&forge, &object);
    }
    for (const auto& uri : pendingRequests)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Get));
        if (! uri.empty())
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map (uri.c_str()));
        }
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    pending.clear();
    pendingRequests.clear();

    // The plug-in writes into the output port up to the room the host offers.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOutputBuffer.data());
    // This has to be renewed for each block, as the plug-in overwrites the header with its own
    // sequence. The size excludes the 8-byte atom header: 65536 - 8 = 65528.
    out->atom.type = urids.map (LV2_ATOM__Chunk);
    out->atom.size = static_cast<uint32_t> (atomBufferBytes - sizeof (LV2_Atom));
}

// The results describe the latest block alone. Only patch:Set messages with a URID property and a
// numeric or boolean value are taken; other events are passed over.
void Instance::readAtomOutput()
{
    notified.clear();
    notificationCount = 0;
    auto& urids = world.urids();
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOutputBuffer.data());
    // If the plug-in wrote nothing, the type is still the Chunk set by writeAtomInput(), and there
    // are no events to read.
    if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
        return;
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != urids.map (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != urids.map (LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value), &value, 0);
        if (property == nullptr || value == nullptr || property->type != urids.map (LV2_ATOM__URID))
            continue;
        float number = 0.0f;
        // The size is checked along with the type before the body is read as that type.
        if (value->type == urids.map (LV2_ATOM__Float) && value->size == sizeof (float))
            number = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        else if (value->type == urids.map (LV2_ATOM__Double) && value->size == sizeof (double))
            number = static_cast<float> (reinterpret_cast<const LV2_Atom_Double*> (value)->body);
        else if (value->type == urids.map (LV2_ATOM__Int) && value->size == sizeof (int32_t))
            number = static_cast<float> (reinterpret_cast<const LV2_Atom_Int*> (value)->body);
        else if (value->type == urids.map (LV2_ATOM__Long) && value->size == sizeof (int64_t))
            number = static_cast<float> (reinterpret_cast<const LV2_Atom_Long*> (value)->body);
        else if (value->type == urids.map (LV2_ATOM__Bool) && value->size == sizeof (int32_t))
            number = reinterpret_cast<const LV2_Atom_Bool*> (value)->body != 0 ? 1.0f : 0.0f;
        else
            continue;
        const char* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        if (uri != nullptr)
        {
            // A later message for the same parameter replaces the value, but the count goes up for
            // each one: two messages for one URI give one entry and a count of 2.
            notified[uri] = number;
            ++notificationCount;
        }
    }
}

// Without an instance, or with more frames than the buffers were sized for, the call does nothing:
// outputs stay as they were and queued messages wait for a later block.
void Instance::run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, uint32_t frames)
{
    if (instance == nullptr || frames > maxBlock)
        return;

    // Connected again for each block because the caller's buffers may move. Ports beyond the given
    // inputs read silence; 1 input for 2 ports leaves the second on silentInputs[1]. The cast is
    // needed because LV2 connects inputs and outputs through the same non-const pointer.
    for (size_t i = 0; i < audioInputs.size(); ++i)
        lilv_instance_connect_port (instance, audioInputs[i],
                                    const_cast<float*> (i < inputs.size() ? inputs[i] : silentInputs[i].data()));
    for (size_t i = 0; i < audioOutputs.size(); ++i)
        lilv_instance_connect_port (instance, audioOutputs[i], i < outputs.size() ? outputs[i] : spareOutputs[i].data());

    // The order matters: the input must be complete and the output room announced before the
    // plug-in runs, and the answers exist only afterwards.
    writeAtomInput();
    lilv_instance_run (instance, frames);
    readAtomOutput();

    // The plug-in writes its latency port while running, so the value is taken after the block.
    if (latencyPort >= 0)
        latencyValue = controlValues[static_cast<size_t> (latencyPort)];
}

// Returns false and leaves the state untouched if there is no instance or the plug-in offers no
// save function. Once saving starts the old properties are gone, even if the plug-in then reports
// an error.
bool Instance::saveState (SavedState& state)
{
    if (instance == nullptr)
        return false;
    const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (iface == nullptr || iface->save == nullptr)
        return false;
    state.properties.clear();
    // storeProperty() casts the untyped handle back to exactly this pair type, so the two must be
    // changed together. The pair lives on the stack, which suffices because the callback is used
    // only during the call.
    std::pair<SavedState*, UridMap*> context { &state, &world.urids() };
    return iface->save (lilv_instance_get_handle (instance), storeProperty, &context,
                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data()) == LV2_STATE_SUCCESS;
}

bool Instance::restoreState (const SavedState& state)
{
    if (instance == nullptr)
        return false;
    const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (iface == nullptr || iface->restore == nullptr)
        return false;
    // The first member is const here, unlike in saveState(), and retrieveProperty() casts to this
    // very type.
    std::pair<const SavedState*, UridMap*> context { &state, &world.urids() };
    return iface->restore (lilv_instance_get_handle (instance), retrieveProperty, &context,
                           LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data()) == LV2_STATE_SUCCESS;
}
} // namespace lv2host
