// Each fast path of the engine against its reference path: the vector tanh,
// sine, limiter and line reads against the scalar ones, the Tube loop in
// passes and in lanes against the per-sample loop, the wobble's runs of four
// against its single samples and against a plain per-sample oscillator, and
// the dry oversampler's wide sums against its narrow ones.

#include <gtest/gtest.h>

#include "plugin/engine/CharacterModels.h"
#include "plugin/engine/DryPath.h"
#include "plugin/engine/FastMath.h"
#include "plugin/engine/FeedbackLoop.h"
#include "plugin/engine/HalfBandFir.h"
#include "plugin/engine/SoftClip.h"
#include "plugin/engine/VovuEngine.h"
#include "plugin/engine/VovuLine.h"
#include "plugin/engine/WideKernels.h"
#include "plugin/engine/WobbleLfo.h"

#include <algorithm>
#include <array>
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

// The kernel sets this processor runs: the four-lane one, and the eight-lane
// one where there is AVX2 (the one the stages then take).
std::vector<const vovu::kernels::Set*> kernelSets()
{
    std::vector<const vovu::kernels::Set*> sets { &vovu::kernels::baseline() };
    if (const auto* wide = vovu::kernels::avx2())
        sets.push_back (wide);
    return sets;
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
// Each kernel set's passes against the scalar formulas, for every run length
// up to past a segment (the wide kernels take two samples or eight phases at
// a time, and the rest on their own).
TEST (FastPaths, EveryKernelSetEqualsTheScalarFormulas)
{
    const auto x = tanhInputs();
    std::array<CharacterSaturator, 2> saturators;
    saturators[0].prepare ({ 96000.0, 1, 1 });
    saturators[1].prepare ({ 96000.0, 1, 1 });
    saturators[0].configure (CharacterSaturator::tube, 0.3f);
    saturators[1].configure (CharacterSaturator::tube, 1.0f);
    const auto shapeLanes = character::TubeLanes (saturators[0], saturators[1]).shapeLanes();

    for (const auto* kernels : kernelSets())
    {
        SCOPED_TRACE (kernels->name);
        for (size_t count = 0; count <= 35; ++count)
            for (size_t first = 0; first + 4 * count <= x.size(); first += 4 * count + 4)
            {
                std::vector<float> pairs (2 * count + 2, 12345.0f);
                kernels->shapeTubeBands (shapeLanes, x.data() + first, pairs.data(), count);
                for (size_t i = 0; i < count; ++i)
                    for (size_t c = 0; c < 2; ++c)
                    {
                        const float low = x[first + 4 * i + c], high = x[first + 4 * i + 2 + c];
                        ASSERT_TRUE (sameBits (pairs[2 * i + c], character::Tube::shape (saturators[c], low, high)))
                            << "count " << count << ", sample " << i << ", channel " << c << " at " << low << ", " << high;
                    }
                ASSERT_EQ (pairs[2 * count], 12345.0f) << "count " << count << ": written past the run";

                std::vector<float> phases (x.begin() + static_cast<long> (first), x.begin() + static_cast<long> (first + count));
                for (auto& p : phases)
                    p = std::fmod (std::abs (p), 6.2831855f);
                phases.push_back (12345.0f);
                auto sines = phases;
                kernels->sinesOfPhases (sines.data(), count);
                for (size_t j = 0; j < count; ++j)
                    ASSERT_TRUE (sameBits (sines[j], sinOfPhase (phases[j]))) << "sin(" << phases[j] << ")";
                ASSERT_EQ (sines[count], 12345.0f) << "count " << count << ": written past the run";
            }

        juce::Random random (5);

        // Line reads against single reads, at whole and fractional, NaN and
        // out-of-range distances, with the points lying across the ring's end.
        {
            VovuLine line;
            line.prepare ({ 44100.0, 1, 1 });
            for (size_t i = 0; i < line.samples.size(); ++i)
                line.samples[i] = random.nextFloat() * 2.0f - 1.0f;
            std::copy (line.samples.begin(), line.samples.begin() + VovuLine::guardSamples, line.samples.begin() + line.length);
            std::vector<float> distances;
            for (int i = 0; i < 200; ++i)
                distances.push_back (i % 7 == 0 ? static_cast<float> (2 + i) : 2.0f + 97.3f * static_cast<float> (i) + 0.37f);
            for (const float odd : { 0.0f, -5.0f, 1.5f, 2.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(), line.longestDistance, line.longestDistance - 0.5f })
                distances.push_back (odd);
            for (const int writeIndex : { 0, 1, 2, 3, line.length - 1, line.length - 3, 1000 })
            {
                line.writeIndex = writeIndex;
                for (size_t count = 0; count <= 35; ++count)
                    for (size_t first = 0; first + count <= distances.size(); first += count + 1)
                    {
                        std::vector<float> out (count + 1, 12345.0f);
                        kernels->readLine (line.view(), distances.data() + first, out.data(), count);
                        for (size_t j = 0; j < count; ++j)
                            ASSERT_TRUE (sameBits (out[j], line.read (distances[first + j], static_cast<int> (j))))
                                << "distance " << distances[first + j] << ", write index " << writeIndex << ", read " << j << " of " << count;
                        ASSERT_EQ (out[count], 12345.0f) << "count " << count << ": written past the run";
                    }
            }
        }

        // The half-band sums, against the plain sum in the order of j, for
        // every output count up to past two sets of sixteen and both strides.
        std::vector<float> history (200), taps (23);
        for (auto& h : history)
            h = random.nextFloat() * 2.0f - 1.0f;
        for (auto& t : taps)
            t = random.nextFloat() * 0.5f - 0.25f;
        constexpr int length = 2 * 23 + 1;
        for (const int stride : { 1, 2 })
            for (int n = 0; n <= 40; ++n)
            {
                std::vector<float> out (static_cast<size_t> (stride * n + 1), 12345.0f);
                kernels->symmetricSums (history.data(), length, taps.data(), 23, out.data(), stride, n);
                for (int i = 0; i < n; ++i)
                {
                    float sum = 0.0f;
                    for (int j = 0; j < 23; ++j)
                        sum += (history[size_t (i + j)] + history[size_t (i + length - 1 - j)]) * taps[size_t (j)];
                    ASSERT_TRUE (sameBits (out[size_t (i * stride)], sum)) << "stride " << stride << ", n " << n << ", output " << i;
                }
                ASSERT_EQ (out[size_t (stride * n)], 12345.0f) << "stride " << stride << ", n " << n << ": written past the run";
            }
    }
}

TEST (FastPaths, SineAndLimiterOnFourLanesEqualTheScalarOnes)
{
    auto x = tanhInputs();
    for (int i = 0; i <= 4000; ++i) // the whole phase range and a little beyond
        x.push_back (7.0f * static_cast<float> (i) / 4000.0f - 0.2f);
    while (x.size() % 4 != 0)
        x.push_back (1.0f);
    for (size_t i = 0; i < x.size(); i += 4)
    {
        float sines[4], clipped[4];
        sinOfPhaseOf (FloatLanes::load (x.data() + i)).store (sines);
        softClip (FloatLanes::load (x.data() + i)).store (clipped);
        for (size_t k = 0; k < 4; ++k)
        {
            ASSERT_TRUE (sameBits (sines[k], sinOfPhase (x[i + k]))) << "sin(" << x[i + k] << ")";
            ASSERT_TRUE (sameBits (clipped[k], softClip (x[i + k]))) << "softClip(" << x[i + k] << ")";
        }
    }
}

// Four reads at once against four single reads, at whole and fractional
// distances, NaN and out-of-range distances, with the points lying across
// the end of the ring.
TEST (FastPaths, FourLineReadsEqualSingleReads)
{
    VovuLine line;
    line.prepare ({ 96000.0, 1, 1 });
    juce::Random random (3);
    std::vector<float> distances { 2.0f, 1.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f, 3.5f, 2.0001f, 1.0e9f,
                                   line.longestDistance, line.longestDistance - 0.25f, 17.0f, 4095.75f };
    for (int i = 0; i < 400; ++i)
        distances.push_back (2.0f + random.nextFloat() * 300.0f);
    for (int i = 0; i < 40; ++i)
        distances.push_back (static_cast<float> (2 + random.nextInt (500)));

    for (const int written : { 0, 1, 2, 3, 5, 40, line.length - 3, line.length - 1, line.length, line.length + 2, 3 * line.length + 7 })
    {
        line.reset();
        line.writeIndex = 0;
        for (int i = 0; i < written; ++i)
            line.write (random.nextFloat() - 0.5f);
        for (size_t i = 0; i + 4 <= distances.size(); ++i)
            for (const int pending : { 0, 1, 4, 28 })
            {
                float four[4];
                VovuLine::readFourFrom (line.view(), distances.data() + i, pending).store (four);
                for (size_t k = 0; k < 4; ++k)
                    ASSERT_TRUE (sameBits (four[k], line.read (distances[i + k], pending + static_cast<int> (k))))
                        << "distance " << distances[i + k] << ", pending " << pending + static_cast<int> (k) << ", written " << written;
            }
    }
}
#endif

// A run of writes leaves the line as the same writes one at a time, across
// the end of the ring and with the copies of its first samples after it.
TEST (FastPaths, AWriteRunEqualsSingleWrites)
{
    VovuLine single, run;
    single.prepare ({ 44100.0, 1, 1 });
    run.prepare ({ 44100.0, 1, 1 });
    juce::Random random (11);
    std::vector<float> values (static_cast<size_t> (4 * single.length));
    for (auto& v : values)
        v = random.nextFloat();

    for (const int count : { 1, 3, 32, 2, single.length - 40, 64, 17, single.length - 1, 5, 1, 1, 1 })
        for (const int stride : { 1, 2 })
        {
            for (int j = 0; j < count; ++j)
                single.write (values[static_cast<size_t> (j * stride)]);
            run.writeRun (values.data(), count, stride);
            ASSERT_EQ (single.writeIndex, run.writeIndex);
            ASSERT_EQ (single.samples.size(), run.samples.size());
            for (size_t i = 0; i < single.samples.size(); ++i)
                ASSERT_TRUE (sameBits (single.samples[i], run.samples[i])) << "sample " << i << " after a run of " << count;
            ASSERT_EQ (static_cast<int> (single.samples.size()), single.length + VovuLine::guardSamples);
            for (int g = 0; g < VovuLine::guardSamples; ++g)
                ASSERT_TRUE (sameBits (single.samples[static_cast<size_t> (single.length + g)], single.samples[static_cast<size_t> (g)]));
        }
}

// Runs of interleaved pairs into two lines leave them as the two strided runs
// would, at the same place and at different places in the rings.
TEST (FastPaths, ARunOfPairsEqualsTwoStridedRuns)
{
    juce::Random random (12);
    for (const int apart : { 0, 5 })
    {
        std::array<VovuLine, 2> pairsWay, stridedWay;
        for (auto* set : { &pairsWay, &stridedWay })
            for (auto& line : *set)
                line.prepare ({ 44100.0, 1, 1 });
        for (auto* set : { &pairsWay, &stridedWay })
            (*set)[1].writeIndex = apart;
        const int length = pairsWay[0].length;
        std::vector<float> values (static_cast<size_t> (4 * length));
        for (auto& v : values)
            v = random.nextFloat();

        for (const int count : { 1, 3, 32, 2, length - 40, 64, 17, length - 1, 5, 1, 1, 1, 7 })
        {
            VovuLine::writeRunOfPairs (pairsWay[0], pairsWay[1], values.data(), count);
            stridedWay[0].writeRun (values.data(), count, 2);
            stridedWay[1].writeRun (values.data() + 1, count, 2);
            for (size_t k = 0; k < 2; ++k)
            {
                ASSERT_EQ (pairsWay[k].writeIndex, stridedWay[k].writeIndex);
                for (size_t i = 0; i < pairsWay[k].samples.size(); ++i)
                    ASSERT_TRUE (sameBits (pairsWay[k].samples[i], stridedWay[k].samples[i]))
                        << "line " << k << ", sample " << i << " after a run of " << count << ", apart " << apart;
            }
        }
    }
}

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
        // The stereo Tube loop in lanes at every rate and at the extremes of
        // the block size: ping-pong swinging in and out, wobble, the glide.
        { "tube stereo, ping-pong on, 44.1 kHz", 2, settings (CS::tube, 1.0f, 3000.0f, 1.05f, 0.4f, false), settings (CS::tube, 1.0f, 3300.0f, 1.05f, 0.4f, true), 44100.0, 4096 },
        { "tube stereo, ping-pong off, 192 kHz", 2, settings (CS::tube, 0.5f, 9000.0f, 0.9f, 1.0f, true), settings (CS::tube, 0.5f, 9000.0f, 0.9f, 1.0f, false), 192000.0, 96 },
        { "tube stereo, blocks of 1", 2, settings (CS::tube, 0.8f, 40.0f, 1.0f, 0.0f, false), settings (CS::tube, 0.3f, 45.5f, 0.95f, 0.0f, true), 48000.0, 1 },
        { "tube stereo, blocks of 3", 2, settings (CS::tube, 0.9f, 41.25f, 1.1f, 0.0f, true), settings (CS::tube, 0.9f, 60.0f, 1.1f, 0.0f, true), 96000.0, 3 },
        { "tube stereo, wobble moving", 2, settings (CS::tube, 0.6f, 5000.0f, 0.8f, 0.0f, false), settings (CS::tube, 0.6f, 5000.0f, 0.8f, 0.9f, false), 48000.0, 512 },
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
        { "tube stereo, drive falling to off", 2, CS::tube, CS::tube, 0.9f, 0.0f },
        { "tube to tube stereo, little drive", 2, CS::tube, CS::tube, 0.05f, 0.02f },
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
// Runs of up to 32 samples (four at a time) give the bits of runs of one
// sample (the single-sample form), for depths that are zero, constant and moving.
TEST (FastPaths, WobbleRunsOfFourEqualSingleSampleRuns)
{
    for (const float rate : { 88200.0f, 96000.0f, 192000.0f, 384000.0f })
        for (const int channel : { 0, 1 })
        {
            WobbleLfo wide, narrow;
            wide.prepare ({ rate, 1, 1 }, channel);
            narrow.prepare ({ rate, 1, 1 }, channel);
            float distance[WobbleLfo::maximumRunSamples], slow[WobbleLfo::maximumRunSamples],
                fast[WobbleLfo::maximumRunSamples], outWide[WobbleLfo::maximumRunSamples], outNarrow[WobbleLfo::maximumRunSamples];
            int run = 0;
            for (int start = 0; start < static_cast<int> (rate) * 2; start += run)
            {
                run = 1 + (start / 7) % WobbleLfo::maximumRunSamples;
                for (int i = 0; i < run; ++i)
                {
                    const int n = start + i;
                    distance[i] = 1000.0f + 0.37f * static_cast<float> (n % 5000);
                    const bool off = (n / 20000) % 3 == 0;
                    slow[i] = off ? 0.0f : 3.0f + 0.001f * static_cast<float> (n % 9000);
                    fast[i] = off || (n / 30000) % 2 == 0 ? 0.0f : 11.5f;
                }
                wide.modulate (distance, slow, fast, outWide, run);
                for (int i = 0; i < run; ++i)
                    narrow.modulate (distance + i, slow + i, fast + i, outNarrow + i, 1);
                for (int i = 0; i < run; ++i)
                    ASSERT_TRUE (sameBits (outWide[i], outNarrow[i]))
                        << "rate " << rate << ", channel " << channel << ", sample " << start + i << ": " << outWide[i] << " vs " << outNarrow[i];
            }
        }
}

// Both channels' oscillators stepped side by side give the bits of each
// stepped on its own, across several goals of the wandering value.
TEST (FastPaths, WobbleOfBothChannelsAtOnceEqualsEachOnItsOwn)
{
  for (const auto* kernels : kernelSets())
  {
    SCOPED_TRACE (kernels->name);
    constexpr float rate = 96000.0f;
    std::array<WobbleLfo, 2> together, alone;
    for (int k = 0; k < 2; ++k)
    {
        together[size_t (k)].prepare ({ rate, 1, 1 }, k);
        alone[size_t (k)].prepare ({ rate, 1, 1 }, k);
    }
    float distance[WobbleLfo::maximumRunSamples], slow[WobbleLfo::maximumRunSamples], fast[WobbleLfo::maximumRunSamples];
    float both[2][WobbleLfo::maximumRunSamples], each[2][WobbleLfo::maximumRunSamples];
    int run = 0;
    for (int start = 0; start < static_cast<int> (rate) * 2; start += run)
    {
        run = 1 + (start / 3) % WobbleLfo::maximumRunSamples;
        for (int i = 0; i < run; ++i)
        {
            distance[i] = 500.0f + 0.01f * static_cast<float> (start + i);
            slow[i] = 100.0f + static_cast<float> ((start + i) % 77);
            fast[i] = 2.0f + 0.5f * static_cast<float> ((start + i) % 13);
        }
        WobbleLfo::modulateBoth (*kernels, together[0], together[1], distance, slow, fast, both[0], both[1], run);
        for (size_t k = 0; k < 2; ++k)
            alone[k].modulate (distance, slow, fast, each[k], run);
        for (size_t k = 0; k < 2; ++k)
            for (int i = 0; i < run; ++i)
                ASSERT_TRUE (sameBits (both[k][i], each[k][i])) << "channel " << k << ", sample " << start + i;
    }
  }
}

// The same over a minute at each oversampled rate of the engine, at depths
// up to the deepest setting, in runs as the loop takes them: the phases wrap
// dozens of times and the wandering value follows hundreds of goals, so a
// drift of either oscillator from the single-channel form would show.
TEST (FastPaths, WobbleOfBothChannelsAtOnceStaysOnTheSingleChannelOscillatorsForAMinute)
{
    constexpr int seconds = 60;
    for (const auto* kernels : kernelSets())
    for (const float rate : { 88200.0f, 96000.0f, 192000.0f, 384000.0f })
    {
        SCOPED_TRACE (kernels->name);
        std::array<WobbleLfo, 2> together, alone;
        for (int k = 0; k < 2; ++k)
        {
            together[size_t (k)].prepare ({ rate, 1, 1 }, k);
            alone[size_t (k)].prepare ({ rate, 1, 1 }, k);
        }
        const auto deepest = WobbleDepths::forSetting (1.0f, FeedbackLoop::bbdWobbleBoost, rate);
        float distance[WobbleLfo::maximumRunSamples], slow[WobbleLfo::maximumRunSamples], fast[WobbleLfo::maximumRunSamples];
        float both[2][WobbleLfo::maximumRunSamples], each[2][WobbleLfo::maximumRunSamples];
        const int total = static_cast<int> (rate) * seconds;
        for (int start = 0; start < total; start += WobbleLfo::maximumRunSamples)
        {
            const int run = std::min (WobbleLfo::maximumRunSamples, total - start);
            const float share = static_cast<float> ((start / 1000000) % 4) / 3.0f; // 0, 1/3, 2/3, 1 of the deepest
            for (int i = 0; i < run; ++i)
            {
                distance[i] = 20000.0f + 0.001f * static_cast<float> ((start + i) % 100000);
                slow[i] = share * deepest.slow;
                fast[i] = share * deepest.fast;
            }
            WobbleLfo::modulateBoth (*kernels, together[0], together[1], distance, slow, fast, both[0], both[1], run);
            for (size_t k = 0; k < 2; ++k)
                alone[k].modulate (distance, slow, fast, each[k], run);
            for (size_t k = 0; k < 2; ++k)
                for (int i = 0; i < run; ++i)
                    ASSERT_TRUE (sameBits (both[k][i], each[k][i]))
                        << "rate " << rate << ", channel " << k << ", second " << static_cast<float> (start + i) / rate;
        }
    }
}

// The dry oversampler gives the same samples for any split of the input into
// blocks: long blocks take its wide sums, blocks of one sample its narrow one.
TEST (FastPaths, DryOversamplerBlocksOfAnyLengthGiveTheSameSamples)
{
    constexpr int total = 3000;
    juce::Random random (21);
    juce::AudioBuffer<float> input (2, total);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // Per channel, the oversampled and the returned samples.
    using Channels = std::array<std::vector<float>, 2>;
    const auto render = [&] (int blockSize, Channels& up, Channels& down)
    {
        HalfBandFir fir;
        fir.prepare ({ 48000.0, static_cast<juce::uint32> (blockSize), 2 });
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int done = 0; done < total; done += blockSize)
        {
            const int n = std::min (blockSize, total - done);
            auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, static_cast<size_t> (n));
            for (size_t ch = 0; ch < 2; ++ch)
                std::copy (input.getReadPointer (int (ch), done), input.getReadPointer (int (ch), done) + n, block.getChannelPointer (ch));
            auto oversampled = fir.processUp (block);
            for (size_t ch = 0; ch < 2; ++ch)
                up[ch].insert (up[ch].end(), oversampled.getChannelPointer (ch), oversampled.getChannelPointer (ch) + 2 * n);
            fir.processDown (block);
            for (size_t ch = 0; ch < 2; ++ch)
                down[ch].insert (down[ch].end(), block.getChannelPointer (ch), block.getChannelPointer (ch) + n);
        }
    };

    Channels upOne, downOne;
    render (1, upOne, downOne);
    for (const int blockSize : { 512, 333, 8, 4096 })
    {
        Channels up, down;
        render (blockSize, up, down);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            expectSameSamples (upOne[ch], up[ch], "up");
            expectSameSamples (downOne[ch], down[ch], "down");
        }
    }
}
// The whole engine on its fast paths against its reference paths, through
// a table of parameter changes that reach the settled mix and its ramps, at
// every rate and at the extremes of the block size.
struct EngineCase
{
    const char* name;
    double rate;
    int blockSize;
    int channels;
    float inputLevel = 1.8f; // peak to peak of the noise burst; high enough to reach the limiters
};

