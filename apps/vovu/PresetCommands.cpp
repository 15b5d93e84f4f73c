/*
 * Lists the factory presets, draws them as one picture, loads a preset by name or path into an
 * open plug-in, and saves a plug-in's state as a preset file. Loading runs from applyPreset to
 * loadPresetFile, by way of findInstalled when a bare name was typed. Saving keeps a fixed order:
 * arguments and target are checked, a temporary file is obtained, the plug-in is loaded and set,
 * and the finished temporary is committed last. Plotting opens a fresh instance for each factory
 * preset and sends the same phrase through it.
 */
#include "PresetCommands.h"

#include "CommandLine.h"
#include "DefaultPhrase.h"
#include "Plot.h"
#include "Render.h"
#include "plugin/FactoryPresets.h"
#include "apps/shared/OutputFiles.h"
#include "apps/shared/Platform.h"
#include "hosting/PresetFile.h"
#include "hosting/HostedPresets.h"
#include "plugin/SavedState.h"
#include "plugin/ProductIdentity.h"

#include <cmath>
#include <iostream>

namespace vovu::tool
{
namespace
{
// Includes the dot, since it is both appended to preset names and matched against the end of file
// names.
constexpr const char* presetExtension = ".vstpreset";
constexpr const char* vendorFolder = identity::vendor;
constexpr const char* productFolder = identity::productName;
// In characters. It also limits how much of a typed preset name an error message repeats.
constexpr int maxMetaTextLength = 128;

// The picture of the bank: one small envelope plot per preset.
constexpr double plotSampleRate = defaultPhraseRate;
// Also the block size, with plotSampleRate, at which preset save opens the plug-in.
constexpr int plotBlockSize = 512;
constexpr double plotTailSeconds = 6.0;
constexpr int plotColumns = 3;
constexpr int plotCellWidth = 400, plotCellHeight = 170;

// Whether file reaches one of the factory bank's installed files.
bool isInstalledFactoryPreset (const juce::File& file)
{
    for (const auto& folder : presetFolders())
        for (const auto& preset : factoryPresets)
        {
            const auto installed = folder.getChildFile (juce::String (preset.name) + presetExtension);
            // Any preset of the bank may be absent from a folder, so existence is tested before
            // the two files are compared.
            if (installed.existsAsFile() && platform::sameFile (installed, file))
                return true;
        }
    return false;
}

// Decides whether --preset means a file or an installed name: "Warm.vstpreset" and "mine/Warm" are
// paths, "Warm" is a name. Both slashes count on every platform, so a name holding one is never
// looked up in the preset folders.
bool isPresetPath (const juce::String& text)
{
    return text.endsWithIgnoreCase (presetExtension) || text.containsAnyOf ("/\\");
}

// A name or category for the Info chunk: printable, bounded.
bool checkMetaText (const juce::String& text, const char* what, juce::String& error)
{
    // Trimming serves only the test for blank text; the length is that of the text as typed, and
    // outer spaces are kept.
    if (text.trim().isEmpty() || text.length() > maxMetaTextLength)
    {
        error = juce::String (what) + " takes 1 to " + juce::String (maxMetaTextLength) + " characters";
        return false;
    }
    // Goes by characters, not bytes, so accented letters pass. 0x20 is the space, the first code
    // allowed; a tab (0x09) or line break (0x0A) is refused.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() < 0x20)
        {
            error = juce::String (what) + " cannot hold control characters";
            return false;
        }
    return true;
}

// Each step puts its reason for failing into why, and an empty why at the end means the preset was
// loaded. shownName is what error calls the preset; shown is set only on success.
bool loadPresetFile (vovu::hosting::HostedPlugin& instance, const juce::File& file, const juce::String& shownName,
                     juce::String& shown, juce::String& error)
{
    vovu::hosting::vst3preset::PresetFile preset;
    juce::String why;
    // The kind is settled before the file is opened, because reading a pipe could wait for a
    // writer that never comes.
    const auto kind = platform::fileKind (file);
    if (kind != platform::FileKind::regular)
        why = kind == platform::FileKind::missing ? "there is no such file"
            : kind == platform::FileKind::folder  ? "it is a folder"
                                                  : "it is not a regular file (a pipe, socket or device)";
    else if (vovu::hosting::vst3preset::read (file, preset, why))
    {
        // The state inside is checked with the plug-in's own state reader
        // first: a host that cannot use it keeps its defaults and says nothing.
        const auto* component = preset.find (vovu::hosting::vst3preset::componentChunk);
        // Only an undamaged state reaches the plug-in. One file serves all formats: a VST3
        // instance is given the whole preset, any other just the bytes of the component chunk.
        if (const auto defect = vovu::savedstate::defect (component->data.getData(), component->data.getSize()))
            why = "its state is damaged: " + *defect;
        else if (instance.format() == vovu::hosting::PluginFormat::vst3)
            vovu::hosting::loadPreset (instance, preset, why);
        else
            instance.restorePluginState (component->data.getData(), component->data.getSize(), why);
    }
    if (why.isNotEmpty())
    {
        error = "the preset " + shownName + " cannot be loaded: " + why;
        return false;
    }
    // The Info chunk is optional here. Without it, or with an empty name in it, Warm.vstpreset is
    // shown as "Warm" followed by its full path.
    const auto* info = preset.find (vovu::hosting::vst3preset::infoChunk);
    const auto name = info != nullptr ? vovu::hosting::vst3preset::readInfo (info->data).name : juce::String();
    shown = (name.isNotEmpty() ? name : file.getFileNameWithoutExtension()) + " (" + file.getFullPathName() + ")";
    return true;
}

// The installed preset file of that name: the first with exactly that name
// in the folders' order (the user's own first), else the one whose name
// differs only in case. Several of those are ambiguous: error lists them.
juce::File findInstalled (const juce::String& typed, juce::String& error)
{
    const auto name = typed.trim();
    // Held back until all folders are searched, since a later one may have the exact name: for
    // "warm", a "Warm" in the first folder loses to a "warm" in the second.
    juce::Array<juce::File> differingInCase;
    for (const auto& folder : presetFolders())
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension))
        {
            const auto stem = f.getFileNameWithoutExtension();
            if (stem == name)
                return f;
            if (stem.equalsIgnoreCase (name))
                differingInCase.add (f);
        }
    // The same spelling in two folders counts twice as well: typing "warm" with "Warm" in both is
    // ambiguous, while typing "Warm" takes the first.
    if (differingInCase.size() > 1)
    {
        juce::StringArray candidates;
        for (const auto& f : differingInCase)
            candidates.add ("\"" + f.getFileNameWithoutExtension() + "\" (" + f.getFullPathName() + ")");
        error = "the preset name \"" + name.substring (0, maxMetaTextLength) + "\" is ambiguous: it matches "
              + candidates.joinIntoString (", ") + " only without regard to case; give the name exactly as one of them is written";
    }
    // An empty File stands for both no match and several; only the latter sets error, and the
    // caller tells them apart by that.
    return differingInCase.size() == 1 ? differingInCase.getFirst() : juce::File();
}

