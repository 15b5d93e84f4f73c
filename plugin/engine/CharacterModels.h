#pragma once

#include "CharacterSaturator.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>

// The four character models, one small type each, sharing the state and
// coefficients kept in CharacterSaturator. `process` returns the model output
// m(x) before blending. The loops that run a model for many samples take the
// type as a template argument, so each model gets a loop of its own.
namespace character
{
// One-pole lowpass step: state = (state - x) * c + x.
inline float onePole (float& state, float x, float c) noexcept
{
    state = (state - x) * c + x;
    return state;
}

// The 8 Hz DC blocker that Tube and BBD share.
inline float blockDc (CharacterSaturator& s, float x) noexcept
{
    const float y = s.dcCoeff * s.dcPrevOut + (x - s.dcPrevIn);
    s.dcPrevIn = x;
    s.dcPrevOut = y;
    return y;
}

// A two-band biased tanh (bands split twice at 220 Hz), DC blocker, lowpass.
// The three steps are separate so that a loop can run the two tanh of many
// samples together (`shape` takes a float or FloatLanes); `process` is the
// model for one sample.
struct Tube
{
    struct Bands
    {
        float low, high;
    };

    // The band split, advancing its two one-pole states.
    static Bands split (CharacterSaturator& s, float x) noexcept
    {
        const float lp1 = onePole (s.tubeLow1State, x, s.tubeLow1Coeff);
        const float h = x - lp1;
        const float lp2 = onePole (s.tubeLow2State, h, s.tubeLow2Coeff);
        const float high = h - lp2;
        return { x - high, high };
    }

    // The two biased tanh, each with its bias removed and its slope at zero
    // scaled back to one, summed. Stateless.
    template <typename Value>
    static Value shape (const CharacterSaturator& s, Value low, Value high) noexcept
    {
        const Value lowOut = (fastTanhOf (low * s.tubeLowGain + s.tubeBiasLow) - s.tubeTanhLow) * s.tubeLowScale;
        const Value highOut = (fastTanhOf (high * s.inputGain + s.tubeBiasHigh) - s.tubeTanhHigh) * s.tubeHighScale;
        return lowOut + highOut;
    }

    // DC blocker and output lowpass, advancing their states.
    static float finish (CharacterSaturator& s, float shaped) noexcept
    {
        const float y = blockDc (s, shaped);
        return onePole (s.tubePostState, y, s.tubePostCoeff);
    }

    static float process (CharacterSaturator& s, float x) noexcept
    {
        const auto bands = split (s, x);
        return finish (s, shape (s, bands.low, bands.high));
    }
};

// Head bump (peaking biquad at 95 Hz), tanh, output lowpass. The bump's
// poles sit so close to the unit circle at the oversampled rate that its
// float arithmetic magnifies any change of rounding upstream; the library
// tanh keeps this model's output exactly what it was.
struct Tape
{
    static float process (CharacterSaturator& s, float x) noexcept
    {
        const float y = s.bumpB0 * x + s.bumpS1;
        s.bumpS1 = s.bumpB1 * x - s.bumpA1 * y + s.bumpS2;
        s.bumpS2 = s.bumpB2 * x - s.bumpA2 * y;
        const float t = std::tanh (y * s.inputGain) * s.inverseGain;
        return onePole (s.tapeLowState, t, s.tapeLowCoeff);
    }
};

// A cubic soft clipper on the lows (below 220 Hz) plus tanh on the highs.
struct Iron
{
    static float process (CharacterSaturator& s, float x) noexcept
    {
        constexpr float cubicShare = 4.0f / 27.0f; // c - (4/27) c^3 is flat at c = 1.5
        const float lo = onePole (s.ironLowState, x, s.ironLowCoeff);
        const float c = std::clamp (s.ironLowGain * lo, -1.5f, 1.5f);
        return (c - cubicShare * c * c * c) * s.ironLowScale + fastTanh (s.ironHighGain * (x - lo)) * s.ironHighScale;
    }
};

// Band-limited, slightly biased tanh with DC blocking and an output lowpass.
struct Bbd
{
    static constexpr float bias = 0.08f;

    static float process (CharacterSaturator& s, float x) noexcept
    {
        const float p = onePole (s.bbdPreState, x, s.bbdPreCoeff);
        const float t = (fastTanh (bias + s.inputGain * p) - fastTanh (bias)) * s.bbdScale;
        const float y = blockDc (s, t);
        return onePole (s.bbdPostState, y, s.bbdPostCoeff);
    }
};

// Calls f with the model's type for a model index (0 Tube .. 3 BBD).
template <typename F>
decltype (auto) withModel (int model, F&& f)
{
    switch (model)
    {
        case CharacterSaturator::tube: return f (Tube {});
        case CharacterSaturator::tape: return f (Tape {});
        case CharacterSaturator::iron: return f (Iron {});
        default:                       return f (Bbd {});
    }
}

// The saturator's output: its input x with the share `blend` of the model's output m.
inline float blendIn (const CharacterSaturator& s, float x, float m) noexcept
{
    return x + (m - x) * s.blend;
}

template <typename Model>
inline float processBlended (CharacterSaturator& s, float x) noexcept
{
    return blendIn (s, x, Model::process (s, x));
}
} // namespace character
