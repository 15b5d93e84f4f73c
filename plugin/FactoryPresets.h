/*
 * Keeps the preset bank as constant data, with one function to find a row by name and another to
 * turn a row into settings. The LV2 and VST3 preset writers walk the table, pass each row through
 * presetSettings to parametertext::apply on a new plug-in instance, and save the state that
 * results. A check evaluated by the compiler walks the same rows wherever this header is included,
 * so an identifier set twice in one preset stops the build. The table never changes at run time,
 * so pointers into it stay valid for the whole program.
 */
#pragma once

#include "ParameterSetting.h"
#include "ParameterTable.h"

#include <string_view>

// The factory bank: the one table of the plug-in's named sounds. The preset
// files, the vovu tool's list and its pictures and the tests are all made
// from it.
//
// Each value is the text a user sees and types for the parameter (as in the
// editor and in `vovu info`), read by the parameter's own text parsing. A
// parameter a preset leaves out keeps its default.

struct PresetValue
{
    // Null marks an unused slot: presetSettings skips it and the check below stops at it.
    const char* id = nullptr;   // a parameter identifier from the parameter table
    // Kept as text with its unit, such as "105 ms", so a row holds no converted number; parsing
    // happens when the settings are applied.
    const char* text = nullptr; // as typed into the parameter
};

// One row of the bank. The values array has room for every parameter once; a row that lists fewer
// leaves the rest at PresetValue's null defaults, and one that lists more than numParameters does
// not compile. "Tube Slapback" lists nine values, so its slots 0 to 8 are filled and any after
// them have a null id.
struct FactoryPreset
{
    // Must stay distinct without regard to case, as the look-up returns the first match. The LV2
    // writer also derives the preset's URI from it, with "Lo-fi Cassette" ending in
    // "lo-fi-cassette", so a rename changes that URI, and names that differ only in punctuation
    // would share one.
    const char* name;           // also the preset file's name, so no path separators
    // Goes into the VST3 preset file along with the name; the LV2 writer does not use it.
    const char* category;
    // The LV2 writer puts this into a quoted Turtle string and escapes only backslashes and
    // quotes, so a line break here would make that file malformed.
    const char* description;    // one line
    PresetValue values[numParameters];
};

// The category of presets a user saves.
inline constexpr const char* userPresetCategory = "User";

