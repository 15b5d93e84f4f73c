/*
 * Lists the factory bank, draws it as a grid of echo envelopes, loads presets into a hosted
 * plug-in and saves new ones. The plot applies each preset's values from the built-in bank as
 * settings, whereas loading by name looks only at installed files, in the folder list that the
 * listing uses too. Plot and save both check the file name before they load the plug-in. Saving
 * applies the starting preset first, the single settings next and takes the state last; the bytes
 * are built in memory and reach the target through a temporary file.
 */
#include "PresetCommands.h"

#include "CommandLine.h"
#include "DefaultPhrase.h"
#include "Render.h"
#include "plugin/FactoryPresets.h"
#include "tools/common/OutputFiles.h"
#include "tools/common/ParameterSettings.h"
#include "tools/common/Platform.h"
#include "tools/common/Vst3PresetFile.h"
#include "tools/host/HostedPresets.h"

#include <cmath>
#include <iostream>

namespace vovutool
{
namespace
{
constexpr const char* presetExtension = ".vstpreset";
constexpr const char* vendorFolder = "Corvain Audio";
constexpr const char* productFolder = "Osprane Vovu";
// Limits --name and --category, and also how much of an unknown preset name is repeated in an
// error message.
constexpr int maxMetaTextLength = 128;

// The picture of the bank: one small envelope plot per preset.
constexpr double plotSampleRate = defaultPhraseRate;
constexpr int plotBlockSize = 512;
// Every preset gets the same fixed tail, so the time axes of all cells match and can be compared.
constexpr double plotTailSeconds = 6.0;
constexpr int plotColumns = 3;
constexpr int plotCellWidth = 400, plotCellHeight = 170, plotHeaderHeight = 46;
// Levels outside this range are drawn on its edge. The grid step divides the range evenly (60 / 12
// = 5), so the last grid line falls exactly on the floor.
constexpr float plotFloorDb = -60.0f, plotTopDb = 0.0f, plotGridDb = 12.0f;
// About one bin per pixel: a cell's plot area is 400 - 2 * 6 - 34 - 8 = 346 pixels wide.
constexpr int plotBinsPerCell = 360;

const char* const presetsHelp = R"(vovu presets [--plot PNG] [--bundle PATH]

Lists the factory bank: each preset's name, category and description, and
where the preset files are installed (the main command installs them). Hosts
show them in their preset browsers; `vovu render --preset NAME` loads one.

With --plot, renders the built-in phrase through every preset of the bank and
draws the echo envelopes (output peak in dBFS over time, input shaded) as a
grid of small plots into PNG.

Example:
  vovu presets --plot bank.png
)";

const char* const presetHelp = R"(vovu preset save FILE.vstpreset [--set id=text ...] [options]

Writes a user preset: the plug-in's state, as a host saves it, with the
preset's name and category for preset browsers. Start from the defaults, or
from a preset with --preset; then each --set changes one value. FILE is
written completely or not at all. Save into the user preset folder (see vovu
presets) for hosts and `vovu render --preset NAME` to find it by name.

Options:
  --preset NAME|FILE   start from a preset of the bank (by name) or a .vstpreset file
  --set id=text        set a parameter from text (repeatable), as for vovu render
  --name TEXT          the preset's name (default: FILE's name without .vstpreset)
  --category TEXT      its category (default: User)
  --bundle PATH        the bundle to host (default ~/.vst3/Osprane Vovu.vst3)

Example:
  vovu preset save "My Slap.vstpreset" --preset "Tube Slapback" --set feedback=20%
)";

// Decides between a file and a preset name. A slash or backslash anywhere makes the text a path,
// so an installed preset with one in its name could not be asked for by name.
bool isPresetPath (const juce::String& text)
{
    return text.endsWithIgnoreCase (presetExtension) || text.containsAnyOf ("/\\");
}

