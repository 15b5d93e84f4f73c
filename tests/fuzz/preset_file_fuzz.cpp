// Any bytes read as a VST3 preset file: nothing crashes or reads outside the
// bytes; a file that is taken has the plug-in-independent shape the reader
// promises (a class ID of 32 hex digits, at most the chunk limit, a component
// chunk), writes back to bytes that read as the same chunks, and its Info
// chunk, if any, reads without trouble.

#include "FuzzCheck.h"

#include "hosting/PresetFile.h"

#include <cstdint>
#include <cstring>

namespace
{
// Byte equality that also holds for empty blocks (the framework's own
// comparison hands memcmp a null pointer for them).
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    vovu::hosting::vst3preset::PresetFile preset;
    juce::String error;
    if (! vovu::hosting::vst3preset::parse (data, size, preset, error))
    {
        VOVU_FUZZ_CHECK (error.isNotEmpty(), "a refused file says why");
        return 0;
    }

    VOVU_FUZZ_CHECK (preset.classId.length() == 32 && preset.classId.containsOnly ("0123456789abcdefABCDEF"),
                     "the class ID is 32 hex digits");
    VOVU_FUZZ_CHECK (preset.chunks.size() <= vovu::hosting::vst3preset::maxChunks, "the chunk count is bounded");
    VOVU_FUZZ_CHECK (preset.find (vovu::hosting::vst3preset::componentChunk) != nullptr, "a taken file has a component chunk");

    const auto bytes = vovu::hosting::vst3preset::write (preset);
    vovu::hosting::vst3preset::PresetFile again;
    VOVU_FUZZ_CHECK (vovu::hosting::vst3preset::parse (bytes.getData(), bytes.getSize(), again, error), "what was written reads back");
    VOVU_FUZZ_CHECK (again.classId == preset.classId && again.chunks.size() == preset.chunks.size(),
                     "the written file holds the same chunks");
    for (int i = 0; i < preset.chunks.size(); ++i)
        VOVU_FUZZ_CHECK (again.chunks[i].id == preset.chunks[i].id && sameBytes (again.chunks[i].data, preset.chunks[i].data),
                         "each chunk comes back byte for byte");

    if (const auto* info = preset.find (vovu::hosting::vst3preset::infoChunk))
        (void) vovu::hosting::vst3preset::readInfo (info->data);

    return 0;
}
