/*
 * Moves preset bytes between a hosted instance and the PresetFile structure. Saving and loading
 * both start with currentPreset, which asks the instance for its bytes and parses them: savePreset
 * reuses the resulting chunks, while loadPreset needs only the class ID to compare. The VST3
 * client is handed out through a visitor callback, so its use is wrapped in lambdas that fill
 * local variables. A failed call returns false and puts the reason in error.
 */
#include "HostedPresets.h"

namespace vovu::hosting
{
namespace
{
// Runs f with the instance's VST3 client extension; false when it has none.
template <typename Function>
bool withVst3Client (juce::AudioPluginInstance& instance, Function&& f)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        explicit Visitor (Function& fn) : function (fn) {}
        void visitVST3Client (const VST3Client& client) override
        {
            function (client);
            visited = true;
        }
        Function& function;
        bool visited = false;
    };
    Visitor visitor (f);
    // The visit happens inside this call, so the lambdas may capture the caller's locals by
    // reference. An instance of another format never reaches visitVST3Client and leaves visited
    // false.
    instance.getExtensions (visitor);
    return visitor.visited;
}
} // namespace

bool currentPreset (juce::AudioPluginInstance& instance, vst3preset::PresetFile& preset, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (! withVst3Client (instance, [&bytes] (const juce::ExtensionsVisitor::VST3Client& client) { bytes = client.getPreset(); }))
    {
        error = "the plug-in is not hosted as VST3";
        return false;
    }
    if (bytes.isEmpty())
    {
        error = "the plug-in gave no state";
        return false;
    }
    juce::String why;
    if (! vst3preset::parse (bytes.getData(), bytes.getSize(), preset, why))
    {
        error = "the plug-in's preset is unreadable: " + why;
        return false;
    }
    return true;
}

bool savePreset (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& category,
                 juce::MemoryBlock& bytes, juce::String& error)
{
    vst3preset::PresetFile preset;
    if (! currentPreset (instance, preset, error))
        return false;

    // The framework writes the states only; preset browsers read the name and
    // category from an Info chunk, which replaces any the states came with.
    vst3preset::PresetFile withInfo;
    withInfo.classId = preset.classId;
    // Without this filter the file could hold two Info chunks, which parse refuses as a duplicate.
    for (const auto& chunk : preset.chunks)
        if (chunk.id != vst3preset::infoChunk)
            withInfo.chunks.add (chunk);

    const auto description = instance.getPluginDescription();
    vst3preset::PresetInfo info { name, category, description.name, description.category };
    const auto xml = vst3preset::infoXml (info);
    // The byte count leaves out the terminating zero, so the chunk ends with the last character of
    // the XML.
    withInfo.chunks.add (vst3preset::Chunk { vst3preset::infoChunk, juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()) });
    bytes = vst3preset::write (withInfo);
    return true;
}

bool loadPreset (juce::AudioPluginInstance& instance, const vst3preset::PresetFile& preset, juce::String& error)
{
    vst3preset::PresetFile own;
    if (! currentPreset (instance, own, error))
        return false;
    // Hexadecimal digits may come in either case, and parse keeps them as written.
    if (! preset.classId.equalsIgnoreCase (own.classId))
    {
        error = "it was made for another plug-in (class ID " + preset.classId + ", not " + own.classId + ")";
        return false;
    }

    const auto bytes = vst3preset::write (preset);
    bool loaded = false;
    // The result of withVst3Client can be ignored: currentPreset has already succeeded through the
    // same extension, and loaded stays false unless setPreset accepts the bytes.
    withVst3Client (instance, [&] (const juce::ExtensionsVisitor::VST3Client& client) { loaded = client.setPreset (bytes); });
    if (! loaded)
    {
        error = "the plug-in refused its state";
        return false;
    }
    return true;
}
} // namespace vovu::hosting