// A name or category for the Info chunk: printable, bounded.
bool checkMetaText (const juce::String& text, const char* what, juce::String& error)
{
    // Trimming serves only the test for blank text; the length counts the text as given, and the
    // spaces around it are kept.
    if (text.trim().isEmpty() || text.length() > maxMetaTextLength)
    {
        error = juce::String (what) + " takes 1 to " + juce::String (maxMetaTextLength) + " characters";
        return false;
    }
    // Goes by character, not by byte, so text outside ASCII passes while a tab or line break is
    // refused.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() < 0x20)
        {
            error = juce::String (what) + " cannot hold control characters";
            return false;
        }
    return true;
}

// Reads the file completely before touching the instance, so an unreadable file leaves the
// plug-in's state as it was. On success shown holds the text for the user; on failure only error
// is set.
bool loadPresetFile (juce::AudioPluginInstance& instance, const juce::File& file, const juce::String& shownName,
                     juce::String& shown, juce::String& error)
{
    vst3preset::PresetFile preset;
    juce::String why;
    // The order matters: loading runs only on a file that was read, and why holds the reason of
    // whichever step failed.
    if (! vst3preset::read (file, preset, why) || ! vovuhost::loadPreset (instance, preset, why))
    {
        error = "the preset " + shownName + " cannot be loaded: " + why;
        return false;
    }
    const auto* info = preset.find (vst3preset::infoChunk);
    // The Info chunk is optional here. Without one, or with an empty name in it, the file name
    // stands in.
    const auto name = info != nullptr ? vst3preset::readInfo (info->data).name : juce::String();
    shown = (name.isNotEmpty() ? name : file.getFileNameWithoutExtension()) + " (" + file.getFullPathName() + ")";
    return true;
}

// The installed preset file of that name (without regard to case), or File().
juce::File findInstalled (const juce::String& name)
{
    // Folders are searched in the order of presetFolders(), without subfolders, and the first
    // match wins: a preset in the user's folder hides one of the same name in a shared folder.
    for (const auto& folder : presetFolders())
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension))
            if (f.getFileNameWithoutExtension().equalsIgnoreCase (name.trim()))
                return f;
    return {};
}

// What one render leaves for drawing. Both vectors have the same length and bin width once
// renderEnvelope succeeds, so one x axis serves both.
struct PresetEnvelope
{
    std::vector<float> input, output; // peak per bin, linear
    double seconds = 0.0;              // the time the bins cover
    float peak = 0.0f;
    // Turns false at the first NaN or infinity in the output and stays false.
    bool finite = true;
};

