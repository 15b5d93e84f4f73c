// The CLAP's preset-discovery factory: one provider that lists the factory
// bank, whose presets live inside the plug-in (a host loads each one through
// the plug-in's preset-load extension, by its name as the load key). The
// wrapper asks for it through its custom-factory hook.

#include "plugin/FactoryPresets.h"
#include "plugin/ProductIdentity.h"

#include <clap/clap.h>

#include <cstring>

namespace
{
constexpr const char* providerId = "com.corvainaudio.osprane-vovu.factory-bank";
constexpr const char* providerName = "Osprane Vovu factory bank";

const clap_preset_discovery_provider_descriptor descriptor {
    CLAP_VERSION_INIT, providerId, providerName, vovu::identity::vendor,
};

struct Provider
{
    clap_preset_discovery_provider clap {};
    const clap_preset_discovery_indexer* indexer = nullptr;
};

bool init (const clap_preset_discovery_provider* provider)
{
    const auto* self = static_cast<const Provider*> (provider->provider_data);
    clap_preset_discovery_location location {};
    location.flags = CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT;
    location.name = providerName;
    location.kind = CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
    location.location = nullptr;
    return self->indexer->declare_location != nullptr && self->indexer->declare_location (self->indexer, &location);
}

void destroy (const clap_preset_discovery_provider* provider)
{
    delete static_cast<const Provider*> (provider->provider_data);
}

bool getMetadata (const clap_preset_discovery_provider*, uint32_t locationKind, const char*,
                  const clap_preset_discovery_metadata_receiver* receiver)
{
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || receiver == nullptr || receiver->begin_preset == nullptr
        || receiver->add_plugin_id == nullptr || receiver->set_flags == nullptr || receiver->add_creator == nullptr
        || receiver->set_description == nullptr || receiver->add_feature == nullptr)
        return false;   // a receiver the host did not fill in is not called
    const clap_universal_plugin_id plugin { "clap", vovu::identity::clapId };
    for (const auto& preset : factoryPresets)
    {
        if (! receiver->begin_preset (receiver, preset.name, preset.name))
            return true;   // the host wants no more
        receiver->add_plugin_id (receiver, &plugin);
        receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        receiver->add_creator (receiver, vovu::identity::vendor);
        receiver->set_description (receiver, preset.description);
        // The category, the one tag a host groups the bank by.
        receiver->add_feature (receiver, preset.category);
    }
    return true;
}

const void* getExtension (const clap_preset_discovery_provider*, const char*) { return nullptr; }

uint32_t count (const clap_preset_discovery_factory*) { return 1; }

const clap_preset_discovery_provider_descriptor* getDescriptor (const clap_preset_discovery_factory*, uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const clap_preset_discovery_provider* create (const clap_preset_discovery_factory*, const clap_preset_discovery_indexer* indexer,
                                              const char* id)
{
    if (indexer == nullptr || id == nullptr || std::strcmp (id, providerId) != 0)
        return nullptr;
    auto* provider = new Provider();
    provider->indexer = indexer;
    provider->clap.desc = &descriptor;
    provider->clap.provider_data = provider;
    provider->clap.init = init;
    provider->clap.destroy = destroy;
    provider->clap.get_metadata = getMetadata;
    provider->clap.get_extension = getExtension;
    return &provider->clap;
}

const clap_preset_discovery_factory factory { count, getDescriptor, create };
} // namespace

#if defined(_WIN32)
 #define VOVU_CLAP_CALLTYPE __stdcall
#else
 #define VOVU_CLAP_CALLTYPE
#endif

// The wrapper's hook for factories besides the plug-in factory.
const void* VOVU_CLAP_CALLTYPE clapJuceExtensionCustomFactory (const char* factoryId)
{
    if (factoryId != nullptr
        && (std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 || std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0))
        return &factory;
    return nullptr;
}
