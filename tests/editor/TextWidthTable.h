#pragma once

// Widths of sample texts in the plug-in's fonts, measured once in the Linux
// build. The same table is checked in the Linux and the Windows builds, so a
// platform whose text comes out at another size is noticed.

namespace textwidths
{
struct Sample
{
    const char* text;
    float height;
    int typefaceIndex;
    float tracking;
    float width; // pixels, trailing letter space included
};

inline constexpr float tolerancePx = 0.05f;

inline constexpr Sample samples[] = {
    { "OSPRANE",           34.0f,  0, 0.42f, 225.3248f },
    { "WARM ANALOG DELAY", 9.0f,   3, 0.2f, 113.8464f },
    { "375 ms",            17.0f,  1, 0.06f,  50.7144f },
    { "CORVAIN",           9.5f,   2, 0.28f,  55.4192f },
    { "FEEDBACK",          11.97f, 3, 0.056f,  57.2358f },
    { "6.5 kHz",           10.64f, 2, 0.0f,  29.3324f },
    { "v0.5.2",            8.0f,   2, 0.08f,  21.4528f },
    { "Hamburgefonstiv",   100.0f, 2, 0.0f, 672.4800f },
};
} // namespace textwidths