// Renders the mono phrase through the instance and keeps only the peak of each bin, so the audio
// itself is never stored. The two callbacks count frames on their own, since the output runs on
// for the tail after the input has ended.
bool renderEnvelope (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& phrase, PresetEnvelope& envelope, juce::String& error)
{
    RenderOptions options;
    options.blockSize = plotBlockSize;
    options.tailSeconds = plotTailSeconds;
    const auto totalFrames = static_cast<double> (phrase.getNumSamples()) + plotTailSeconds * plotSampleRate;
    // Rounded up so that the whole render fits into the bins. With 480000 frames, 480000 / 360 =
    // 1333.3 gives 1334 frames per bin, and the render then fills 359 whole bins and part of one
    // more.
    const auto framesPerBin = juce::jmax (1, static_cast<int> (std::ceil (totalFrames / plotBinsPerCell)));
    // The extra slot at the end takes any frames beyond the last regular bin, as the index is
    // capped at plotBinsPerCell; it is cut off again after the render.
    envelope.input.assign (plotBinsPerCell + 1, 0.0f);
    envelope.output.assign (plotBinsPerCell + 1, 0.0f);

    juce::int64 pulled = 0, pushed = 0;
    // Feeds the next count frames. It does not check for the end of the phrase, so it relies on
    // being asked for no more than the frame count passed to render.
    const InputPull pull = [&] (juce::AudioBuffer<float>& block, int count, juce::String&)
    {
        for (int i = 0; i < count; ++i, ++pulled)
        {
            const float s = phrase.getSample (0, static_cast<int> (pulled));
            block.setSample (0, i, s);
            auto& bin = envelope.input[juce::jmin<size_t> (static_cast<size_t> (pulled / framesPerBin), plotBinsPerCell)];
            bin = juce::jmax (bin, std::abs (s));
        }
        return true;
    };
    // Takes the loudest channel of each frame, so an echo that sits on one side still shows at its
    // full height.
    const OutputPush push = [&] (juce::AudioBuffer<float>& block, int count, juce::String&)
    {
        for (int i = 0; i < count; ++i, ++pushed)
        {
            auto& bin = envelope.output[juce::jmin<size_t> (static_cast<size_t> (pushed / framesPerBin), plotBinsPerCell)];
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                const float s = block.getSample (ch, i);
                envelope.finite = envelope.finite && std::isfinite (s);
                // A non-finite sample counts as silence here: an infinity would otherwise become
                // the peak and spoil the path's coordinates. The finite flag keeps the fact for
                // the report.
                const float m = std::isfinite (s) ? std::abs (s) : 0.0f;
                bin = juce::jmax (bin, m);
                envelope.peak = juce::jmax (envelope.peak, m);
            }
        }
        return true;
    };
    RenderResult result;
    if (! render (instance, 1, phrase.getNumSamples(), plotSampleRate, options, pull, push, [] (double) {}, result, error))
        return false;
    // Only whole bins are drawn: a last, partly filled one would dip.
    const auto wholeBins = juce::jlimit<size_t> (2, plotBinsPerCell, static_cast<size_t> (pushed / framesPerBin));
    // The lower limit of two bins keeps the division by size - 1 in drawEnvelopeCell above zero.
    // Both vectors are cut by the output's count; the input's bins after the phrase are still zero
    // and draw as silence.
    envelope.input.resize (wholeBins);
    envelope.output.resize (wholeBins);
    // Derived from the bins kept, not from the frames rendered, so that the second marks line up
    // with the curve.
    envelope.seconds = static_cast<double> (wholeBins * static_cast<size_t> (framesPerBin)) / plotSampleRate;
    return true;
}

// Paints one cell within its rectangle. It needs at least two bins in each vector and a time above
// zero, which renderEnvelope provides.
void drawEnvelopeCell (juce::Graphics& g, juce::Rectangle<int> cell, const FactoryPreset& preset, const PresetEnvelope& envelope)
{
    const juce::Colour cellBackground (0xff1d2127), grid (0xff323842), axisText (0xffa9b1bd), titleText (0xffe8ecf1),
        inputColour (0xff4f6a8f), outputColour (0xffe0a458);

    auto area = cell.reduced (6);
    g.setColour (cellBackground);
    g.fillRect (area);
    g.setColour (titleText);
    g.setFont (14.0f);
    g.drawText (preset.name, area.getX() + 8, area.getY() + 4, area.getWidth() - 16, 18, juce::Justification::centredLeft);
    g.setColour (axisText);
    g.setFont (11.0f);
    // Shares the title's rectangle but is aligned to the right, so a long name and a long category
    // would meet in the middle. Silence prints as -150.0.
    g.drawText (juce::String (preset.category) + "   peak " + juce::String (juce::Decibels::gainToDecibels (envelope.peak, -150.0f), 1) + " dBFS",
                area.getX() + 8, area.getY() + 4, area.getWidth() - 16, 18, juce::Justification::centredRight);

    // The trimmed margins hold the text: the title row above, the dB labels on the left and the
    // seconds below.
    const auto plot = area.withTrimmedTop (26).withTrimmedLeft (34).withTrimmedRight (8).withTrimmedBottom (18).toFloat();
    // Maps a linear level to a height on the dB scale. 0 dB is the top edge and -60 dB, or
    // anything quieter, the bottom; -30 dB gives (-30 + 60) / 60 = 0.5, the middle.
    auto yFor = [&] (float linear)
    {
        const auto db = juce::jlimit (plotFloorDb, plotTopDb, juce::Decibels::gainToDecibels (linear, plotFloorDb));
        return plot.getBottom() - (db - plotFloorDb) / (plotTopDb - plotFloorDb) * plot.getHeight();
    };
    for (float db = plotTopDb; db >= plotFloorDb; db -= plotGridDb)
    {
        // The limit lies 1 dB below the plot's floor so that the -60 line converts to a real gain
        // of 0.001 instead of being cut to zero.
        const auto y = yFor (juce::Decibels::decibelsToGain (db, plotFloorDb - 1.0f));
        g.setColour (grid);
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        g.setColour (axisText);
        g.drawText (juce::String (juce::roundToInt (db)), juce::Rectangle<float> (plot.getX() - 34, y - 7, 30, 14), juce::Justification::centredRight);
    }
    const auto xForSeconds = [&] (double t) { return plot.getX() + plot.getWidth() * static_cast<float> (t / envelope.seconds); };
    // A label every two seconds, up to the last whole second covered: 9.9 s gives 0, 2, 4, 6 and
    // 8.
    for (int s = 0; s <= static_cast<int> (envelope.seconds); s += 2)
        g.drawText (juce::String (s) + " s", juce::Rectangle<float> (xForSeconds (s) - 20, plot.getBottom() + 2, 40, 14), juce::Justification::centred);

    // Spreads the bins so that the first lies on the left edge and the last on the right. A filled
    // path starts and ends on the bottom line, which closes the area under the curve; an open one
    // starts at the first bin's level.
    auto path = [&] (const std::vector<float>& bins, bool filled)
    {
        juce::Path p;
        const auto n = static_cast<float> (bins.size() - 1);
        p.startNewSubPath (plot.getX(), filled ? plot.getBottom() : yFor (bins[0]));
        for (size_t i = 0; i < bins.size(); ++i)
            p.lineTo (plot.getX() + plot.getWidth() * static_cast<float> (i) / n, yFor (bins[i]));
        if (filled)
        {
            p.lineTo (plot.getRight(), plot.getBottom());
            p.closeSubPath();
        }
        return p;
    };
    g.setColour (inputColour);
    g.fillPath (path (envelope.input, true));
    g.setColour (outputColour);
    // Drawn after the filled input, so the output line stays visible where the two overlap.
    g.strokePath (path (envelope.output, false), juce::PathStrokeType (1.3f));
}

