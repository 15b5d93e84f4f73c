#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

#include "FastMath.h"
#include "WideKernels.h"

// Modulation depths in oversampled samples for a "wobble" setting (0..1) and
// the BBD model's extra depth (0..0.25): a square law for the slow part (up to
// 3.5 ms) so small settings stay subtle, a linear law for flutter (0.12 ms).
struct WobbleDepths
{
    static constexpr float slowSeconds = 0.0035f;
    static constexpr float fastSeconds = 0.00012f;

    float slow = 0.0f;
    float fast = 0.0f;

    static WobbleDepths forSetting (float wobble, float bbdBoost, float oversampledRate) noexcept
    {
        const float depth = std::min (1.0f, (1.0f + bbdBoost) * wobble);
        return { depth * depth * slowSeconds * oversampledRate, depth * fastSeconds * oversampledRate };
    }
};

// Tape-like drift of one channel's delay distance: a slow 0.55 Hz sine (wow),
// a small 6.3 Hz sine (flutter) and a wandering random value that picks a new
// goal every quarter second and follows it through a 0.35 Hz one-pole.
struct WobbleLfo
{
    static constexpr float twoPi = juce::MathConstants<float>::twoPi;
    static constexpr float slowHz = 0.55f;
    static constexpr float fastHz = 6.3f;
    static constexpr float randomFollowHz = 0.35f;
    static constexpr float randomGoalSeconds = 0.25f;
    static constexpr float channelPhaseStepRadians = 1.3f; // between left and right (slow)
    static constexpr float fastPhaseRatio = 1.7f;    // the fast phase steps 1.7 times further
    static constexpr int firstSeed = 1234, seedStep = 77;

    float sampleRate = 96000.0f;
    float slowPhase = 0.0f;   // radians
    float fastPhase = 0.0f;   // radians
    float randomTarget = 0.0f;
    int randomCountdown = 0;  // oversampled samples until the next goal
    juce::Random random;
    float randomSmoothed = 0.0f; // carried across preparations
    float randomCoeff = 0.0f;
    float slowIncrement = 0.0f, fastIncrement = 0.0f; // radians per oversampled sample

    // For spec.sampleRate, the oversampled rate (Hz). Channel 0 is left, 1
    // right: the two start at different phases and seeds. The wandering value
    // carries over from before.
    void prepare (const juce::dsp::ProcessSpec& spec, int channel) noexcept
    {
        const auto k = static_cast<float> (channel);
        const auto oversampledRate = static_cast<float> (spec.sampleRate);
        sampleRate = oversampledRate;
        slowPhase = channelPhaseStepRadians * k;
        fastPhase = channelPhaseStepRadians * fastPhaseRatio * k;
        random.setSeed (firstSeed + seedStep * channel);
        randomCoeff = std::exp (-(twoPi * randomFollowHz) / oversampledRate);
        slowIncrement = (twoPi * slowHz) / oversampledRate;
        fastIncrement = (twoPi * fastHz) / oversampledRate;
        randomTarget = 0.0f;
        randomCountdown = 0;
    }

    // The longest run `modulate` takes at once, oversampled samples.
    static constexpr int maximumRunSamples = 32;

    static constexpr float slowSineShare = 0.65f; // of the slow depth
    static constexpr float wanderShare = 0.7f;    // of the slow depth

    // The offset to add to the delay distance, in oversampled samples, for
    // the given depths at the given phases (radians) and wander (-1..1).
    // For a float or for FloatLanes (four samples at once).
    template <typename Value>
    static Value offsetFor (Value slowDepth, Value fastDepth, Value slowPhaseNow, Value fastPhaseNow, Value wander) noexcept
    {
        return offsetOfSines (slowDepth, fastDepth, sinOfPhaseOf (slowPhaseNow), sinOfPhaseOf (fastPhaseNow), wander);
    }

    // The same offset from the sines of the two phases.
    template <typename Value>
    static Value offsetOfSines (Value slowDepth, Value fastDepth, Value slowSine, Value fastSine, Value wander) noexcept
    {
        return slowDepth * (1.0f + slowSineShare * slowSine + wanderShare * wander) + fastDepth * fastSine;
    }

    // Advances `count` (at most maximumRunSamples) oversampled samples and
    // writes distance[i] plus each sample's offset into out[i], all in
    // oversampled samples, for the depths slowDepth[i] and fastDepth[i]; with
    // both depths 0 the offset is exactly 0. The state advances in one pass and
    // the offsets follow in another, four at a time.
    void modulate (const float* distance, const float* slowDepth, const float* fastDepth, float* out, int count) noexcept
    {
        jassert (count <= maximumRunSamples);
        Run run;
        // The state runs in locals, which the stores to the arrays cannot touch.
        State state = current();
        for (int i = 0; i < count; ++i)
            advance (state, run, i);
        keep (state);
        run.offsets (distance, slowDepth, fastDepth, out, count);
    }

