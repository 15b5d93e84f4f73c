// The help texts of every command, in one place.
#include "Commands.h"

#include "plugin/ProductIdentity.h"

namespace vovu::tool
{
namespace
{
// The text begins right after the opening parenthesis, so no blank line is printed first, and the
// line break before the closing one ends the output with a newline. Everything between is literal:
// the indentation is the column layout the user sees, a backslash escapes nothing, and a closing
// parenthesis directly followed by a double quote would end the string early. helpText() turns the
// pointer into a juce::String, which takes plain char text as ASCII, so dashes and quotes keep
// their ASCII forms here and in the texts below.
const char* const overview = R"(vovu - hear and see the Osprane Vovu plug-in from the command line.

It hosts the installed plug-in (~/.vst3/Osprane Vovu.vst3, or --bundle PATH)
through the framework's VST3 hosting, the way a DAW does; with --format lv2,
the LV2 (~/.lv2/Osprane Vovu.lv2) through the framework's LV2 hosting; with --format clap,
the CLAP (~/.clap/Osprane Vovu.clap) through vovu's own CLAP host.

Commands:
  vovu info                      what a host sees: identity, latency, tail, layouts, parameters
  vovu render [IN] OUT [opts]    process an audio file through the plug-in
                                 (without IN: the built-in phrase, see vovu help render)
  vovu render IN... --out-dir DIR [opts]
                                 process many files (or folders of them) on every core
  vovu render --phrase OUT       render the built-in phrase
  vovu snapshot OUT.png [--set id=text ...]
                                 draw the plug-in's editor into a PNG (no display needed)
  vovu presets [--plot PNG]      the factory bank of presets (and a picture of each)
  vovu preset save FILE.vstpreset [--preset NAME] [--set id=text ...]
                                 write a user preset that hosts load
  vovu help COMMAND              more about one command
  vovu --version                 the version of vovu

Examples:
  vovu info
  vovu render guitar.wav guitar-echo.wav --set time=500 --set feedback=60% --plot echo.png
  vovu render takes/*.wav --out-dir wet --set mix=40%
  vovu render --phrase phrase.wav                # the built-in phrase, through the defaults
  vovu render --phrase dub.wav --preset "Dub Siren Spiral" --set mix=40%
  vovu snapshot editor.png --set character=Tape

Exit codes: 0 done, 1 a file, the bundle or the plug-in failed, 2 wrong command line,
130 / 143 interrupted (Ctrl-C / SIGTERM; temporary files are removed).
)";

// The two options are the ones runInfo hands to its CommandLine, so a change there needs a change
// here. runInfo's usage errors end with "see vovu help info" and so lead to this text. A bare path
// is refused as an unexpected argument with exit code 2, which is why the example names the bundle
// through --bundle. The latency is the one found at 48 kHz with blocks of 512, because runInfo
// prepares the plug-in that way and runs one silent block before it prints.
const char* const infoHelp = R"(vovu info [--format vst3|lv2|clap] [--bundle PATH]

Loads the bundle as a DAW does and prints vendor, name, category, version,
latency, tail, accepted layouts and the parameter table with each default's text.
--format picks the plug-in format (default vst3); --bundle the bundle, a .vst3
or .lv2 folder (default: the installed one of that format).

Example:
  vovu info --bundle "build/OspraneVovu_artefacts/RelWithDebInfo/VST3/Osprane Vovu.vst3"
)";

// Numbers here repeat constants kept elsewhere, and nothing but care keeps them equal: the
// phrase's 2 s, 48 kHz and 24 bits are phraseSeconds, defaultPhraseRate and defaultPhraseBits, and
// the exit codes also stand in the overview and in Commands.h. The lower limit of --plot-size
// suits the layout in drawPlot: at a height of 300, margins and gaps take 152 pixels, the three
// waveform lanes get 32 each and the envelope panel keeps 52. A much smaller height would leave
// the panels nothing.
const char* const renderHelp = R"(vovu render IN OUT [options]
vovu render IN... --out-dir DIR [options]
vovu render --phrase OUT [options]

Processes IN through the plug-in at IN's sample rate and writes OUT, lined up
with IN sample for sample (the plug-in's latency is compensated), followed by
the echo tail. IN may be WAV, AIFF or FLAC, mono or stereo, 8000 to 384000 Hz,
up to 15 minutes. Mono runs through the plug-in's mono-to-stereo layout, so OUT
is always stereo. IN may be PCM or 32- or 64-bit float WAV (other encodings,
such as u-law or ADPCM, are named and refused). OUT's container follows its
extension (.wav, .aif/.aiff, .flac) and keeps IN's bit depth (16, 24, or 32-bit
float in WAV), or the nearest the container holds. The audio streams through in blocks: memory does
not grow with the length of the file.

A file shorter than its header says, or one its decoder reports as damaged,
is an error: nothing is written.

Files are replaced the way cp replaces them: an existing OUT is replaced only
once the new one (and the plot) are complete, through a symbolic link to its
target, keeping its permissions; a file you may not write is refused. If any
output fails, every old file stays as it was. Temporary files are hidden
(.vovu-XXXXXXXX.tmp beside OUT) and removed on failure, Ctrl-C or SIGTERM.

Without IN, --phrase renders a built-in phrase (plucked notes and a click, 2 s,
mono, 48 kHz, 24-bit). `vovu render OUT` alone does the same only when OUT does
not exist yet; an existing OUT is replaced with the phrase only with --phrase
or --force.

Batch: with --out-dir DIR (an existing folder), every IN is rendered into DIR,
--jobs files at a time, with the same options for all:
  - inputs: each file named, and each folder's .wav, .aif, .aiff and .flac
    files (not its hidden files or subfolders), in name order;
  - outputs: DIR/NAME, the input's own file name; with --float, DIR/NAME.wav
    (32-bit float WAV whatever the input's container);
  - each file gets a fresh plug-in instance, set up as a single render sets it
    up, so every output is exactly what `vovu render IN OUT` gives for it;
  - refused before anything runs: two inputs whose outputs would share a name
    (they would overwrite each other), --plot, --phrase and --force;
  - refused for one file, which then fails alone: an output that would reach
    any input of the batch, by a link or another name (vovu never writes over
    an input); anything that is not a regular file (a pipe waiting for a
    writer would hang the batch); a name that is not valid UTF-8; a folder
    with no audio files; and every error a single render gives.
A failing file does not stop the others; a table of results follows (names are
shown with control characters escaped), and the exit code is 1 if any file
failed. Ctrl-C or SIGTERM stops the batch at the next block: the file being
rendered leaves nothing behind, the table shows what was finished and what was
not, and the exit code is 130 or 143.

Options:
  --set id=text     set a parameter from text, parsed by the parameter itself
                    (repeatable): time=500, tone=6.5k, feedback=60%, output=-3,
                    character=Tape, sync=on, division=1/4T, drive=Off; every
                    text `vovu info` and the editor show is accepted
  --bpm N           host tempo for synced delays, 20 to 999 (default: none; the plug-in assumes 120)
  --block N         host block size in samples, 1 to 65536 (default 512)
  --tail auto|S     auto (default): until the output stays below -90 dBFS for 2.5 s,
                    at most the plug-in's 8 s tail (a warning says when that cap cut
                    an echo still above -60 dBFS); or a fixed number of seconds, 0 to 60
  --preset NAME|FILE
                    load a preset first, as a host does: an installed one by name
                    (see vovu presets) or a .vstpreset file; --set then changes single values
  --bypass          engage the host's bypass for the whole render
  --float           write 32-bit float WAV
  --plot PNG        draw the input, the output's left and right channels and their
                    envelopes in dBFS (not with --out-dir)
  --plot-size WxH   size of the plot in pixels, each 300 to 4000 (default 1200x800)
  --phrase          render the built-in phrase (no IN)
  --force           replace an existing OUT with the built-in phrase
  --out-dir DIR     batch mode: write each IN into DIR (which must exist)
  --jobs N          batch mode: files rendered at once, 1 to 64 (default: the number of cores)
  --format F        the plug-in format to host: vst3 (default), lv2 or clap
  --bundle PATH     the bundle to host (default ~/.vst3/Osprane Vovu.vst3, or
                    ~/.lv2/Osprane Vovu.lv2, ~/.clap/Osprane Vovu.clap)

Prints a progress bar on standard error when it is a terminal and the audio is
longer than a second, then one summary line: length, how the tail ended,
real-time factor, and peak and RMS of input and output; then warnings for
clipping in an integer OUT (count and the peak before clipping), input above
full scale, and a tail cut while still loud.

Examples:
  vovu render dry.wav wet.wav --set time=350 --set mix=40%
  vovu render drums.flac drums-synced.flac --set sync=on --set division=1/8D --bpm 96
  vovu render vocal.aiff vocal-tape.wav --float --set character=Tape --set warmth=70% --plot vocal.png
  vovu render session/ --out-dir session-wet --jobs 2 --set feedback=50%
)";

// The tempo is stated because a synced delay time depends on it: at 120 BPM a quarter note lasts
// 60 / 120 = 0.5 s, so a readout in milliseconds means little without it. There is no size option
// to list, since the picture takes the editor's own size.
const char* const snapshotHelp = R"(vovu snapshot OUT.png [--set id=text ...]

Draws the editor of a fresh plug-in processor, with the settings applied, into
a PNG of the editor's size with the software renderer. No display is needed.
The readout, lamp and selector show the settings, as the editor's first timer
tick sets them after a block of audio at 48 kHz and 120 BPM.
The plug-in's code is linked into the helper program vovu-editor for this.

Example:
  vovu snapshot editor.png --set character=BBD --set warmth=80%
)";

// The picture described here is the grid drawn by startGridPlot, gridCell and drawEnvelopeCell in
// Plot.cpp. "Output peak" is the louder of the left and right channels, drawn as one line, and the
// levels run from -60 to 0 dBFS, a narrower range than in the plot of a single render. Changes to
// those cells belong in this wording too.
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

// Found under the topic "preset" alone. The sub-command in the usage line is not part of the
// topic, so the single string "preset save" would match nothing in helpText() and bring up the
// overview. The rule that --force spares factory presets stands both in the prose and in the
// option list, and the two have to agree.
const char* const presetHelp = R"(vovu preset save FILE.vstpreset [--set id=text ...] [options]

Writes a user preset: the plug-in's state, as a host saves it, with the
preset's name and category for preset browsers. Start from the defaults, or
from a preset with --preset; then each --set changes one value. FILE is
written completely or not at all. Save into the user preset folder (see vovu
presets) for hosts and `vovu render --preset NAME` to find it by name.

An existing FILE is replaced only with --force, and a factory preset of the
bank is never replaced, even with --force (the bank's files share the folder
with user presets, so a factory preset is known by its file).

Options:
  --preset NAME|FILE   start from a preset of the bank (by name) or a .vstpreset file
  --set id=text        set a parameter from text (repeatable), as for vovu render
  --name TEXT          the preset's name (default: FILE's name without .vstpreset)
  --category TEXT      its category (default: User)
  --bundle PATH        the bundle to host (default ~/.vst3/Osprane Vovu.vst3)
  --force              replace an existing FILE (never a factory preset)

Example:
  vovu preset save "My Slap.vstpreset" --preset "Tube Slapback" --set feedback=20%
)";
} // namespace

// The number comes from the product identity header, so there is no second copy here to keep in
// step. The newline is part of the text, as it is in the help texts, so a caller can print either
// kind unchanged.
juce::String versionText()
{
    return juce::String ("vovu ") + identity::version + "\n";
}

// The comparison is exact and case-sensitive, so "Info" is no topic. A new command needs three
// changes: its name here, a branch in helpText() and a line in the overview. With the name but no
// branch, asking for its help would quietly show the overview.
bool isHelpTopic (const juce::String& command)
{
    return command.isEmpty() || command == "info" || command == "render" || command == "snapshot" || command == "help"
        || command == "presets" || command == "preset";
}

// Has no failure result: a name it does not know gives the overview. A caller that wants to reject
// a mistyped command has to ask isHelpTopic() first; for "rendr" that returns false, while this
// function still returns a full text.
juce::String helpText (const juce::String& command)
{
    if (command == "info")
        return infoHelp;
    if (command == "render")
        return renderHelp;
    if (command == "snapshot")
        return snapshotHelp;
    // Whole strings are compared, so "presets" and "preset" cannot be taken for each other and the
    // order of the tests does not matter.
    if (command == "presets")
        return presetsHelp;
    if (command == "preset")
        return presetHelp;
    // Reached by the empty command and by "help", which isHelpTopic() accepts although it has no
    // text of its own, as well as by unknown names.
    return overview;
}
} // namespace vovu::tool