// Runs the presets one after another and writes the PNG only after the last, so a preset that
// fails leaves no partial picture. Output that is not finite is flagged in the printed line but
// does not stop the run.
int plotBank (const CommandLine& line)
{
    const auto file = fileFromArgument (line.value ("--plot"));
    if (! file.getFileExtension().equalsIgnoreCase (".png"))
        return fail ("the plot is a PNG; name it with .png", exitUsage);
    // Checked before the plug-in is loaded, so a bad target is reported at once and not after the
    // whole bank has been rendered.
    juce::String error;
    if (! checkWritable (file, error))
        return fail (error);

    vovuhost::PluginHost host;
    if (! loadHost (line, host, error))
        return fail (error);

    const auto phrase = makeDefaultPhrase();
    // Rounds up so that a last, partly filled row gets its space: 10 presets in 3 columns need (10
    // + 2) / 3 = 4 rows.
    const int rows = (numFactoryPresets + plotColumns - 1) / plotColumns;
    juce::Image image (juce::Image::RGB, plotColumns * plotCellWidth, plotHeaderHeight + rows * plotCellHeight, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff15181c));
    g.setColour (juce::Colour (0xffe8ecf1));
    g.setFont (17.0f);
    g.drawText ("Osprane Vovu factory presets: the built-in phrase through each (output peak in dBFS, input shaded)",
                12, 0, image.getWidth() - 24, plotHeaderHeight, juce::Justification::centredLeft);

    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto& preset = factoryPresets[i];
        // A new instance for each preset, so neither parameter values nor echoes still sounding
        // carry over from the one before.
        auto instance = createInstance (host, plotSampleRate, plotBlockSize, error);
        if (instance == nullptr)
            return fail (error);
        juce::Array<ParameterSetting> settings;
        // The values come from the bank itself, so the plot works whether or not the preset files
        // are installed.
        for (const auto& value : presetValues (preset))
            settings.add (ParameterSetting { value.id, value.text });
        juce::StringArray applied;
        if (! applySettings (*instance, settings, knownParameterIds (*instance), applied, error))
            return fail (juce::String ("preset ") + preset.name + ": " + error);
        PresetEnvelope envelope;
        if (! renderEnvelope (*instance, phrase, envelope, error))
            return fail (juce::String ("preset ") + preset.name + ": " + error);
        // Fills the grid row by row: with 3 columns, preset 4 lands in column 1 of row 1, both
        // counted from zero.
        drawEnvelopeCell (g, { (i % plotColumns) * plotCellWidth, plotHeaderHeight + (i / plotColumns) * plotCellHeight, plotCellWidth, plotCellHeight },
                          preset, envelope);
        std::cout << juce::String (preset.name).paddedRight (' ', 24) << " peak "
                  << juce::String (juce::Decibels::gainToDecibels (envelope.peak, -150.0f), 1) << " dBFS"
                  << (envelope.finite ? "" : "  NOT FINITE") << std::endl;
    }

    if (! writePng (image, file, error))
        return fail (error);
    std::cout << "Plot written to " << file.getFullPathName() << std::endl;
    return 0;
}
} // namespace