// The phrase through one instance, recorded for the bank's picture; false
// with error when the render fails. finite tells whether every sample was.
bool renderEnvelope (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& phrase, PlotRecorder& recorder,
                     float& peak, bool& finite, juce::String& error)
{
    RenderOptions options;
    options.blockSize = plotBlockSize;
    options.tailSeconds = plotTailSeconds;
    peak = 0.0f;
    finite = true;

    // Frames already handed out, kept across calls of pull: after a first block of 512, the next
    // starts at phrase frame 512. pull does not test for the phrase's end but relies on the length
    // given to render below.
    juce::int64 pulled = 0;
    const InputPull pull = [&] (juce::AudioBuffer<float>& block, int count, juce::String&)
    {
        for (int i = 0; i < count; ++i)
            block.setSample (0, i, phrase.getSample (0, static_cast<int> (pulled + i)));
        pulled += count;
        recorder.addInput (block, count);
        return true;
    };
    const OutputPush push = [&] (juce::AudioBuffer<float>& block, int count, juce::String&)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < count; ++i)
            {
                // One bad sample makes finite false for good. It counts as 0 in the peak, so the
                // peak stays a usable number for the picture.
                const float s = block.getSample (ch, i);
                finite = finite && std::isfinite (s);
                peak = juce::jmax (peak, std::isfinite (s) ? std::abs (s) : 0.0f);
            }
        recorder.addOutput (block, count);
        return true;
    };
    RenderResult result;
    return render (instance, 1, phrase.getNumSamples(), plotSampleRate, options, pull, push, [] (double) {}, result, error);
}

