#pragma once

#include "CharacterSaturator.h"
#include "FastMath.h"
#include "TubeShape.h"
#include "WideKernels.h"

#include <algorithm>
#include <cmath>

// The four character models, one small type each, sharing the state and
// coefficients kept in CharacterSaturator. `process` returns the model output
// m(x) before blending. The loops that run a model for many samples take the
// type as a template argument, so each model gets a loop of its own.
namespace character
{
// One-pole lowpass step: state = (state - x) * c + x. For a float or for
// FloatLanes (a channel per lane).
template <typename Value>
inline Value onePole (Value& state, Value x, Value c) noexcept
{
    state = (state - x) * c + x;
    return state;
}

// The 8 Hz DC blocker that Tube and BBD share. `S` is the saturator, or
// TubeLanes for channels side by side.
template <typename S, typename Value>
inline Value blockDc (S& s, Value x) noexcept
{
    const Value y = s.dcCoeff * s.dcPrevOut + (x - s.dcPrevIn);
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
    template <typename Value>
    struct BandsOf
    {
        Value low, high;
    };
    using Bands = BandsOf<float>;

    // The band split, advancing its two one-pole states.
    template <typename S, typename Value>
    static BandsOf<Value> split (S& s, Value x) noexcept
    {
        const Value lp1 = onePole (s.tubeLow1State, x, s.tubeLow1Coeff);
        const Value h = x - lp1;
        const Value lp2 = onePole (s.tubeLow2State, h, s.tubeLow2Coeff);
        const Value high = h - lp2;
        return { x - high, high };
    }

    // One band's biased tanh with its bias removed and its slope at zero
    // scaled back to one.
    template <typename Value, typename Coefficient>
    static Value biasedTanh (Value x, Coefficient gain, Coefficient bias, Coefficient tanhOfBias, Coefficient scale) noexcept
    {
        return tubeBiasedTanh (x, gain, bias, tanhOfBias, scale);
    }

    // The two biased tanh, summed. Stateless.
    template <typename Value>
    static Value shape (const CharacterSaturator& s, Value low, Value high) noexcept
    {
        const Value lowOut = biasedTanh (low, s.tubeLowGain, s.tubeBiasLow, s.tubeTanhLow, s.tubeLowScale);
        const Value highOut = biasedTanh (high, s.inputGain, s.tubeBiasHigh, s.tubeTanhHigh, s.tubeHighScale);
        return lowOut + highOut;
    }

    // DC blocker and output lowpass, advancing their states.
    template <typename S, typename Value>
    static Value finish (S& s, Value shaped) noexcept
    {
        const Value y = blockDc (s, shaped);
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
template <typename S, typename Value>
inline Value blendIn (const S& s, Value x, Value m) noexcept
{
    return x + (m - x) * s.blend;
}

template <typename Model>
inline float processBlended (CharacterSaturator& s, float x) noexcept
{
    return blendIn (s, x, Model::process (s, x));
}
#if VOVU_HAS_FLOAT_LANES
// The Tube saturators of two channels side by side: channel 0 in lane 0,
// channel 1 in lane 1, with the states and coefficients of each channel's own
// saturator, through the same formulas as Tube, so each lane gives the bits of
// its channel's per-sample run. The shaping packs the low bands of both
// channels and their high bands into the four lanes of one tanh.
struct TubeLanes
{
    FloatLanes tubeLow1State, tubeLow1Coeff, tubeLow2State, tubeLow2Coeff;
    FloatLanes dcPrevIn, dcPrevOut, dcCoeff, tubePostState, tubePostCoeff, blend;
    FloatLanes shapeGain, shapeBias, shapeTanhOfBias, shapeScale; // low band of 0, 1, high band of 0, 1

    TubeLanes (const CharacterSaturator& a, const CharacterSaturator& b) noexcept
    {
        const auto pair = [] (float x, float y) { return FloatLanes::of (x, y, 0.0f, 0.0f); };
        tubeLow1State = pair (a.tubeLow1State, b.tubeLow1State);
        tubeLow1Coeff = pair (a.tubeLow1Coeff, b.tubeLow1Coeff);
        tubeLow2State = pair (a.tubeLow2State, b.tubeLow2State);
        tubeLow2Coeff = pair (a.tubeLow2Coeff, b.tubeLow2Coeff);
        dcPrevIn = pair (a.dcPrevIn, b.dcPrevIn);
        dcPrevOut = pair (a.dcPrevOut, b.dcPrevOut);
        dcCoeff = pair (a.dcCoeff, b.dcCoeff);
        tubePostState = pair (a.tubePostState, b.tubePostState);
        tubePostCoeff = pair (a.tubePostCoeff, b.tubePostCoeff);
        blend = pair (a.blend, b.blend);
        shapeGain = FloatLanes::of (a.tubeLowGain, b.tubeLowGain, a.inputGain, b.inputGain);
        shapeBias = FloatLanes::of (a.tubeBiasLow, b.tubeBiasLow, a.tubeBiasHigh, b.tubeBiasHigh);
        shapeTanhOfBias = FloatLanes::of (a.tubeTanhLow, b.tubeTanhLow, a.tubeTanhHigh, b.tubeTanhHigh);
        shapeScale = FloatLanes::of (a.tubeLowScale, b.tubeLowScale, a.tubeHighScale, b.tubeHighScale);
    }

    // The states back into the two saturators.
    void keepIn (CharacterSaturator& a, CharacterSaturator& b) const noexcept
    {
        const auto unpack = [] (FloatLanes lanes, float& x, float& y)
        {
            float v[FloatLanes::size];
            lanes.store (v);
            x = v[0];
            y = v[1];
        };
        unpack (tubeLow1State, a.tubeLow1State, b.tubeLow1State);
        unpack (tubeLow2State, a.tubeLow2State, b.tubeLow2State);
        unpack (dcPrevIn, a.dcPrevIn, b.dcPrevIn);
        unpack (dcPrevOut, a.dcPrevOut, b.dcPrevOut);
        unpack (tubePostState, a.tubePostState, b.tubePostState);
    }

    // The blended Tube output of one sample of each channel (lanes 0 and 1)
    // comes in three steps for loops that run each over a whole pass: the
    // band split (advancing its states) as four lanes (the low bands of both
    // channels, then their high bands), the shaping of those by the wide
    // kernels' shapeTubeBands with shapeLanes (lowOut + highOut per channel),
    // and finishBlended: the DC blocker, lowpass and blend. Only the first and
    // the last carry state from one sample to the next.
    FloatLanes splitBands (FloatLanes x) noexcept
    {
        const auto bands = Tube::split (*this, x);
        return lowHalves (bands.low, bands.high);
    }
    // The shaping coefficients for the wide kernels, in the lanes of splitBands.
    vovu::kernels::TubeShapeLanes shapeLanes() const noexcept
    {
        vovu::kernels::TubeShapeLanes lanes;
        shapeGain.store (lanes.gain);
        shapeBias.store (lanes.bias);
        shapeTanhOfBias.store (lanes.tanhOfBias);
        shapeScale.store (lanes.scale);
        return lanes;
    }
    FloatLanes finishBlended (FloatLanes x, FloatLanes shaped) noexcept
    {
        return blendIn (*this, x, Tube::finish (*this, shaped));
    }
};
#endif
} // namespace character
