#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace vovu::hosting
{
// What a VST3 module's factory reports about itself and its classes, read
// straight through the SDK's factory interfaces.
struct Vst3ClassRecord
{
    std::array<std::uint8_t, 16> classId {};
    std::int32_t cardinality = 0;
    juce::String category, name, subCategories, vendor, version, sdkVersion;
    std::uint32_t classFlags = 0;
    juce::String nameUtf16, vendorUtf16, versionUtf16; // the same fields from the UTF-16 records
};

struct Vst3FactoryRecord
{
    bool loaded = false;
    juce::String error;
    juce::String vendor, url, email;
    std::int32_t flags = 0;
    juce::Array<Vst3ClassRecord> classes;
    bool createdComponent = false;      // class 0 could be instantiated
    bool rejectedUnknownClass = false;  // an unknown class id yields nothing
};

// The module binary inside a bundle for the platform this program runs on.
juce::File moduleBinaryInBundle (const juce::File& bundle);

// Loads the module binary, runs its entry function, reads the factory and
// unloads it again.
Vst3FactoryRecord readFactory (const juce::File& moduleBinary);

// 32 upper-case hexadecimal digits of a class id, bytes in memory order.
juce::String toHex (const std::array<std::uint8_t, 16>& bytes);
} // namespace vovu::hosting
