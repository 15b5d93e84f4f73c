#include "WideKernels.h"

#include "FastMath.h"
#include "FloatLanes.h"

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
#if VOVU_HAS_FLOAT_LANES
void shapeTubeBandsInFour (const TubeShapeLanes& shape, const float* bands, float* pairs, size_t count) noexcept
{
    const auto gain = FloatLanes::load (shape.gain), bias = FloatLanes::load (shape.bias);
    const auto tanhOfBias = FloatLanes::load (shape.tanhOfBias), scale = FloatLanes::load (shape.scale);
    for (size_t s = 0; s < count; ++s)
    {
        const FloatLanes out = (fastTanhOf (FloatLanes::load (bands + 4 * s) * gain + bias) - tanhOfBias) * scale;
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
            out[lane] = (fastTanhOf (bands[4 * s + lane] * shape.gain[lane] + shape.bias[lane]) - shape.tanhOfBias[lane])
                        * shape.scale[lane];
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

constexpr Set fourLanes { shapeTubeBandsInFour, sinesOfPhasesInFour, "SSE2, four lanes" };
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
    return present ? &eightLanes::lanes : nullptr;
#else
    return nullptr;
#endif
}

const Set& widest() noexcept
{
    static const Set* const chosen = avx2() != nullptr ? avx2() : &fourLanes;
    return *chosen;
}
} // namespace vovu::kernels