// The order is part of the contract: the user's own folder comes first. It is the one that the
// listing and the error in applyPreset name, and it is searched before the shared ones. The list
// is never empty, so index 0 is valid.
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

// Accepts a path or a name and ends in loadPresetFile either way. A path is used as given and
// never falls back to a search by name.
bool applyPreset (juce::AudioPluginInstance& instance, const juce::String& nameOrFile, juce::String& shown, juce::String& error)
{
    if (isPresetPath (nameOrFile))
        return loadPresetFile (instance, fileFromArgument (nameOrFile), nameOrFile, shown, error);

    const auto installed = findInstalled (nameOrFile);
    if (installed == juce::File())
    {
        // The bank is consulted only to word the advice: a factory preset that is not installed is
        // still an error, not loaded from the built-in values.
        error = "no preset named \"" + nameOrFile.substring (0, maxMetaTextLength) + "\" is installed in " + presetFolders()[0].getFullPathName()
              + (findFactoryPreset (nameOrFile) != nullptr ? " (the main command, bash tools/run.sh, installs the bank)" : "; vovu presets lists the bank")
              + "; to load a file, give its path ending in .vstpreset";
        return false;
    }
    return loadPresetFile (instance, installed, installed.getFullPathName(), shown, error);
}

juce::String presetHelpText (const juce::String& command)
{
    return command == "presets" ? presetsHelp : presetHelp;
}

int runPresets (const juce::StringArray& args)
{
    const CommandLine line (args, { "--plot", "--bundle" }, {});
    if (line.error.isNotEmpty())
        return fail (line.error + " (see vovu help presets)", exitUsage);
    if (! line.positional.isEmpty())
        return fail ("unexpected argument \"" + line.positional[0] + "\" (see vovu help presets)", exitUsage);
    // Tested before --bundle, which is valid together with --plot and refused without it.
    if (line.has ("--plot"))
        return plotBank (line);
    if (line.has ("--bundle"))
        return fail ("--bundle is for --plot; the list comes from vovu itself", exitUsage);

    // The starting widths are those of the headings NAME and CATEGORY, so the columns fit the
    // headings even if every entry is shorter.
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

    // Counts by file name in the user's folder alone; presets installed in a shared folder are not
    // included.
    const auto folder = presetFolders()[0];
    int installed = 0;
    for (const auto& preset : factoryPresets)
        installed += folder.getChildFile (juce::String (preset.name) + presetExtension).existsAsFile() ? 1 : 0;
    std::cout << "\n" << numFactoryPresets << " presets; " << installed << " installed in " << folder.getFullPathName() << std::endl;
    return 0;
}

