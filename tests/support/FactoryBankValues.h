#pragma once

// What each factory preset sets, written out as raw values in the parameters'
// own units and host order (time ms, sync, division index, feedback, mix,
// warmth, character index, tone Hz, low cut Hz, wobble, ping-pong, output dB,
// Dry Drive, the old Dry Drive switch); a value a preset leaves out is the
// parameter's default. The bank's tests compare against these, never against
// the bank's texts read by the plug-in's own parsing.

#include <array>
#include <cmath>

namespace bankvalues
{
inline constexpr const char* ids[] = { "time", "sync", "division", "feedback", "mix", "warmth", "character",
                                       "tone", "lowcut", "wobble", "pingpong", "output", "drive", "warmdry" };

struct PresetRow
{
    const char* name;
    std::array<float, 14> values;
};

inline constexpr PresetRow rows[] = {
    { "Tube Slapback",        { 105.0f,  0, 6, 0.08f, 0.38f, 0.40f, 0, 5000.0f,  160.0f, 0.03f, 0, -1.0f, 0.0f, 1 } },
    { "Rockabilly Tape Slap", { 140.0f,  0, 6, 0.22f, 0.42f, 0.55f, 1, 7500.0f,  220.0f, 0.18f, 0,  0.0f, 0.0f, 1 } },
    { "Dotted Eighth Lead",   { 375.0f,  1, 6, 0.42f, 0.30f, 0.25f, 2, 6000.0f,  250.0f, 0.06f, 0,  0.0f, 0.0f, 1 } },
    { "Quarter Note Tube",    { 375.0f,  1, 8, 0.38f, 0.28f, 0.45f, 0, 4500.0f,  120.0f, 0.08f, 0,  0.0f, 0.0f, 1 } },
    { "Triplet Bounce",       { 375.0f,  1, 4, 0.48f, 0.30f, 0.30f, 2, 5500.0f,  200.0f, 0.05f, 1,  0.0f, 0.0f, 1 } },
    { "Wide Ping-Pong",       { 320.0f,  0, 6, 0.55f, 0.34f, 0.20f, 0, 9000.0f,  140.0f, 0.04f, 1,  0.0f, 0.0f, 1 } },
    { "Warped Tape Wow",      { 460.0f,  0, 6, 0.48f, 0.36f, 0.60f, 1, 3500.0f,  150.0f, 0.75f, 0,  0.0f, 0.0f, 1 } },
    { "BBD Chorus Echo",      { 24.0f,   0, 6, 0.18f, 0.45f, 0.35f, 3, 5000.0f,  90.0f,  0.85f, 0,  0.0f, 0.0f, 1 } },
    { "Dub Siren Spiral",     { 375.0f,  1, 9, 1.06f, 0.30f, 0.65f, 1, 1800.0f,  320.0f, 0.25f, 0, -3.0f, 0.0f, 1 } },
    { "Dark Dub Chamber",     { 540.0f,  0, 6, 1.10f, 0.26f, 0.75f, 3, 1200.0f,  260.0f, 0.30f, 1, -4.0f, 0.0f, 1 } },
    { "Long Ambient Tape",    { 1250.0f, 0, 6, 0.72f, 0.40f, 0.50f, 1, 3000.0f,  180.0f, 0.35f, 0,  0.0f, 0.0f, 1 } },
    { "Cathedral Repeats",    { 880.0f,  0, 6, 0.80f, 0.38f, 0.25f, 2, 6500.0f,  300.0f, 0.12f, 1, -1.0f, 0.0f, 1 } },
    { "Lo-fi Cassette",       { 290.0f,  0, 6, 0.40f, 0.42f, 0.80f, 1, 1900.0f,  420.0f, 0.60f, 0,  0.0f, 0.0f, 1 } },
    { "Crushed BBD",          { 210.0f,  0, 6, 0.52f, 0.40f, 0.95f, 3, 1400.0f,  200.0f, 0.20f, 0,  0.0f, 0.0f, 1 } },
    { "Iron Telephone",       { 180.0f,  0, 6, 0.35f, 0.45f, 0.70f, 2, 2600.0f,  850.0f, 0.10f, 0,  0.0f, 0.0f, 1 } },
    { "Subtle Doubler",       { 19.0f,   0, 6, 0.00f, 0.32f, 0.15f, 0, 10000.0f, 120.0f, 0.30f, 0,  0.0f, 0.0f, 1 } },
    { "Preamp Drive",         { 300.0f,  0, 6, 0.25f, 0.12f, 0.40f, 0, 5000.0f,  150.0f, 0.05f, 0, -4.0f, 0.6f, 1 } },
    { "Clean Studio Echo",    { 250.0f,  0, 6, 0.35f, 0.25f, 0.00f, 0, 18000.0f, 20.0f,  0.00f, 0,  0.0f, 0.0f, 1 } },
};

inline constexpr int numRows = static_cast<int> (std::size (rows));

// A value saved as decimal text and read back through a skewed range lands
// within a few float steps of where it was.
inline bool sameValue (float actual, float expected)
{
    return std::abs (actual - expected) <= 4.0e-6f * std::max (1.0f, std::abs (expected));
}
} // namespace bankvalues