// Row order is the order in which the LV2 writer lists the presets. Rows that turn "sync" on give
// a "division" and leave out "time"; the others give a "time" and leave "sync" at its default.
inline constexpr FactoryPreset factoryPresets[] = {
    { "Tube Slapback", "Slapback", "One quick, warm repeat behind the note: classic vocal and guitar slap.",
      { { "time", "105 ms" }, { "feedback", "8%" }, { "mix", "38%" }, { "warmth", "40%" }, { "character", "Tube" },
        { "tone", "5.0 kHz" }, { "lowcut", "160 Hz" }, { "wobble", "3%" }, { "output", "-1.0 dB" } } },
    { "Rockabilly Tape Slap", "Slapback", "A bright tape slap with a second, softer bounce and a little flutter.",
      { { "time", "140 ms" }, { "feedback", "22%" }, { "mix", "42%" }, { "warmth", "55%" }, { "character", "Tape" },
        { "tone", "7.5 kHz" }, { "lowcut", "220 Hz" }, { "wobble", "18%" } } },
    { "Dotted Eighth Lead", "Rhythmic", "Synced dotted-eighth repeats that fill the gaps between picked notes.",
      { { "sync", "On" }, { "division", "1/8D" }, { "feedback", "42%" }, { "mix", "30%" }, { "warmth", "25%" },
        { "character", "Iron" }, { "tone", "6.0 kHz" }, { "lowcut", "250 Hz" }, { "wobble", "6%" } } },
    { "Quarter Note Tube", "Rhythmic", "Synced quarter notes with a round, slightly saturated top.",
      { { "sync", "On" }, { "division", "1/4" }, { "feedback", "38%" }, { "mix", "28%" }, { "warmth", "45%" },
        { "character", "Tube" }, { "tone", "4.5 kHz" }, { "lowcut", "120 Hz" }, { "wobble", "8%" } } },
    { "Triplet Bounce", "Rhythmic", "Synced eighth-note triplets bouncing left and right for a shuffling groove.",
      { { "sync", "On" }, { "division", "1/8T" }, { "feedback", "48%" }, { "mix", "30%" }, { "warmth", "30%" },
        { "character", "Iron" }, { "tone", "5.5 kHz" }, { "lowcut", "200 Hz" }, { "wobble", "5%" }, { "pingpong", "On" } } },
    { "Wide Ping-Pong", "Rhythmic", "Free-running repeats that alternate between the speakers, wide and clean.",
      { { "time", "320 ms" }, { "feedback", "55%" }, { "mix", "34%" }, { "warmth", "20%" }, { "character", "Tube" },
        { "tone", "9.0 kHz" }, { "lowcut", "140 Hz" }, { "wobble", "4%" }, { "pingpong", "On" } } },
    { "Warped Tape Wow", "Modulated", "A worn tape loop whose pitch sags and wanders on every repeat.",
      { { "time", "460 ms" }, { "feedback", "48%" }, { "mix", "36%" }, { "warmth", "60%" }, { "character", "Tape" },
        { "tone", "3.5 kHz" }, { "lowcut", "150 Hz" }, { "wobble", "75%" } } },
    { "BBD Chorus Echo", "Modulated", "A very short bucket-brigade echo with deep wobble: chorus-like shimmer.",
      { { "time", "24 ms" }, { "feedback", "18%" }, { "mix", "45%" }, { "warmth", "35%" }, { "character", "BBD" },
        { "tone", "5.0 kHz" }, { "lowcut", "90 Hz" }, { "wobble", "85%" } } },
    { "Dub Siren Spiral", "Dub", "Dark synced repeats past unity feedback, held by the loop's limiter: ride the mix.",
      { { "sync", "On" }, { "division", "1/4D" }, { "feedback", "106%" }, { "mix", "30%" }, { "warmth", "65%" },
        { "character", "Tape" }, { "tone", "1.8 kHz" }, { "lowcut", "320 Hz" }, { "wobble", "25%" }, { "output", "-3.0 dB" } } },
    { "Dark Dub Chamber", "Dub", "Murky bucket-brigade feedback at full throttle: ping-ponging repeats that fade only slowly.",
      { { "time", "540 ms" }, { "feedback", "110%" }, { "mix", "26%" }, { "warmth", "75%" }, { "character", "BBD" },
        { "tone", "1.2 kHz" }, { "lowcut", "260 Hz" }, { "wobble", "30%" }, { "pingpong", "On" }, { "output", "-4.0 dB" } } },
    { "Long Ambient Tape", "Ambient", "Slow, long tape repeats that melt into a soft wash behind the part.",
      { { "time", "1.25 s" }, { "feedback", "72%" }, { "mix", "40%" }, { "warmth", "50%" }, { "character", "Tape" },
        { "tone", "3.0 kHz" }, { "lowcut", "180 Hz" }, { "wobble", "35%" } } },
    { "Cathedral Repeats", "Ambient", "Long ping-pong echoes with a clear top that hang in a wide space.",
      { { "time", "880 ms" }, { "feedback", "80%" }, { "mix", "38%" }, { "warmth", "25%" }, { "character", "Iron" },
        { "tone", "6.5 kHz" }, { "lowcut", "300 Hz" }, { "wobble", "12%" }, { "pingpong", "On" }, { "output", "-1.0 dB" } } },
    { "Lo-fi Cassette", "Lo-fi", "A tired cassette: muffled, wobbly, band-limited repeats.",
      { { "time", "290 ms" }, { "feedback", "40%" }, { "mix", "42%" }, { "warmth", "80%" }, { "character", "Tape" },
        { "tone", "1.9 kHz" }, { "lowcut", "420 Hz" }, { "wobble", "60%" } } },
    { "Crushed BBD", "Lo-fi", "An overdriven bucket-brigade echo, gritty and dark.",
      { { "time", "210 ms" }, { "feedback", "52%" }, { "mix", "40%" }, { "warmth", "95%" }, { "character", "BBD" },
        { "tone", "1.4 kHz" }, { "lowcut", "200 Hz" }, { "wobble", "20%" } } },
    { "Iron Telephone", "Lo-fi", "Thin, saturated repeats through a narrow band, like an old phone line.",
      { { "time", "180 ms" }, { "feedback", "35%" }, { "mix", "45%" }, { "warmth", "70%" }, { "character", "Iron" },
        { "tone", "2.6 kHz" }, { "lowcut", "850 Hz" }, { "wobble", "10%" } } },
    { "Subtle Doubler", "Utility", "A single, very short repeat that thickens a voice or guitar without being heard as echo.",
      { { "time", "19 ms" }, { "feedback", "0%" }, { "mix", "32%" }, { "warmth", "15%" }, { "character", "Tube" },
        { "tone", "10.0 kHz" }, { "lowcut", "120 Hz" }, { "wobble", "30%" } } },
    { "Preamp Drive", "Utility", "Dry Drive as a tube preamp on the dry signal, with only a quiet echo behind it.",
      { { "time", "300 ms" }, { "feedback", "25%" }, { "mix", "12%" }, { "warmth", "40%" }, { "character", "Tube" },
        { "tone", "5.0 kHz" }, { "lowcut", "150 Hz" }, { "wobble", "5%" }, { "drive", "60%" }, { "output", "-4.0 dB" } } },
    { "Clean Studio Echo", "Utility", "Clean, full-range repeats with no wobble or colour: a neutral starting point.",
      { { "time", "250 ms" }, { "feedback", "35%" }, { "mix", "25%" }, { "warmth", "0%" }, { "character", "Tube" },
        { "tone", "18.0 kHz" }, { "lowcut", "20 Hz" }, { "wobble", "0%" } } },
};

// Derived from the table, so a new row is counted without an edit here.
inline constexpr int numFactoryPresets = static_cast<int> (std::size (factoryPresets));

// Every value names a parameter of the table, once per preset.
constexpr bool factoryPresetsNameParameters()
{
    // Slots are filled from the front, so the first null id ends a row's list; the bound on i ends
    // it when a row sets every parameter.
    for (const auto& preset : factoryPresets)
        for (int i = 0; i < numParameters && preset.values[i].id != nullptr; ++i)
        {
            // The result is dropped: within the static_assert the call can matter only by failing
            // to be a constant expression, which stops the build.
            parameterIndex (preset.values[i].id);
            // Each identifier is compared with those before it, by characters rather than by
            // pointer. With "mix" in slots 1 and 3, the check fails at i = 3, j = 1.
            for (int j = 0; j < i; ++j)
                if (std::string_view (preset.values[i].id) == preset.values[j].id)
                    return false;
        }
    return true;
}
// Covers identifiers only. A text its parameter cannot parse is not seen here; it comes up when a
// preset writer applies the row, and that tool then stops with the preset's name in its error.
static_assert (factoryPresetsNameParameters(), "a factory preset sets a parameter twice");

// The preset of that name (compared without regard to case), or nullptr.
const FactoryPreset* findFactoryPreset (const juce::String& name);

// The values a preset sets, in its table order, as the texts a user types.
juce::Array<vovu::parametertext::Setting> presetSettings (const FactoryPreset& preset);
