/*
 * Holds the four-lane kernels and picks which kernel table a caller gets. Each kernel handles full
 * blocks in lanes where the build has them, then finishes the remainder one value at a time with
 * the same formula, so a count needs no rounding or padding. The tables are constant and the
 * kernels keep no state between calls; the only thing remembered is the processor check and the
 * choice made from it.
 */
#include "WideKernels.h"

#include "FastMath.h"
#include "TubeShape.h"
#include "FloatLanes.h"
#include "VovuLine.h"

namespace vovu::kernels
{
#if VOVU_WIDE_KERNELS_AVX2
namespace eightLanes
{
extern const Set lanes; // WideKernelsAvx2.cpp
}
#endif

namespace
{
// Reads history[0] to history[n + length - 2], so the caller must supply n + length - 1 samples.
// With length 7, tap 1 weighs w[1] + w[5].
void symmetricSumsInFour (const float* history, int length, const float* taps, int numTaps, float* out, int outStride, int n) noexcept
{
    int i = 0;
#if VOVU_HAS_FLOAT_LANES
    // Four outputs per lane set, eight at a time: each lane sums in the order of j.
    const auto storeLanes = [out, outStride] (FloatLanes sums, int first)
    {
        float v[FloatLanes::size];
        sums.store (v);
        for (int m = 0; m < FloatLanes::size; ++m)
            out[(first + m) * outStride] = v[m];
    };
    for (; i + 8 <= n; i += 8)
    {
        const float* w = history + i;
        FloatLanes s0 = 0.0f, s1 = 0.0f;
        for (int j = 0; j < numTaps; ++j)
        {
            const FloatLanes t = taps[j];
            const int far = length - 1 - j;
            // Add the two samples first, then multiply, then accumulate: regrouping would change
            // the rounding, and the block sizes would no longer agree bit for bit.
            s0 = s0 + (FloatLanes::load (w + j) + FloatLanes::load (w + far)) * t;
            s1 = s1 + (FloatLanes::load (w + j + 4) + FloatLanes::load (w + far + 4)) * t;
        }
        storeLanes (s0, i);
        storeLanes (s1, i + 4);
    }
#endif
    // With lanes this runs at most once, for a remaining four; without them it does the bulk of
    // the work. For n = 15 the three loops yield 8, 4 and 3 outputs.
    for (; i + 4 <= n; i += 4)
    {
        const float* w = history + i;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int j = 0; j < numTaps; ++j)
        {
            const float t = taps[j];
            const int far = length - 1 - j;
            s0 += (w[j] + w[far]) * t;
            s1 += (w[j + 1] + w[far + 1]) * t;
            s2 += (w[j + 2] + w[far + 2]) * t;
            s3 += (w[j + 3] + w[far + 3]) * t;
        }
        out[i * outStride] = s0;
        out[(i + 1) * outStride] = s1;
        out[(i + 2) * outStride] = s2;
        out[(i + 3) * outStride] = s3;
    }
    for (; i < n; ++i)
        out[i * outStride] = detail::symmetricSumAt (history + i, length, taps, numTaps);
}

#if VOVU_HAS_FLOAT_LANES
void shapeTubeBandsInFour (const TubeShapeLanes& shape, const float* bands, float* pairs, size_t count) noexcept
{
    const auto gain = FloatLanes::load (shape.gain), bias = FloatLanes::load (shape.bias);
    const auto tanhOfBias = FloatLanes::load (shape.tanhOfBias), scale = FloatLanes::load (shape.scale);
    for (size_t s = 0; s < count; ++s)
    {
        // Lanes 2 and 3 hold the high bands, so folding the upper half onto the lower gives low +
        // high for channel 0, then channel 1.
        const FloatLanes out = tubeBiasedTanh (FloatLanes::load (bands + 4 * s), gain, bias, tanhOfBias, scale);
        (out + upperHalf (out)).storePair (pairs + 2 * s);
    }
}

void sinesOfPhasesInFour (float* values, size_t count) noexcept
{
    size_t j = 0;
    for (; j + FloatLanes::size <= count; j += FloatLanes::size)
        sinOfPhaseOf (FloatLanes::load (values + j)).store (values + j);
    for (; j < count; ++j)
        values[j] = sinOfPhaseOf (values[j]);
}
#else
void shapeTubeBandsInFour (const TubeShapeLanes& shape, const float* bands, float* pairs, size_t count) noexcept
{
    for (size_t s = 0; s < count; ++s)
    {
        float out[4];
        for (size_t lane = 0; lane < 4; ++lane)
            out[lane] = tubeBiasedTanh (bands[4 * s + lane], shape.gain[lane], shape.bias[lane], shape.tanhOfBias[lane], shape.scale[lane]);
        pairs[2 * s] = out[0] + out[2];
        pairs[2 * s + 1] = out[1] + out[3];
    }
}

void sinesOfPhasesInFour (float* values, size_t count) noexcept
{
    for (size_t j = 0; j < count; ++j)
        values[j] = sinOfPhaseOf (values[j]);
}
#endif

// The line does not advance during the loop, so j tells each read how many samples to count as
// already written. For count 6, lanes read 0 to 3 and the scalar loop continues with 4 and 5.
void readLineInFour (const LineView& line, const float* distances, float* out, size_t count) noexcept
{
    size_t j = 0;
#if VOVU_HAS_FLOAT_LANES
    for (; j + FloatLanes::size <= count; j += FloatLanes::size)
        VovuLine::readFourFrom (line, distances + j, static_cast<int> (j)).store (out + j);
#endif
    for (; j < count; ++j)
        out[j] = VovuLine::readFrom (line, distances[j], static_cast<int> (j));
}

// Entries are positional and must follow the member order of Set.
constexpr Set fourLanes { shapeTubeBandsInFour, sinesOfPhasesInFour, symmetricSumsInFour, readLineInFour, "SSE2, four lanes" };
} // namespace

const Set& baseline() noexcept
{
    return fourLanes;
}

const Set* avx2() noexcept
{
#if VOVU_WIDE_KERNELS_AVX2
    // The processor's own answer, which includes the system keeping the wide registers.
    static const bool present = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    // Taking this address runs no AVX2 code, so the check can safely come first.
    return present ? &eightLanes::lanes : nullptr;
#else
    return nullptr;
#endif
}

const Set& widest() noexcept
{
    // Initialised once even if threads race here; later calls just return the stored pointer.
    static const Set* const chosen = avx2() != nullptr ? avx2() : &fourLanes;
    return *chosen;
}
} // namespace vovu::kernels
