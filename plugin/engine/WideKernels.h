#pragma once

#include <cstddef>

#include "LineView.h"

// Stateless passes of the engine's fast paths that can run on wider lanes:
// the Tube's two biased tanh of both channels' bands, and the wobble's sines.
// The baseline forms use the four SSE2 lanes every x86-64 processor has; on a
// processor with AVX2 the same arithmetic runs eight lanes wide (without fused
// multiply-adds), so both give the same bits. A stage takes its set once, in
// prepare, and calls through it on the audio thread.
namespace vovu::kernels
{
// The Tube shaping coefficients of two channels' saturators, lane by lane:
// the low band of channel 0, of channel 1, the high band of channel 0, of 1.
struct TubeShapeLanes
{
    alignas (16) float gain[4];
    alignas (16) float bias[4];
    alignas (16) float tanhOfBias[4];
    alignas (16) float scale[4];
};

struct Set
{
    // For each sample s < count: the four bands bands[4s .. 4s+3] through
    // their biased tanh, low and high summed per channel into pairs[2s]
    // (channel 0) and pairs[2s + 1] (channel 1).
    void (*shapeTubeBands) (const TubeShapeLanes& shape, const float* bands, float* pairs, size_t count) noexcept;

    // values[j] = sinOfPhase (values[j]) for j < count, phases in [0, 2 pi].
    void (*sinesOfPhases) (float* values, size_t count) noexcept;

    // The FIR half-band filters' sums: for i < n, out[i * outStride] = the sum
    // over j < numTaps, in the order of j, of (w[j] + w[length - 1 - j]) * taps[j]
    // with w = history + i, as the framework's FIR sums its symmetric taps.
    void (*symmetricSums) (const float* history, int length, const float* taps, int numTaps, float* out, int outStride,
                           int n) noexcept;

    // out[j] = the line's read at distances[j] as if j samples had been
    // written after it (VovuLine::read (distances[j], j)), for j < count.
    void (*readLine) (const LineView& line, const float* distances, float* out, size_t count) noexcept;

    const char* name;
};

namespace detail
{
namespace
{
// One output of the symmetric sums, summed in the order of j. Each file that
// uses it has its own copy (unnamed namespace), so the copy built for AVX2
// is never the one the rest of the program runs.
inline float symmetricSumAt (const float* w, int length, const float* taps, int numTaps) noexcept
{
    float s = 0.0f;
    for (int j = 0; j < numTaps; ++j)
        s += (w[j] + w[length - 1 - j]) * taps[j];
    return s;
}
} // namespace
} // namespace detail

// The four-lane set, on every processor.
const Set& baseline() noexcept;

// The eight-lane set, or nullptr where this build or this processor has no AVX2.
const Set* avx2() noexcept;

// The widest set this processor runs. The first call decides; stages call it
// in prepare, never on the audio thread.
const Set& widest() noexcept;
} // namespace vovu::kernels
