// Each fast path of the engine against its reference path: the vector tanh
// against the scalar one, the Tube loop in passes against the per-sample loop,
// and the wobble's two-pass runs against a plain per-sample oscillator.

#include <gtest/gtest.h>

#include "plugin/engine/CharacterModels.h"
#include "plugin/engine/DryPath.h"
#include "plugin/engine/FastMath.h"
#include "plugin/engine/FeedbackLoop.h"
#include "plugin/engine/WobbleLfo.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
bool sameBits (float a, float b)
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y || (std::isnan (a) && std::isnan (b));
}

// Every value of `fast` has the bits of the same value of `reference`.
void expectSameSamples (const std::vector<float>& reference, const std::vector<float>& fast, const char* name)
{
    ASSERT_EQ (reference.size(), fast.size()) << name;
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_TRUE (sameBits (fast[i], reference[i])) << name << ", value " << i << ": " << fast[i] << " vs " << reference[i];
}

// Inputs that reach every branch of the tanh: zero, both clamp points and
// beyond, tiny and huge values, infinities and NaN, and a sweep.
std::vector<float> tanhInputs()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> x { 0.0f, -0.0f, 9.0f, -9.0f, 8.999999f, 9.000001f, 1.0e-30f, -1.0e-30f, 1.0e30f, -1.0e30f,
                           inf, -inf, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min() };
    for (std::uint32_t bits = 0x33000000u; bits < 0x42000000u; bits += 4099u)
    {
        float v;
        std::memcpy (&v, &bits, sizeof v);
        x.push_back (v);
        x.push_back (-v);
    }
    while (x.size() % 4 != 0)
        x.push_back (0.5f);
    return x;
}

#if VOVU_HAS_FLOAT_LANES
TEST (FastPaths, TanhOnFourLanesEqualsTheScalarTanh)
{
    const auto x = tanhInputs();
    for (size_t i = 0; i < x.size(); i += 4)
    {
        float lanes[4];
        fastTanhOf (FloatLanes::load (x.data() + i)).store (lanes);
        for (size_t k = 0; k < 4; ++k)
            ASSERT_TRUE (sameBits (lanes[k], fastTanh (x[i + k]))) << "tanh(" << x[i + k] << ")";
    }
}

TEST (FastPaths, TubeShapeOnFourLanesEqualsTheScalarShape)
{
    const auto x = tanhInputs();
    for (const float amount : { 0.0f, 0.05f, 0.3f, 0.75f, 1.0f })
    {
        CharacterSaturator s;
        s.prepare ({ 96000.0, 1, 1 });
        s.configure (CharacterSaturator::tube, amount);
        for (size_t i = 0; i + 8 <= x.size(); i += 4)
        {
            float lanes[4];
            character::Tube::shape (s, FloatLanes::load (x.data() + i), FloatLanes::load (x.data() + i + 4)).store (lanes);
            for (size_t k = 0; k < 4; ++k)
                ASSERT_TRUE (sameBits (lanes[k], character::Tube::shape (s, x[i + k], x[i + 4 + k])))
                    << "amount " << amount << " at " << x[i + k] << ", " << x[i + 4 + k];
        }
    }
}
#endif

// The loop's output for a table of settings, on its fast or its reference paths.
struct LoopCase
{
    const char* name;
    int channels;
    LoopSettings first, second; // the second takes over half-way
    double hostRate;
    int blockSize;
};

std::vector<float> runLoop (const LoopCase& c, Paths paths)
{
    FeedbackLoop loop { paths };
    loop.prepare ({ c.hostRate, static_cast<juce::uint32> (c.blockSize), static_cast<juce::uint32> (c.channels) }, c.first);

    constexpr int blocks = 60;
    juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
    std::vector<float> out;
    juce::Random noise (99);
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.blockSize; ++i)
                buffer.setSample (ch, i, b < 20 ? (noise.nextFloat() - 0.5f) * (ch == 0 ? 1.6f : 0.9f) : 0.0f);

        loop.setSettings (b < blocks / 2 ? c.first : c.second);
        loop.process (juce::dsp::AudioBlock<float> (buffer));
        out.push_back (loop.blockPeak());
        for (int ch = 0; ch < c.channels; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + c.blockSize);
    }
    return out;
}

