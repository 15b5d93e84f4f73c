/*
 * Gives the CLAP and VST3 tests their plug-in instances and their input signal. The CLAP module is
 * opened on first use, shared by the instances made from it and released by a global test
 * environment. The VST3 side keeps one host whose scan is done once. Creation failures are
 * recorded as test failures and give a null pointer, so callers check the result before using it.
 */
#include "ClapTestSupport.h"

namespace vovuclaptest
{
namespace
{
std::unique_ptr<vovu::hosting::clap::ClapModule> loadedModule;

// Unloads the module once every test has run.
class ModuleEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { loadedModule.reset(); }
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so it is not deleted here.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new ModuleEnvironment());
} // namespace

std::string builtClap()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("VOVU_TEST_CLAP", {});
    return (overridden.isNotEmpty() ? overridden : juce::String (VOVU_BUILT_CLAP)).toStdString();
}

juce::File builtBundle()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("VOVU_TEST_BUNDLE", {});
    return juce::File (overridden.isNotEmpty() ? overridden : juce::String (VOVU_BUILT_BUNDLE));
}

// Throws when the module cannot be opened, since a reference cannot say so. The pointer then stays
// null, and the next call tries again.
const vovu::hosting::clap::ClapModule& module()
{
    if (loadedModule == nullptr)
    {
        std::string error;
        loadedModule = vovu::hosting::clap::ClapModule::open (builtClap(), error);
        if (loadedModule == nullptr)
            throw std::runtime_error (error);
    }
    return *loadedModule;
}

std::unique_ptr<vovu::hosting::clap::ClapInstance> createClap()
{
    std::string error;
    auto instance = vovu::hosting::clap::ClapInstance::create (module(), clapId, error);
    if (instance == nullptr)
        ADD_FAILURE() << error;
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> createVst3 (double sampleRate, int blockSize)
{
    // One host for the run, as a DAW keeps its scan; never destroyed, so its
    // end does not depend on the order of static destruction.
    static auto& host = *new vovu::hosting::PluginHost();
    static bool scanned = false;
    juce::String error;
    // The scan runs only while none has succeeded. A failed one leaves scanned false, so the next
    // call repeats it.
    if (! scanned && ! (scanned = host.scan (builtBundle(), error)))
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    auto instance = host.createInstance (sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << error;
    return instance;
}

// A linear congruential generator whose unsigned arithmetic wraps by definition, so a seed gives
// the same samples on each platform.
std::vector<float> noise (size_t length, uint32_t seed)
{
    std::vector<float> out (length);
    uint32_t state = seed * 2654435761u + 1u;
    for (auto& sample : out)
    {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and map to -0.5 up to just below 0.5. For example,
        // 12582912 gives 1.5, then 0.5, then 0.25.
        sample = 0.5f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}
} // namespace vovuclaptest
