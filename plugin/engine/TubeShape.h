#pragma once

#include "FastMath.h"

// One band of the Tube model: a biased tanh with its bias removed and its
// slope at zero scaled back to one. For a float or for lanes of any width
// (the coefficients a float or lanes alike). On its own, without the
// saturator's header, so that the wide kernels can take it.
template <typename Value, typename Coefficient>
inline Value tubeBiasedTanh (Value x, Coefficient gain, Coefficient bias, Coefficient tanhOfBias, Coefficient scale) noexcept
{
    return (fastTanhOf (x * gain + bias) - tanhOfBias) * scale;
}