std::vector<float> runEngine (const EngineCase& c, Paths paths)
{
    VovuEngine engine { paths };
    EngineParameters params;
    engine.prepare ({ c.rate, static_cast<juce::uint32> (c.blockSize), static_cast<juce::uint32> (c.channels) }, params);

    const int total = static_cast<int> (c.rate * 0.3);
    juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
    juce::Random noise (5);
    std::vector<float> out;
    for (int done = 0; done < total; done += c.blockSize)
    {
        const double t = static_cast<double> (done) / c.rate;
        params.mix = t < 0.1 ? 0.3f : (t < 0.2 ? 0.8f : 0.55f);
        params.outputDb = t < 0.15 ? 0.0f : -4.0f;
        params.warmth = t < 0.05 ? 0.3f : 0.9f;
        params.drive = t > 0.12 && t < 0.25 ? 0.7f : 0.0f;
        params.pingPong = t > 0.08;
        params.wobble = t < 0.2 ? 0.15f : 0.6f;
        params.timeMs = 20.0f + (t > 0.22 ? 5.0f : 0.0f);
        params.feedback = 0.8f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.blockSize; ++i)
                buffer.setSample (ch, i, t < 0.1 ? (noise.nextFloat() - 0.5f) * c.inputLevel : 0.0f);
        engine.setParameters (params);
        engine.process (juce::dsp::AudioBlock<float> (buffer));
        for (int ch = 0; ch < c.channels; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + c.blockSize);
        out.push_back (engine.readouts().level);
    }
    return out;
}

TEST (FastPaths, TheEngineGivesTheSameSamplesWithAndWithoutItsFastPaths)
{
    const EngineCase cases[] = {
        { "48 kHz, 512, stereo", 48000.0, 512, 2 },
        { "44.1 kHz, 4096, stereo", 44100.0, 4096, 2 },
        { "96 kHz, 7, stereo", 96000.0, 7, 2 },
        { "192 kHz, 64, mono", 192000.0, 64, 1 },
        { "48 kHz, 1, stereo", 48000.0, 1, 2 },
        { "48 kHz, 512, stereo, hot input", 48000.0, 512, 2, 12.0f },
        { "96 kHz, 333, stereo, hot input", 96000.0, 333, 2, 12.0f },
    };
    for (const auto& c : cases)
        expectSameSamples (runEngine (c, Paths::reference), runEngine (c, Paths::fast), c.name);
}
} // namespace
