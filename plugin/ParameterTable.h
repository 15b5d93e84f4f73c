#pragma once

#include <juce_core/juce_core.h>

#include <iterator>
#include <string_view>

// The one table of parameter facts. The parameter layout, the engine's
// defaults, the division and character names and the tests all read it.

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

// The longest delay, ms: the end of the "time" range and the limit of synced times.
inline constexpr float longestDelayMs = 2000.0f;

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

inline constexpr ParameterFact parameterFacts[] = {
    { ParamIDs::time,      "Time",               ParameterKind::real,   10.0f,  longestDelayMs, 400.0f,  375.0f,  "ms", timeToText,      textToTime },
    { ParamIDs::sync,      "Sync",               ParameterKind::toggle, 0.0f,   1.0f,     0.0f,    0.0f,    "",   nullptr,         nullptr },
    { ParamIDs::division,  "Division",           ParameterKind::choice, 0.0f,   13.0f,    0.0f,    6.0f,    "",   nullptr,         nullptr },
    { ParamIDs::feedback,  "Feedback",           ParameterKind::real,   0.0f,   1.1f,     0.0f,    0.4f,    "",   percentToText,   textToPercent },
    { ParamIDs::mix,       "Mix",                ParameterKind::real,   0.0f,   1.0f,     0.0f,    0.3f,    "",   percentToText,   textToPercent },
    { ParamIDs::warmth,    "Warmth",             ParameterKind::real,   0.0f,   1.0f,     0.0f,    0.3f,    "",   percentToText,   textToPercent },
    { ParamIDs::character, "Character",          ParameterKind::choice, 0.0f,   3.0f,     0.0f,    0.0f,    "",   nullptr,         nullptr },
    { ParamIDs::tone,      "Tone",               ParameterKind::real,   800.0f, 18000.0f, 4500.0f, 6500.0f, "",   frequencyToText, textToFrequency },
    { ParamIDs::lowCut,    "Low Cut",            ParameterKind::real,   20.0f,  1000.0f,  150.0f,  100.0f,  "",   frequencyToText, textToFrequency },
    { ParamIDs::wobble,    "Wobble",             ParameterKind::real,   0.0f,   1.0f,     0.0f,    0.15f,   "",   percentToText,   textToPercent },
    { ParamIDs::pingPong,  "Ping-Pong",          ParameterKind::toggle, 0.0f,   1.0f,     0.0f,    0.0f,    "",   nullptr,         nullptr },
    { ParamIDs::output,    "Output",             ParameterKind::real,   -24.0f, 12.0f,    0.0f,    0.0f,    "dB", gainToText,      nullptr },
    { ParamIDs::drive,     "Dry Drive",          ParameterKind::real,   0.0f,   1.0f,     0.0f,    0.0f,    "%",  driveToText,     textToDrive },
    { ParamIDs::warmDry,   "Dry Drive On (old)", ParameterKind::toggle, 0.0f,   1.0f,     0.0f,    1.0f,    "",   nullptr,         nullptr },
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

constexpr float parameterDefault (std::string_view id) { return parameterFacts[parameterIndex (id)].defaultValue; }

// The tempo-sync note divisions in index order, with their lengths in quarter
// notes: straight values are 4 / denominator, triplets two thirds of that,
// dotted values one and a half times.
struct DivisionFact
{
    const char* name;
    float quarterNotes;
};

inline constexpr DivisionFact divisionFacts[] = {
    { "1/32", 0.125f }, { "1/16T", 1.0f / 6.0f }, { "1/16", 0.25f }, { "1/16D", 0.375f }, { "1/8T", 1.0f / 3.0f },
    { "1/8", 0.5f },    { "1/8D", 0.75f },        { "1/4T", 2.0f / 3.0f }, { "1/4", 1.0f }, { "1/4D", 1.5f },
    { "1/2T", 4.0f / 3.0f }, { "1/2", 2.0f },     { "1/2D", 3.0f }, { "1/1", 4.0f },
};

inline constexpr int numDivisions = static_cast<int> (std::size (divisionFacts));

// The character models in index order.
inline constexpr const char* characterNames[] = { "Tube", "Tape", "Iron", "BBD" };