// Checks everything it can without the plug-in first, then hosts it, builds the state and writes.
// Parameter ids and values can only be judged by the loaded instance, so errors in them surface
// later than errors in the form of --set.
int runPreset (const juce::StringArray& args)
{
    platform::installInterruptHandlers();
    if (args.isEmpty() || args[0] != "save")
        return fail ("preset takes the action save: vovu preset save FILE.vstpreset [--set id=text ...] (see vovu help preset)", exitUsage);
    const CommandLine line (juce::StringArray (args.begin() + 1, args.size() - 1), { "--preset", "--name", "--category", "--bundle" }, {});
    if (line.error.isNotEmpty())
        return fail (line.error + " (see vovu help preset)", exitUsage);
    if (line.positional.size() != 1)
        return fail ("preset save takes one FILE.vstpreset", exitUsage);

    const auto fileName = line.positional[0];
    const auto file = fileFromArgument (fileName);
    // The length test refuses a bare ".vstpreset", which has the right ending but leaves no name;
    // "a.vstpreset" is the shortest form that passes.
    if (! file.getFileName().endsWithIgnoreCase (presetExtension) || file.getFileName().length() <= juce::String (presetExtension).length())
        return fail ("a preset file is named NAME.vstpreset, got \"" + fileName + "\"", exitUsage);
    if (file.isDirectory())
        return fail (fileName + " is a folder", exitUsage);

    // has() separates an option left out from one given as empty text: the first takes the
    // default, the second is refused by checkMetaText.
    const auto name = line.has ("--name") ? line.value ("--name") : file.getFileNameWithoutExtension();
    const auto category = line.has ("--category") ? line.value ("--category") : juce::String (userPresetCategory);
    juce::String error;
    if (! checkMetaText (name, "--name", error) || ! checkMetaText (category, "--category", error))
        return fail (error, exitUsage);

    juce::Array<ParameterSetting> settings;
    for (const auto& s : line.settings)
    {
        ParameterSetting setting;
        // The length is tested before parsing, and the message repeats at most 200 characters of
        // the argument.
        if (s.length() > 200 || ! parseSetting (s, setting))
            return fail ("--set takes id=text, got \"" + s.substring (0, 200) + "\"", exitUsage);
        settings.add (setting);
    }

    OutputSet outputs;
    // Reserved before the plug-in is loaded, so a target that cannot be used ends the command
    // early. The state is written to this file, and the target is left to commit.
    const auto temporary = outputs.add (file, error);
    if (temporary == juce::File())
        return fail (error);

    vovuhost::PluginHost host;
    if (! loadHost (line, host, error))
        return fail (error);
    // No audio is processed here; the rate and block size are only what creating an instance asks
    // for.
    auto instance = createInstance (host, plotSampleRate, plotBlockSize, error);
    if (instance == nullptr)
        return fail (error);

    juce::String shown;
    // Must come before the settings: loading a preset replaces the state and would wipe out values
    // already set with --set.
    if (line.has ("--preset") && ! applyPreset (*instance, line.value ("--preset"), shown, error))
        return fail (error + "; nothing was written");
    juce::StringArray applied;
    if (! applySettings (*instance, settings, knownParameterIds (*instance), applied, error))
        return fail (error + "; nothing was written", exitUsage);

    // The complete preset is built in memory first, so a failure here happens before any byte is
    // written.
    juce::MemoryBlock bytes;
    if (! vovuhost::savePreset (*instance, name, category, bytes, error))
        return fail (error + "; nothing was written");
    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        // The stream buffers its data, so a full disk may only show on the flush; the status is
        // read after it for that reason. The inner scope closes the file before commit, as Windows
        // does not readily replace or move an open file.
        written = out.openedOk() && out.write (bytes.getData(), bytes.getSize()) && (out.flush(), out.getStatus().wasOk());
    }
    if (! written || ! outputs.commit (error))
        return fail ("cannot write " + fileName + (error.isNotEmpty() ? ": " + error : juce::String()) + "; nothing was written");

    // Empty when no --preset was given, as applyPreset is what fills it.
    if (shown.isNotEmpty())
        std::cout << "From preset: " << shown << "\n";
    if (! applied.isEmpty())
        std::cout << "Settings: " << applied.joinIntoString (", ") << "\n";
    std::cout << "Preset \"" << name << "\" (" << category << ") written to " << file.getFullPathName() << std::endl;
    return 0;
}
} // namespace vovutool