    // a.modulate (..., outA, count) and b.modulate (..., outB, count) for the
    // same distances and depths, with the steps of the two oscillators side by
    // side in one pass, so that their chains overlap.
    static void modulateBoth (const vovu::kernels::Set& kernels, WobbleLfo& a, WobbleLfo& b, const float* distance, const float* slowDepth,
                              const float* fastDepth, float* outA, float* outB, int count) noexcept
    {
        jassert (count <= maximumRunSamples);
#if VOVU_HAS_FLOAT_LANES
        // Phases in lanes (slow a, slow b, fast a, fast b), the wandering
        // values in lanes 0 and 1: one step per sample for all four
        // oscillators, then the sines of every phase of the run (the kernel
        // set's width at a time), then the offsets, each lane the operations
        // of advance and offsetFor for its oscillator.
        alignas (16) float sineLanes[4 * maximumRunSamples], wanderPairs[2 * maximumRunSamples];
        FloatLanes phases = FloatLanes::of (a.slowPhase, b.slowPhase, a.fastPhase, b.fastPhase);
        const FloatLanes increments = FloatLanes::of (a.slowIncrement, b.slowIncrement, a.fastIncrement, b.fastIncrement);
        FloatLanes smoothed = FloatLanes::of (a.randomSmoothed, b.randomSmoothed, 0.0f, 0.0f);
        FloatLanes targets = FloatLanes::of (a.randomTarget, b.randomTarget, 0.0f, 0.0f);
        const FloatLanes coefficients = FloatLanes::of (a.randomCoeff, b.randomCoeff, 0.0f, 0.0f);
        int countdownA = a.randomCountdown, countdownB = b.randomCountdown;
        float targetA = a.randomTarget, targetB = b.randomTarget;

        for (int i = 0; i < count; ++i)
        {
            phases = phases + increments;
            phases = selectLanes (greaterLanes (phases, twoPi), phases - twoPi, phases);

            const bool newGoalA = --countdownA <= 0;
            const bool newGoalB = --countdownB <= 0;
            if (newGoalA || newGoalB)
            {
                if (newGoalA)
                    a.pickGoal (targetA, countdownA);
                if (newGoalB)
                    b.pickGoal (targetB, countdownB);
                targets = FloatLanes::of (targetA, targetB, 0.0f, 0.0f);
            }
            smoothed = (smoothed - targets) * coefficients + targets;
            phases.store (sineLanes + 4 * i);
            smoothed.storePair (wanderPairs + 2 * i);
        }
        kernels.sinesOfPhases (sineLanes, static_cast<size_t> (4 * count));

        // Four samples at a time, each channel in its own register.
        int first = 0;
        for (; first + FloatLanes::size <= count; first += FloatLanes::size)
        {
            __m128 slowA = _mm_loadu_ps (sineLanes + 4 * first), slowB = _mm_loadu_ps (sineLanes + 4 * first + 4);
            __m128 fastA = _mm_loadu_ps (sineLanes + 4 * first + 8), fastB = _mm_loadu_ps (sineLanes + 4 * first + 12);
            _MM_TRANSPOSE4_PS (slowA, slowB, fastA, fastB); // now each oscillator's four samples
            const __m128 w01 = _mm_loadu_ps (wanderPairs + 2 * first), w23 = _mm_loadu_ps (wanderPairs + 2 * first + 4);
            const FloatLanes wanderA = _mm_shuffle_ps (w01, w23, _MM_SHUFFLE (2, 0, 2, 0));
            const FloatLanes wanderB = _mm_shuffle_ps (w01, w23, _MM_SHUFFLE (3, 1, 3, 1));
            const FloatLanes slowDepths = FloatLanes::load (slowDepth + first), fastDepths = FloatLanes::load (fastDepth + first);
            const auto still = equalLanes (slowDepths, 0.0f) && equalLanes (fastDepths, 0.0f);
            const FloatLanes distances = FloatLanes::load (distance + first);
            const auto out = [&] (FloatLanes slowSines, FloatLanes wander, FloatLanes fastSines, float* to)
            {
                const FloatLanes offsets = offsetOfSines (slowDepths, fastDepths, slowSines, fastSines, wander);
                (distances + selectLanes (still, 0.0f, offsets)).store (to + first);
            };
            out (slowA, wanderA, fastA, outA);
            out (slowB, wanderB, fastB, outB);
        }
        for (int i = first; i < count; ++i)
        {
            const FloatLanes sines = FloatLanes::load (sineLanes + 4 * i);
            const FloatLanes wander = FloatLanes::loadPair (wanderPairs + 2 * i);
            const FloatLanes offsets = offsetOfSines (FloatLanes (slowDepth[i]), FloatLanes (fastDepth[i]), sines, upperHalf (sines), wander);
            const bool still = slowDepth[i] == 0.0f && fastDepth[i] == 0.0f;
            float both[2];
            (FloatLanes (distance[i]) + (still ? FloatLanes (0.0f) : offsets)).storePair (both);
            outA[i] = both[0];
            outB[i] = both[1];
        }

        float v[FloatLanes::size];
        phases.store (v);
        a.slowPhase = v[0];
        b.slowPhase = v[1];
        a.fastPhase = v[2];
        b.fastPhase = v[3];
        smoothed.store (v);
        a.randomSmoothed = v[0];
        b.randomSmoothed = v[1];
        a.randomTarget = targetA;
        b.randomTarget = targetB;
        a.randomCountdown = countdownA;
        b.randomCountdown = countdownB;
#else
        Run runA, runB;
        State stateA = a.current(), stateB = b.current();
        for (int i = 0; i < count; ++i)
        {
            a.advance (stateA, runA, i);
            b.advance (stateB, runB, i);
        }
        a.keep (stateA);
        b.keep (stateB);
        runA.offsets (distance, slowDepth, fastDepth, outA, count);
        runB.offsets (distance, slowDepth, fastDepth, outB, count);
#endif
    }

private:
    struct State
    {
        float slowPhase, fastPhase, randomTarget, randomSmoothed;
        int randomCountdown;
    };