int plotBank (const CommandLine& line)
{
    // The name and the target are checked first, so a mistake there shows before the whole bank is
    // rendered.
    const auto file = fileFromArgument (line.value ("--plot"));
    if (! file.getFileExtension().equalsIgnoreCase (".png"))
        return fail ("the plot is a PNG; name it with .png", exitUsage);
    juce::String error;
    if (! checkWritable (file, error))
        return fail (error);

    vovu::hosting::PluginHost host;
    if (! loadHost (line, host, error))
        return fail (error);

    const auto phrase = makeDefaultPhrase();
    auto image = startGridPlot (juce::String (identity::productName) + " factory presets: the built-in phrase through each (output peak in dBFS, input shaded)",
                                plotColumns, numFactoryPresets, plotCellWidth, plotCellHeight);
    // The most frames an output can have, which the recorder needs in advance. The tail adds 6 s *
    // 48000 = 288000 frames, so a phrase of 96000 would give 384000.
    const auto longest = static_cast<juce::int64> (phrase.getNumSamples() + plotTailSeconds * plotSampleRate);

    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto& preset = factoryPresets[i];
        // A new instance each time, so no sound or setting of one preset carries over into the
        // next. It is declared after host and is therefore destroyed before it.
        OpenedPlugin opened;
        int code = exitFailure;
        // runPresets accepts no --preset, so only the preset's own settings are applied. code is
        // not passed on: a setting of the bank that fails is no mistake in the command line, so
        // the exit code is 1.
        if (! openPlugin (host, line, plotSampleRate, plotBlockSize, presetSettings (preset), opened, error, code))
            return fail (juce::String ("preset ") + preset.name + ": " + error);
        PlotRecorder recorder (plotSampleRate, longest, 1);
        float peak = 0.0f;
        bool finite = true;
        if (! renderEnvelope (*opened.instance, phrase, recorder, peak, finite, error))
            return fail (juce::String ("preset ") + preset.name + ": " + error);
        // A peak of 0.5 reads -6.0 dBFS. Silence, which has no finite level, reads -150.0.
        const auto peakText = juce::String (juce::Decibels::gainToDecibels (peak, -150.0f), 1) + " dBFS";
        drawEnvelopeCell (image, gridCell (i, plotColumns, plotCellWidth, plotCellHeight), preset.name,
                          juce::String (preset.category) + "   peak " + peakText, recorder);
        // Samples that are not finite are reported on this line but do not stop the run or change
        // the exit code.
        std::cout << juce::String (preset.name).paddedRight (' ', 24) << " peak " << peakText << (finite ? "" : "  NOT FINITE") << std::endl;
    }

    // Written once, after the last preset; a failure in the loop returns before this point.
    if (! writePng (image, file, error))
        return fail (error);
    std::cout << "Plot written to " << file.getFullPathName() << std::endl;
    return 0;
}
} // namespace

// The order is a rule: the user's own folder comes first. findInstalled takes the first exact
// match, and the messages and the installed count use element 0. The folders need not exist.
juce::Array<juce::File> presetFolders()
{
    juce::Array<juce::File> roots;
   #if JUCE_WINDOWS
    roots.add (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("VST3 Presets"));
    roots.add (juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile ("VST3 Presets"));
   #else
    roots.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/presets"));
    roots.add (juce::File ("/usr/share/vst3/presets"));
    roots.add (juce::File ("/usr/local/share/vst3/presets"));
   #endif
    juce::Array<juce::File> folders;
    for (const auto& root : roots)
        folders.add (root.getChildFile (vendorFolder).getChildFile (productFolder));
    return folders;
}

