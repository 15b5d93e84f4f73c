#pragma once

// What a read of an echo line needs, without the line itself: its samples
// (a power-of-two ring followed by copies of its first samples), the ring's
// mask, where the next sample will be written and the longest distance a
// read may reach (oversampled samples). Plain data, so that code built for
// wider lanes can read a line without the line's own header.
struct LineView
{
    const float* samples = nullptr;
    int mask = 0;
    int writeIndex = 0;
    float longestDistance = 0.0f;
};

// The Catmull-Rom curve through x0 (f = 0) and x1 (f = 1), for a float or lanes.
template <typename Value>
inline Value catmullRom (Value xm1, Value x0, Value x1, Value x2, Value f) noexcept
{
    return ((((x0 - x1) * 1.5f + (x2 - xm1) * 0.5f) * f + (xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2)) * f + (x1 - xm1) * 0.5f) * f
           + x0;
}
