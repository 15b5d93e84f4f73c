#pragma once

#include <juce_core/juce_core.h>

// The VST3 preset file (.vstpreset), read and written without the plug-in:
// a 48-byte header ("VST3", format version, the plug-in's class ID as 32
// ASCII hex digits, the offset of the chunk list), the chunks' data, and the
// chunk list ("List", a count, then id, offset and size of each chunk). All
// numbers are little-endian. The chunks a host writes are the component
// state ("Comp"), the controller state ("Cont") and the meta information
// ("Info", XML with the preset's name and category for preset browsers).
//
// A preset file comes from outside, so reading it checks everything: its
// size, the header, and that every chunk lies inside the data area.
namespace vovu::hosting::vst3preset
{
inline constexpr size_t headerBytes = 48;
inline constexpr size_t listEntryBytes = 20;
inline constexpr juce::int32 formatVersion = 1;
inline constexpr size_t maxFileBytes = 1 << 20;   // far above any state the plug-in writes
inline constexpr int maxChunks = 64;
inline constexpr const char* componentChunk = "Comp";
inline constexpr const char* controllerChunk = "Cont";
inline constexpr const char* infoChunk = "Info";

struct Chunk
{
    juce::String id;          // four characters
    juce::MemoryBlock data;
};

struct PresetFile
{
    juce::String classId;     // 32 hex digits, as in the file
    juce::Array<Chunk> chunks;

    const Chunk* find (const juce::String& id) const;
};

// The meta information a preset browser shows.
struct PresetInfo
{
    juce::String name, category, pluginName, pluginCategory;
};

// Parses and checks bytes as a preset file; false with a sentence in error.
bool parse (const void* bytes, size_t size, PresetFile& result, juce::String& error);

// Reads and parses a file, refusing it unread when it is larger than maxFileBytes.
bool read (const juce::File& file, PresetFile& result, juce::String& error);

// The bytes of a preset file holding the chunks in order.
juce::MemoryBlock write (const PresetFile& preset);

// The XML of an Info chunk, and back (fields missing from the XML stay empty).
juce::String infoXml (const PresetInfo& info);
PresetInfo readInfo (const juce::MemoryBlock& xml);
} // namespace vovu::hosting::vst3preset