// Returns false with error set when the preset is not found, is ambiguous or cannot be loaded.
// instance must already be open.
bool applyPreset (vovu::hosting::HostedPlugin& instance, const juce::String& nameOrFile, juce::String& shown, juce::String& error)
{
    if (isPresetPath (nameOrFile))
        return loadPresetFile (instance, fileFromArgument (nameOrFile), nameOrFile, shown, error);

    const auto installed = findInstalled (nameOrFile, error);
    // Tells an ambiguous name from a missing one, so error must be empty when applyPreset is
    // called: a text left from before would end the search here.
    if (error.isNotEmpty())
        return false;
    if (installed == juce::File())
    {
        // The hint depends on the name: one that belongs to the bank only needs installing, any
        // other is answered with where to find the list.
        error = "no preset named \"" + nameOrFile.substring (0, maxMetaTextLength) + "\" is installed in " + presetFolders()[0].getFullPathName()
              + (findFactoryPreset (nameOrFile) != nullptr ? " (the main command, bash tools/run.sh, installs the bank)" : "; vovu presets lists the bank")
              + "; to load a file, give its path ending in .vstpreset";
        return false;
    }
    // The full path is passed as the name for errors, because the file found may differ in case
    // from what was typed.
    return loadPresetFile (instance, installed, installed.getFullPathName(), shown, error);
}

int runPresets (const juce::StringArray& args)
{
    const CommandLine line (args, { "--plot", "--bundle" }, {});
    if (line.error.isNotEmpty())
        return fail (line.error + " (see vovu help presets)", exitUsage);
    if (! line.positional.isEmpty())
        return fail ("unexpected argument \"" + line.positional[0] + "\" (see vovu help presets)", exitUsage);
    if (line.has ("--plot"))
        return plotBank (line);
    // Reached only without --plot. Listing loads no plug-in, so a bundle named here would have no
    // effect and is refused.
    if (line.has ("--bundle"))
        return fail ("--bundle is for --plot; the list comes from vovu itself", exitUsage);

    // The lengths of the headings NAME and CATEGORY, so a column is never narrower than its
    // heading.
    int nameWidth = 4, categoryWidth = 8;
    for (const auto& preset : factoryPresets)
    {
        nameWidth = juce::jmax (nameWidth, juce::String (preset.name).length());
        categoryWidth = juce::jmax (categoryWidth, juce::String (preset.category).length());
    }
    std::cout << juce::String ("NAME").paddedRight (' ', nameWidth) << "  " << juce::String ("CATEGORY").paddedRight (' ', categoryWidth) << "  DESCRIPTION\n";
    for (const auto& preset : factoryPresets)
        std::cout << juce::String (preset.name).paddedRight (' ', nameWidth) << "  "
                  << juce::String (preset.category).paddedRight (' ', categoryWidth) << "  " << preset.description << "\n";

    // Only the user's own folder is counted; a preset installed just in a system-wide folder does
    // not add to the number.
    const auto folder = presetFolders()[0];
    int installed = 0;
    for (const auto& preset : factoryPresets)
        installed += folder.getChildFile (juce::String (preset.name) + presetExtension).existsAsFile() ? 1 : 0;
    std::cout << "\n" << numFactoryPresets << " presets; " << installed << " installed in " << folder.getFullPathName() << std::endl;
    return 0;
}

