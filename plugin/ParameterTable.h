#pragma once

#include <juce_core/juce_core.h>

#include <iterator>
#include <string_view>

#include "plugin/engine/EngineParameters.h"

// The one table of parameter facts: the parameter layout, the division and
// character names and the tests read it. The numbers that the engine shares
// (the defaults, the longest delay, the divisions' lengths) come from the
// engine's own header, where they are defined.

// Parameter identifiers, in host order. The engine, the editor and the saved
// state all refer to parameters by these texts.
namespace ParamIDs
{
inline constexpr const char* time     = "time";
inline constexpr const char* sync     = "sync";
inline constexpr const char* division = "division";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* mix      = "mix";
inline constexpr const char* warmth   = "warmth";
inline constexpr const char* character = "character";
inline constexpr const char* tone     = "tone";
inline constexpr const char* lowCut   = "lowcut";
inline constexpr const char* wobble   = "wobble";
inline constexpr const char* pingPong = "pingpong";
inline constexpr const char* output   = "output";
inline constexpr const char* drive    = "drive";
inline constexpr const char* warmDry  = "warmdry";
} // namespace ParamIDs

// Value-to-text and text-to-value functions of the float parameters. The
// length argument of the value-to-text functions is ignored.
juce::String percentToText (float value, int maximumStringLength);
float textToPercent (const juce::String& text);
juce::String frequencyToText (float hertz, int maximumStringLength);
float textToFrequency (const juce::String& text);
juce::String timeToText (float milliseconds, int maximumStringLength);
float textToTime (const juce::String& text);
juce::String gainToText (float decibels, int maximumStringLength);
juce::String driveToText (float amount, int maximumStringLength);
float textToDrive (const juce::String& text);

enum class ParameterKind { real, toggle, choice };

struct ParameterFact
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float start, end;     // range in the parameter's units (choices: first and last index)
    float centre;         // the value at the middle of the normalised range; 0 for a linear range
    float defaultValue;   // in the parameter's units: 0/1 for toggles, an index for choices
    const char* label;
    juce::String (*toText) (float, int);     // nullptr: the framework's
    float (*fromText) (const juce::String&); // nullptr: the framework's
};

inline constexpr float toggleDefault (bool on) { return on ? 1.0f : 0.0f; }

inline constexpr ParameterFact parameterFacts[] = {
    { ParamIDs::time,      "Time",               ParameterKind::real,   10.0f,  longestDelayMs, 400.0f,  engineDefaults.timeMs,    "ms", timeToText,      textToTime },
    { ParamIDs::sync,      "Sync",               ParameterKind::toggle, 0.0f,   1.0f,     0.0f,    toggleDefault (engineDefaults.sync), "", nullptr,   nullptr },
    { ParamIDs::division,  "Division",           ParameterKind::choice, 0.0f,   numDivisions - 1.0f, 0.0f, static_cast<float> (engineDefaults.division), "", nullptr, nullptr },
    { ParamIDs::feedback,  "Feedback",           ParameterKind::real,   0.0f,   1.1f,     0.0f,    engineDefaults.feedback,  "",   percentToText,   textToPercent },
    { ParamIDs::mix,       "Mix",                ParameterKind::real,   0.0f,   1.0f,     0.0f,    engineDefaults.mix,       "",   percentToText,   textToPercent },
    { ParamIDs::warmth,    "Warmth",             ParameterKind::real,   0.0f,   1.0f,     0.0f,    engineDefaults.warmth,    "",   percentToText,   textToPercent },
    { ParamIDs::character, "Character",          ParameterKind::choice, 0.0f,   3.0f,     0.0f,    static_cast<float> (engineDefaults.character), "", nullptr, nullptr },
    { ParamIDs::tone,      "Tone",               ParameterKind::real,   800.0f, 18000.0f, 4500.0f, engineDefaults.toneHz,    "",   frequencyToText, textToFrequency },
    { ParamIDs::lowCut,    "Low Cut",            ParameterKind::real,   20.0f,  1000.0f,  150.0f,  engineDefaults.lowCutHz,  "",   frequencyToText, textToFrequency },
    { ParamIDs::wobble,    "Wobble",             ParameterKind::real,   0.0f,   1.0f,     0.0f,    engineDefaults.wobble,    "",   percentToText,   textToPercent },
    { ParamIDs::pingPong,  "Ping-Pong",          ParameterKind::toggle, 0.0f,   1.0f,     0.0f,    toggleDefault (engineDefaults.pingPong), "", nullptr, nullptr },
    { ParamIDs::output,    "Output",             ParameterKind::real,   -24.0f, 12.0f,    0.0f,    engineDefaults.outputDb,  "dB", gainToText,      nullptr },
    { ParamIDs::drive,     "Dry Drive",          ParameterKind::real,   0.0f,   1.0f,     0.0f,    engineDefaults.drive,     "%",  driveToText,     textToDrive },
    // The engine never reads the old switch; its default lives here alone.
    { ParamIDs::warmDry,   "Dry Drive On (old)", ParameterKind::toggle, 0.0f,   1.0f,     0.0f,    1.0f,                     "",   nullptr,         nullptr },
};

inline constexpr int numParameters = static_cast<int> (std::size (parameterFacts));

// Host index of a parameter; a name that is no parameter does not compile
// where the index is needed at compile time.
constexpr int parameterIndex (std::string_view id)
{
    for (int i = 0; i < numParameters; ++i)
        if (id == parameterFacts[i].id)
            return i;
    throw "no such parameter";
}

// The tempo-sync note divisions in index order: their names, with their
// lengths in quarter notes from the engine's table.
struct DivisionFact
{
    const char* name;
    float quarterNotes;
};

inline constexpr DivisionFact divisionFacts[] = {
    { "1/32", divisionQuarterNotes[0] },  { "1/16T", divisionQuarterNotes[1] }, { "1/16", divisionQuarterNotes[2] },
    { "1/16D", divisionQuarterNotes[3] }, { "1/8T", divisionQuarterNotes[4] },  { "1/8", divisionQuarterNotes[5] },
    { "1/8D", divisionQuarterNotes[6] },  { "1/4T", divisionQuarterNotes[7] },  { "1/4", divisionQuarterNotes[8] },
    { "1/4D", divisionQuarterNotes[9] },  { "1/2T", divisionQuarterNotes[10] }, { "1/2", divisionQuarterNotes[11] },
    { "1/2D", divisionQuarterNotes[12] }, { "1/1", divisionQuarterNotes[13] },
};
static_assert (std::size (divisionFacts) == numDivisions, "a name for every division length");

// The character models in index order.
inline constexpr const char* characterNames[] = { "Tube", "Tape", "Iron", "BBD" };

// The range of a parameter from the table: linear, or skewed so that the
// fact's centre sits at the middle of the normalised range.
juce::NormalisableRange<float> rangeFor (const ParameterFact& fact);
