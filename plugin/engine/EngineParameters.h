#pragma once

// The numbers the engine shares with the parameter layout, defined here once
// and read by both: the longest delay, the note divisions' lengths and the
// value of every parameter before the host or the user sets one. Plain
// numbers only; the parameters' names, ranges and texts are the parameter
// table's (plugin/ParameterTable.h), which takes these from here.

// The longest delay, ms: the end of the "time" range and the limit of synced times.
inline constexpr float longestDelayMs = 2000.0f;

// The tail the plug-in reports to hosts, seconds: the longest its echoes
// take to die away (hosts of a format that cannot carry it take it from here).
inline constexpr double pluginTailSeconds = 8.0;

// The tempo assumed when the host gives none, beats per minute.
inline constexpr double fallbackBpm = 120.0;

// The tempo-sync note divisions' lengths in quarter notes, in the order of the
// "division" choices (1/32, 1/16T, 1/16, 1/16D, 1/8T, 1/8, 1/8D, 1/4T, 1/4,
// 1/4D, 1/2T, 1/2, 1/2D, 1/1): straight values are 4 / denominator, triplets
// two thirds of that, dotted values one and a half times.
inline constexpr float divisionQuarterNotes[] = {
    0.125f, 1.0f / 6.0f, 0.25f, 0.375f, 1.0f / 3.0f, 0.5f, 0.75f, 2.0f / 3.0f, 1.0f, 1.5f, 4.0f / 3.0f, 2.0f, 3.0f, 4.0f,
};

inline constexpr int numDivisions = static_cast<int> (sizeof (divisionQuarterNotes) / sizeof (divisionQuarterNotes[0]));

// Raw parameter values for one block, in the parameters' own units. The
// member initialisers are the parameters' defaults.
struct EngineParameters
{
    float timeMs = 375.0f;     // ms
    bool sync = false;
    int division = 6;          // index into divisionQuarterNotes: 1/8D
    float feedback = 0.4f;     // loop gain, 0..1.1
    float mix = 0.3f;          // 0 dry .. 1 wet
    float warmth = 0.3f;       // saturator amount in the loop, 0..1
    int character = 0;         // model: 0 Tube, 1 Tape, 2 Iron, 3 BBD
    float toneHz = 6500.0f;    // Hz
    float lowCutHz = 100.0f;   // Hz
    float wobble = 0.15f;      // 0..1
    bool pingPong = false;
    float outputDb = 0.0f;     // dB
    float drive = 0.0f;        // Dry Drive amount, 0..1
    double bpm = fallbackBpm;  // the host's tempo, when it gives one
};

// The defaults as one value, for the parameter table.
inline constexpr EngineParameters engineDefaults {};