    // The phases and wander of each sample of a run.
    struct Run
    {
        float slow[maximumRunSamples], fast[maximumRunSamples], wander[maximumRunSamples];

        void offsets (const float* distance, const float* slowDepth, const float* fastDepth, float* out, int count) const noexcept
        {
            int i = 0;
#if VOVU_HAS_FLOAT_LANES
            for (; i + FloatLanes::size <= count; i += FloatLanes::size)
            {
                const auto slowDepths = FloatLanes::load (slowDepth + i);
                const auto fastDepths = FloatLanes::load (fastDepth + i);
                const auto offset = offsetFor (slowDepths, fastDepths, FloatLanes::load (slow + i), FloatLanes::load (fast + i),
                                               FloatLanes::load (wander + i));
                const auto still = equalLanes (slowDepths, 0.0f) && equalLanes (fastDepths, 0.0f);
                (FloatLanes::load (distance + i) + selectLanes (still, 0.0f, offset)).store (out + i);
            }
#endif
            for (; i < count; ++i)
            {
                const float offset = offsetFor (slowDepth[i], fastDepth[i], slow[i], fast[i], wander[i]);
                out[i] = distance[i] + (slowDepth[i] == 0.0f && fastDepth[i] == 0.0f ? 0.0f : offset);
            }
        }
    };

    State current() const noexcept { return { slowPhase, fastPhase, randomTarget, randomSmoothed, randomCountdown }; }

    void keep (const State& state) noexcept
    {
        slowPhase = state.slowPhase;
        fastPhase = state.fastPhase;
        randomTarget = state.randomTarget;
        randomSmoothed = state.randomSmoothed;
        randomCountdown = state.randomCountdown;
    }

    void advance (State& state) noexcept
    {
        state.slowPhase += slowIncrement;
        state.fastPhase += fastIncrement;
        if (state.slowPhase > twoPi)
            state.slowPhase -= twoPi;
        if (state.fastPhase > twoPi)
            state.fastPhase -= twoPi;

        if (--state.randomCountdown <= 0)
            pickGoal (state.randomTarget, state.randomCountdown);

        state.randomSmoothed = (state.randomSmoothed - state.randomTarget) * randomCoeff + state.randomTarget;
    }

    // The wandering value's next goal, and the samples until the one after.
    void pickGoal (float& target, int& countdown) noexcept
    {
        target = 2.0f * random.nextFloat() - 1.0f;
        countdown = static_cast<int> (sampleRate * randomGoalSeconds);
    }

    void advance (State& state, Run& run, int i) noexcept
    {
        advance (state);
        run.slow[i] = state.slowPhase;
        run.fast[i] = state.fastPhase;
        run.wander[i] = state.randomSmoothed;
    }
};
