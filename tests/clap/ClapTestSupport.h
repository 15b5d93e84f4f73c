#pragma once

#include "hosting/clap/ClapHost.h"
#include "hosting/PluginHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The built plug-in as both test hosts see it: the .clap through the
// project's CLAP host (written from the clap headers), the VST3 bundle through
// the framework's VST3 hosting. VOVU_TEST_CLAP and VOVU_TEST_BUNDLE point the
// tests elsewhere (the Windows build under Wine).
namespace vovuclaptest
{
inline constexpr const char* clapId = "com.corvainaudio.osprane-vovu";

std::string builtClap();
juce::File builtBundle();

// The module stays loaded for the whole run and is closed (deinit, unload)
// after the last test.
const vovu::hosting::clap::ClapModule& module();

std::unique_ptr<vovu::hosting::clap::ClapInstance> createClap();
std::unique_ptr<juce::AudioPluginInstance> createVst3 (double sampleRate, int blockSize);

// Deterministic noise, different in each channel.
std::vector<float> noise (size_t length, uint32_t seed);
} // namespace vovuclaptest