LoopSettings settings (int model, float warmth, float delaySamples, float feedback, float wobble, bool pingPong)
{
    LoopSettings s;
    s.model = model;
    s.warmth = warmth;
    s.delaySamples = delaySamples;
    s.feedback = feedback;
    s.wobble = wobble;
    s.pingPong = pingPong;
    s.toneHz = 9000.0f;
    s.lowCutHz = 80.0f;
    return s;
}

TEST (FastPaths, TheLoopGivesTheSameSamplesWithAndWithoutItsFastPaths)
{
    using CS = CharacterSaturator;
    const LoopCase cases[] = {
        // The Tube loop in passes: long reads, no ping-pong, no model change.
        { "tube stereo", 2, settings (CS::tube, 1.0f, 9000.0f, 1.05f, 0.0f, false), settings (CS::tube, 0.4f, 4000.0f, 0.9f, 0.0f, false), 48000.0, 512 },
        { "tube mono, wobble", 1, settings (CS::tube, 0.7f, 7000.0f, 0.95f, 1.0f, false), settings (CS::tube, 0.7f, 7000.0f, 0.95f, 1.0f, false), 44100.0, 256 },
        { "tube, warmth off", 2, settings (CS::tube, 0.0f, 5000.0f, 0.8f, 0.3f, false), settings (CS::tube, 0.02f, 5000.0f, 0.8f, 0.3f, false), 96000.0, 333 },
        // Reads that reach the samples being written: the per-sample loop.
        { "tube, shortest delay", 2, settings (CS::tube, 1.0f, 2.0f, 1.1f, 0.0f, false), settings (CS::tube, 1.0f, 20.0f, 1.1f, 0.0f, false), 48000.0, 64 },
        // Ping-pong and model changes leave the passes.
        { "tube ping-pong", 2, settings (CS::tube, 0.8f, 6000.0f, 0.9f, 0.5f, true), settings (CS::tube, 0.8f, 6000.0f, 0.9f, 0.5f, false), 48000.0, 512 },
        { "tube to tape", 2, settings (CS::tube, 0.8f, 6000.0f, 0.9f, 0.0f, false), settings (CS::tape, 0.8f, 6000.0f, 0.9f, 0.0f, false), 48000.0, 128 },
        { "tape to tube", 2, settings (CS::tape, 0.6f, 6000.0f, 0.9f, 0.2f, false), settings (CS::tube, 0.6f, 6000.0f, 0.9f, 0.2f, false), 48000.0, 128 },
        // The other models have one loop each, and must not be taken for Tube.
        { "tape", 2, settings (CS::tape, 0.9f, 6000.0f, 1.0f, 0.6f, false), settings (CS::tape, 0.9f, 6000.0f, 1.0f, 0.6f, false), 48000.0, 512 },
        { "iron", 2, settings (CS::iron, 0.9f, 6000.0f, 1.0f, 0.6f, false), settings (CS::iron, 0.9f, 6000.0f, 1.0f, 0.6f, false), 48000.0, 512 },
        { "bbd mono", 1, settings (CS::bbd, 0.9f, 6000.0f, 1.0f, 0.6f, false), settings (CS::bbd, 0.9f, 6000.0f, 1.0f, 0.6f, false), 48000.0, 512 },
    };

    for (const auto& c : cases)
        expectSameSamples (runLoop (c, Paths::reference), runLoop (c, Paths::fast), c.name);
}

// The driven dry path for a table of models and drives, on its fast or its reference paths.
struct DryCase
{
    const char* name;
    int channels;
    int firstModel, secondModel; // the second takes over half-way
    float startDrive, drive;     // the drive at preparation, and the one asked for
};

std::vector<float> runDryPath (const DryCase& c, Paths paths)
{
    constexpr int blockSize = 200, blocks = 40;
    DryPath dry { paths };
    dry.prepare ({ 48000.0, blockSize, static_cast<juce::uint32> (c.channels) }, c.firstModel, c.startDrive);

    juce::AudioBuffer<float> input (c.channels, blockSize);
    juce::Random noise (7);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, (noise.nextFloat() - 0.5f) * (ch == 0 ? 2.5f : 0.7f));

        dry.setDrive (b < blocks / 2 ? c.firstModel : c.secondModel, c.drive);
        dry.process (juce::dsp::AudioBlock<float> (input));
        for (int ch = 0; ch < c.channels; ++ch)
            out.insert (out.end(), input.getReadPointer (ch), input.getReadPointer (ch) + blockSize);
    }
    return out;
}

