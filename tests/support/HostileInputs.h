#pragma once

// Every hostile saved state and preset file found so far, as one table that
// each way into the plug-in replays: the processor, the VST3, CLAP and LV2
// hosts and the vovu tool. Each must be restored or refused quickly and
// without harm. The files are the fuzz targets' regression cases
// (VOVU_FUZZ_REGRESSIONS, set by the build); one state is made here.

#include "hosting/PresetFile.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <vector>

namespace hostile
{
// The plug-in's component class ID as preset files write it.
inline constexpr const char* componentClassId = "ABCDEF019182FAEB516C69734F737072";

// Far more than any of them needs once read with bounds (milliseconds), far
// less than the minutes the framework's reader spun on some of them.
inline constexpr double timeBoundSeconds = 1.0;

struct Input
{
    juce::String what;
    juce::MemoryBlock state;        // what a host hands the plug-in to restore
    juce::MemoryBlock presetFile;   // a .vstpreset carrying it
    bool refused = true;            // a sound reader refuses the state: nothing changes
};

// The framework's binary wrapper around XML text: magic, length, text, zero.
inline juce::MemoryBlock wrapXml (const juce::MemoryBlock& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getSize()));
    out.write (text.getData(), text.getSize());
    out.writeByte (0);
    out.flush();
    return blob;
}

// A preset file whose component state is the given one, as a host writes it.
inline juce::MemoryBlock presetWithState (const juce::MemoryBlock& state)
{
    vovu::hosting::vst3preset::PresetFile preset;
    preset.classId = componentClassId;
    preset.chunks.add ({ vovu::hosting::vst3preset::componentChunk, state });
    const auto info = vovu::hosting::vst3preset::infoXml ({ "Hostile", "User", "Osprane Vovu", "Fx|Delay" });
    preset.chunks.add ({ vovu::hosting::vst3preset::infoChunk, juce::MemoryBlock (info.toRawUTF8(), info.getNumBytesAsUTF8()) });
    return vovu::hosting::vst3preset::write (preset);
}

// A state whose XML nests 100,000 empty elements inside the root: the
// framework's reader recursed once per level and overflowed the stack.
inline juce::MemoryBlock deeplyNestedState (int levels = 100000)
{
    juce::MemoryOutputStream text;
    text << "<OspraneVovu>";
    for (int i = 0; i < levels; ++i)
        text << "<a>";
    for (int i = 0; i < levels; ++i)
        text << "</a>";
    text << "</OspraneVovu>";
    return wrapXml (text.getMemoryBlock());
}

inline juce::File regressions (const char* target)
{
    juce::String folder (VOVU_FUZZ_REGRESSIONS);
   #if JUCE_WINDOWS
    // The Windows build runs under Wine, whose drive Z: is this machine's root.
    if (folder.startsWithChar ('/'))
        folder = "Z:" + folder.replaceCharacter ('/', '\\');
   #endif
    return juce::File (folder).getChildFile (target);
}

inline Input fromXmlFile (const juce::String& what, const juce::File& file)
{
    juce::MemoryBlock text;
    file.loadFileAsData (text);
    const auto state = wrapXml (text);
    return { what + " (" + file.getFileName() + ")", state, presetWithState (state) };
}

inline Input fromPresetFile (const juce::String& what, const juce::File& file)
{
    Input input { what + " (" + file.getFileName() + ")", {}, {} };
    file.loadFileAsData (input.presetFile);
    vovu::hosting::vst3preset::PresetFile preset;
    juce::String error;
    if (vovu::hosting::vst3preset::parse (input.presetFile.getData(), input.presetFile.getSize(), preset, error))
        if (const auto* component = preset.find (vovu::hosting::vst3preset::componentChunk))
            input.state = component->data;
    return input;
}

inline std::vector<Input> inputs()
{
    const auto state = regressions ("state");
    const auto presets = regressions ("preset_file");
    const auto nested = deeplyNestedState();
    return {
        fromXmlFile ("malformed XML on which the framework's reader spun for minutes", state.getChildFile ("malformed-xml-hang.xml")),
        fromPresetFile ("a preset whose state carries that XML", presets.getChildFile ("state-xml-hang.vstpreset")),
        fromPresetFile ("a preset whose Info chunk is malformed XML", presets.getChildFile ("info-chunk-xml-hang.vstpreset")),
        { "a state nesting 100,000 elements", nested, presetWithState (nested), true },
        fromPresetFile ("a preset whose Info chunk is not UTF-8",
                        presets.getChildFile ("preset_file-timeout-f4304f61709d73060997c490092373488257fdae")),
        fromXmlFile ("XML that is not UTF-8", state.getChildFile ("invalid-utf8-in-xml")),
        fromXmlFile ("a repeated attribute in damaged XML", state.getChildFile ("repeated-value-attribute")),
    };
}

// Seconds the call takes.
template <typename Function>
double secondsFor (Function&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace hostile