int runPreset (const juce::StringArray& args)
{
    platform::installInterruptHandlers();
    // The empty test must come first, as args[0] is read only when there is an argument.
    if (args.isEmpty() || args[0] != "save")
        return fail ("preset takes the action save: vovu preset save FILE.vstpreset [--set id=text ...] (see vovu help preset)", exitUsage);
    // The word save is dropped first, or it would be counted as a positional argument beside the
    // file.
    const CommandLine line (juce::StringArray (args.begin() + 1, args.size() - 1), { "--preset", "--name", "--category", "--bundle" }, { "--force" });
    if (line.error.isNotEmpty())
        return fail (line.error + " (see vovu help preset)", exitUsage);
    if (line.positional.size() != 1)
        return fail ("preset save takes one FILE.vstpreset", exitUsage);

    const auto fileName = line.positional[0];
    const auto file = fileFromArgument (fileName);
    // The name needs at least one character before the extension: ".vstpreset" alone has 10 and is
    // refused, "a.vstpreset" has 11 and passes.
    if (! file.getFileName().endsWithIgnoreCase (presetExtension) || file.getFileName().length() <= juce::String (presetExtension).length())
        return fail ("a preset file is named NAME.vstpreset, got \"" + fileName + "\"", exitUsage);
    // Must come before the test for an existing file, which a folder would also meet, leading to
    // advice about --force.
    if (file.isDirectory())
        return fail (fileName + " is a folder", exitUsage);
    // exists follows a link, so a link whose target is gone counts as absent; the second test
    // makes that need --force too.
    if (file.exists() || file.isSymbolicLink())
    {
        // The bank's files share their folder with the user's presets, so a
        // factory preset is known by its file, whatever name reaches it.
        if (isInstalledFactoryPreset (file))
            return fail (fileName + " is a factory preset of the bank; vovu never replaces one, even with --force: save under another name", exitUsage);
        if (! line.flags.contains ("--force"))
            return fail (fileName + " exists; nothing was written (add --force to replace it)", exitUsage);
    }

    // A name taken from the file goes through the same check as a typed one, so a file name that
    // is too long is reported under --name.
    const auto name = line.has ("--name") ? line.value ("--name") : file.getFileNameWithoutExtension();
    const auto category = line.has ("--category") ? line.value ("--category") : juce::String (userPresetCategory);
    juce::String error;
    if (! checkMetaText (name, "--name", error) || ! checkMetaText (category, "--category", error))
        return fail (error, exitUsage);

    // Parsed before the plug-in is loaded, so a malformed --set ends the command early. Whether
    // the plug-in knows the parameter shows only in openPlugin.
    juce::Array<Setting> settings;
    if (! readSettings (line, settings, error))
        return fail (error, exitUsage);

    OutputSet outputs;
    // Obtained before the slow loading of the plug-in, so a target that cannot be written is
    // reported first. An empty File means failure.
    const auto temporary = outputs.add (file, error);
    if (temporary == juce::File())
        return fail (error);

    vovu::hosting::PluginHost host;
    if (! loadHost (line, host, error))
        return fail (error);
    OpenedPlugin opened;
    int code = exitFailure;
    // The rate and block size only prepare the instance; no audio is run for a save. code is 2 for
    // a setting that cannot be applied and 1 for other failures.
    if (! openPlugin (host, line, plotSampleRate, plotBlockSize, settings, opened, error, code))
        return fail (error + "; nothing was written", code);
    auto& instance = opened.instance;
    const auto& shown = opened.presetShown;
    const auto& applied = opened.applied;

    juce::MemoryBlock bytes;
    // The whole preset is built in memory first, so a failure here comes before a byte goes to the
    // temporary file.
    if (! vovu::hosting::savePreset (*instance, name, category, bytes, error))
        return fail (error + "; nothing was written");
    bool written = false;
    {
        // The inner block closes the stream before the commit, since Windows may refuse to move a
        // file that is still open.
        juce::FileOutputStream out (temporary);
        // The stream buffers, so write can succeed while the disk is full; the status is therefore
        // read after the flush.
        written = out.openedOk() && out.write (bytes.getData(), bytes.getSize()) && (out.flush(), out.getStatus().wasOk());
    }
    // The commit runs only after a complete write. If the write failed, error is still empty and
    // the message leaves out the reason.
    if (! written || ! outputs.commit (error))
        return fail ("cannot write " + fileName + (error.isNotEmpty() ? ": " + error : juce::String()) + "; nothing was written");

    if (shown.isNotEmpty())
        std::cout << "From preset: " << shown << "\n";
    if (! applied.isEmpty())
        std::cout << "Settings: " << applied.joinIntoString (", ") << "\n";
    std::cout << "Preset \"" << name << "\" (" << category << ") written to " << file.getFullPathName() << std::endl;
    return 0;
}
} // namespace vovu::tool