TEST (FastPaths, TheDrivenDryPathGivesTheSameSamplesWithAndWithoutItsFastPaths)
{
    using CS = CharacterSaturator;
    const DryCase cases[] = {
        { "tube, full drive", 2, CS::tube, CS::tube, 1.0f, 1.0f },
        { "tube, drive rising from off", 2, CS::tube, CS::tube, 0.0f, 0.6f },
        { "tube, drive falling to off", 1, CS::tube, CS::tube, 0.7f, 0.0f },
        { "tube, a little drive", 1, CS::tube, CS::tube, 0.03f, 0.03f },
        { "tube to iron", 2, CS::tube, CS::iron, 0.9f, 0.9f },
        { "bbd to tube", 2, CS::bbd, CS::tube, 0.9f, 0.9f },
        { "tape", 2, CS::tape, CS::tape, 0.8f, 0.8f },
    };

    for (const auto& c : cases)
        expectSameSamples (runDryPath (c, Paths::reference), runDryPath (c, Paths::fast), c.name);
}

// The wobble as a plain oscillator: phases stepped one sample at a time,
// std::sin, and the wandering value from the same random sequence.
struct ReferenceWobble
{
    float rate, slowPhase, fastPhase, slowStep, fastStep;
    juce::Random random;
    float target = 0.0f, smoothed = 0.0f, follow; // a one-pole in single precision, as the engine runs it
    int countdown = 0;

    ReferenceWobble (float oversampledRate, int channel)
        : rate (oversampledRate),
          slowPhase (WobbleLfo::channelPhaseStepRadians * static_cast<float> (channel)),
          fastPhase (WobbleLfo::channelPhaseStepRadians * WobbleLfo::fastPhaseRatio * static_cast<float> (channel)),
          slowStep (WobbleLfo::twoPi * WobbleLfo::slowHz / oversampledRate),
          fastStep (WobbleLfo::twoPi * WobbleLfo::fastHz / oversampledRate),
          random (WobbleLfo::firstSeed + WobbleLfo::seedStep * channel),
          follow (std::exp (-(WobbleLfo::twoPi * WobbleLfo::randomFollowHz) / oversampledRate))
    {
    }

    double next (float slowDepth, float fastDepth)
    {
        slowPhase = std::fmod (slowPhase + slowStep, WobbleLfo::twoPi);
        fastPhase = std::fmod (fastPhase + fastStep, WobbleLfo::twoPi);
        if (--countdown <= 0)
        {
            target = 2.0f * random.nextFloat() - 1.0f;
            countdown = static_cast<int> (rate * WobbleLfo::randomGoalSeconds);
        }
        smoothed = (smoothed - target) * follow + target;
        return slowDepth * (1.0 + 0.65 * std::sin (slowPhase) + 0.7 * smoothed) + fastDepth * std::sin (fastPhase);
    }
};

TEST (FastPaths, WobbleRunsFollowThePlainOscillator)
{
    constexpr float rate = 96000.0f;
    for (const int run : { 1, 7, WobbleLfo::maximumRunSamples })
        for (const int channel : { 0, 1 })
        {
            WobbleLfo lfo;
            lfo.prepare ({ rate, 1, 1 }, channel);
            ReferenceWobble reference (rate, channel);

            float distance[WobbleLfo::maximumRunSamples], slow[WobbleLfo::maximumRunSamples], fast[WobbleLfo::maximumRunSamples],
                out[WobbleLfo::maximumRunSamples];
            double worst = 0.0;
            for (int start = 0; start < static_cast<int> (rate) * 3; start += run)
            {
                for (int i = 0; i < run; ++i)
                {
                    const float t = static_cast<float> (start + i) / (3.0f * rate); // depths ramp up
                    distance[i] = 1000.0f + static_cast<float> (i);
                    slow[i] = 336.0f * t;
                    fast[i] = 11.52f * (1.0f - t);
                }
                lfo.modulate (distance, slow, fast, out, run);
                for (int i = 0; i < run; ++i)
                    worst = std::max (worst, std::abs (out[i] - distance[i] - reference.next (slow[i], fast[i])));
            }
            // The sines differ by 5e-7, the depths reach 336 samples.
            EXPECT_LT (worst, 1.0e-3) << "runs of " << run << ", channel " << channel;
        }
}
} // namespace
